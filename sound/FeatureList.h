#pragma once
// The device report: every wave-in, wave-out and aux device with its format
// and support bits, or why its capabilities cannot be read, followed by the
// error lines of capture and playback. Lines are UTF-8. GUI thread only.
#include <cstdint>
#include <string>
#include <vector>

struct DeviceCounts {
    std::uint16_t inputs = 0;
    std::uint16_t outputs = 0;
};

// Counts the devices once (these counts bound every later device loop),
// fills InFormatsTable and InputFormats and starts a new report.
DeviceCounts BuildFeatureList();

const std::vector<std::string>& FeatureList();

// dwFormats of input slot 0, 1 or 2 as read by BuildFeatureList (0 when it
// could not be read or the slot is outside the table).
std::uint32_t InFormatsTable(std::size_t slot);
// Why wave-in device slot cannot be used: its device's text for the failure
// to read its capabilities ("" when they read).
std::string InDeviceFailure(std::uint16_t slot);
// dwFormats of the last input device whose capabilities were read; 0 means
// no usable input, and no instrument starts a capture.
std::uint32_t InputFormats();

// Device counts as taken by BuildFeatureList.
std::uint16_t WaveInCount();
std::uint16_t WaveOutCount();
std::uint16_t MidiOutCount();
