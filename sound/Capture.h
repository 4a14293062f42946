#pragma once
// Capture: one block at a time from the selected wave-in device. StartCapture
// opens the device, queues the one buffer and starts recording; the hidden
// window calls the handler when the buffer is full; the handler takes the
// block with GetSampleBlock, which closes the device and converts the block.
// GUI thread only.
#include "dsp/SampleBlocks.h"
#include "platform/wave/WaveServices.h"

#include <cstdint>
#include <functional>
#include <string>

class QEventLoop;

// Called once per filled input buffer, from the event loop.
using BlockHandler = std::function<void()>;

// Records frames stereo frames at rateHz on the selected input entry; user
// comes back as the block's UserTag. 0 when recording runs (or a block is
// already under way: it goes to this handler), else the failing step's code,
// also left in SoundError. Requests above 8190 frames or 65520 bytes are
// refused with 11 (invalid parameter) before they reach the device. While
// the sound devices go down (StopSoundDevices) the result is 4
// (SoundErrorShuttingDown) and nothing changes: not the handler, not
// SoundError, not the entry.
std::int32_t StartCapture(std::int32_t frames, std::int32_t rateHz, std::int32_t user,
                          BlockHandler handler);

// Takes the block that arrived: unprepares, resets and closes the device and
// converts the samples into the pair buffer. Returns the first pair (valid
// until the next block), or nullptr when the block could not be taken (the
// device refused to close: SoundError 9), or came back short with a reset
// that reports an error: a device that failed (the server went away or
// stopped answering). Then SoundError and BlockDeviceError hold the reset's
// code, the feature list has "waveInBlock Error " + code and its text, and
// the closed device no longer counts as running. With nullptr sampleCount and
// overloads are left alone. Call once from the BlockHandler. A block that arrives while
// the sound devices go down (often cut short by their reset) still converts,
// but leaves SoundError at 4 (SoundErrorShuttingDown): its run is over.
SamplePair* GetSampleBlock(std::int32_t& sampleCount, std::int32_t& overloads,
                           std::int32_t& userTag);

// The code of the device failure that lost the block the last GetSampleBlock
// took, 0 when none did: what an instrument reports in its error box.
std::int32_t BlockDeviceError();

// The platform's text for a code: wave-out texts above 1000, else wave-in.
std::string WaveErrorText(std::int32_t code);

// What an instrument's box says of a block that BlockDeviceError's code lost:
// "Block verloren, Aufnahmegerät ausgefallen (" + WaveErrorText + ")".
std::string LostBlockText(std::int32_t code);

bool CaptureOpen();
bool CaptureRunning();
// The hidden window that receives the data message.
QObject* CallbackWindow();

// The data message on the hidden window: remembers the header and calls the
// registered handler. A header that is not the layer's own (a late message
// after shut-down) is ignored.
void DeliverCapturedBlock(WAVEHDR* header);

// Runs loop, which the block's handler quits, until it quits or timeoutMs
// pass: how a caller without a window waits for the one block it started.
void WaitForBlock(QEventLoop& loop, int timeoutMs);
