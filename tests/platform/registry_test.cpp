/*
 * Checks that a registry of several wave backends behaves like one set of devices and that calls
 * reach the right backend. Fake backends record what arrives and return a preset result, so a test
 * calls the registry and then looks into the fakes. Device numbers run on from one backend to the
 * next, and an open gives the caller a registry handle that later calls translate back into a
 * backend and its own handle. The registry also remembers, separately for input and output, whose
 * error text to give. The later tests cover the common error texts and the exchange of the
 * program-wide wave services, where the previous object has to be put back at the end.
 */
#include "platform/wave/DeviceRegistry.h"
#include "platform/wave/WaveErrorTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A backend with a given number of devices whose names carry its tag, that
// hands out its own handles and records what reaches it.
class FakeBackend final : public WaveServices {
public:
    FakeBackend(std::string tag, unsigned ins, unsigned outs, unsigned auxes)
        : tag_(std::move(tag)), ins_(ins), outs_(outs), auxes_(auxes)
    {
    }

    // One recorded call. Fields that a method does not pass keep zero or null, so a device of 0 in
    // a handle call such as inStart means nothing was recorded, not device 0.
    struct Call {
        std::string what;
        std::uintptr_t handle = 0;
        unsigned device = 0;
        std::uint32_t flags = 0;
        // Kept as a pointer for comparing identity; the fake does not read or change the header.
        WAVEHDR* header = nullptr;
    };
    // In order of arrival. Tests clear it after their setup so that the opens do not mix with the
    // calls under test.
    std::vector<Call> calls;
    // Stays in force until a test changes it; it is not used up by one call. Counts and error
    // texts do not depend on it.
    MMRESULT nextResult = MMSYSERR_NOERROR;
    // One value for the whole backend, not one per device, so a test has to read the device number
    // from the recorded call.
    Volume outVolume = 0;
    Volume auxVolume = 0;

    // Counts are not recorded. The registry may therefore ask for them while it looks up a device,
    // and a check for an empty call list still holds.
    unsigned waveInGetNumDevs() override { return ins_; }
    unsigned waveOutGetNumDevs() override { return outs_; }
    unsigned auxGetNumDevs() override { return auxes_; }
    unsigned midiOutGetNumDevs() override { return 1; }

    // The name carries the backend's own device number, which shows how the registry translated
    // the global one: global input 2 comes back as "B 0 In". The name is filled in even when the
    // preset result is an error.
    MMRESULT waveInGetDevCaps(unsigned device, WAVEINCAPS& caps) override
    {
        caps.szPname = tag_ + " " + std::to_string(device) + " In";
        return take({"inCaps", 0, device});
    }
    MMRESULT waveOutGetDevCaps(unsigned device, WAVEOUTCAPS& caps) override
    {
        caps.szPname = tag_ + " " + std::to_string(device) + " Out";
        return take({"outCaps", 0, device});
    }
    MMRESULT auxGetDevCaps(unsigned device, AUXCAPS& caps) override
    {
        caps.szPname = tag_ + " aux " + std::to_string(device);
        return take({"auxCaps", 0, device});
    }

    // Records the open even when it is told to fail, and writes a handle only on success and only
    // if there is a variable for it. A format query with a null handle pointer is thus accepted.
    MMRESULT waveInOpen(HWAVEIN* handle, unsigned device, const PCMWAVEFORMAT&, QObject*,
                        std::uintptr_t, std::uint32_t flags) override
    {
        const MMRESULT result = take({"inOpen", 0, device, flags});
        if (result == MMSYSERR_NOERROR && handle != nullptr)
            *handle = 7; // the same backend handle in every fake, on purpose
        // Holds the state of the latest input open; output opens do not touch it.
        queryHandleWasNull = handle == nullptr;
        return result;
    }
    // The two zeros fill the device and flags fields, so that the header lands in its own field of
    // the record.
    MMRESULT waveInPrepareHeader(HWAVEIN h, WAVEHDR* hdr) override { return take({"inPrepare", h, 0, 0, hdr}); }
    MMRESULT waveInUnprepareHeader(HWAVEIN h, WAVEHDR* hdr) override { return take({"inUnprepare", h, 0, 0, hdr}); }
    MMRESULT waveInAddBuffer(HWAVEIN h, WAVEHDR* hdr) override { return take({"inAdd", h, 0, 0, hdr}); }
    MMRESULT waveInStart(HWAVEIN h) override { return take({"inStart", h}); }
    MMRESULT waveInReset(HWAVEIN h) override { return take({"inReset", h}); }
    MMRESULT waveInClose(HWAVEIN h) override { return take({"inClose", h}); }

    // Gives the same handle value as the input side, so a registry that looked up backend handles
    // directly would confuse an input with an output.
    MMRESULT waveOutOpen(HWAVEOUT* handle, unsigned device, const PCMWAVEFORMAT&, QObject*,
                         std::uintptr_t, std::uint32_t flags) override
    {
        const MMRESULT result = take({"outOpen", 0, device, flags});
        if (result == MMSYSERR_NOERROR && handle != nullptr)
            *handle = 7;
        return result;
    }
    MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR* hdr) override { return take({"outPrepare", h, 0, 0, hdr}); }
    MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR* hdr) override { return take({"outUnprepare", h, 0, 0, hdr}); }
    MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR* hdr) override { return take({"outWrite", h, 0, 0, hdr}); }
    MMRESULT waveOutReset(HWAVEOUT h) override { return take({"outReset", h}); }
    MMRESULT waveOutClose(HWAVEOUT h) override { return take({"outClose", h}); }

    // Tag, direction and code make up the text, so "B in 6" proves which backend was asked and for
    // which side. The size limit is ignored and the call is not recorded.
    std::string waveInGetErrorText(MMRESULT code, std::size_t) override
    {
        return tag_ + " in " + std::to_string(code);
    }
    std::string waveOutGetErrorText(MMRESULT code, std::size_t) override
    {
        return tag_ + " out " + std::to_string(code);
    }

    MMRESULT waveOutGetVolume(unsigned device, Volume& volume) override
    {
        volume = outVolume;
        return take({"outGetVolume", 0, device});
    }
    // The value is stored before the result is chosen, so a set that is told to fail still changes
    // it.
    MMRESULT waveOutSetVolume(unsigned device, Volume volume) override
    {
        outVolume = volume;
        return take({"outSetVolume", 0, device});
    }
    MMRESULT auxGetVolume(unsigned device, Volume& volume) override
    {
        volume = auxVolume;
        return take({"auxGetVolume", 0, device});
    }
    MMRESULT auxSetVolume(unsigned device, Volume volume) override
    {
        auxVolume = volume;
        return take({"auxSetVolume", 0, device});
    }

    // Starts false, so a true value proves that an input open did arrive here with a null handle
    // pointer.
    bool queryHandleWasNull = false;

private:
    // The one place where calls are recorded and the preset result is returned. A failing call is
    // recorded like a successful one.
    MMRESULT take(Call call)
    {
        calls.push_back(std::move(call));
        return nextResult;
    }

    std::string tag_;
    unsigned ins_, outs_, auxes_;
};

// CD format with consistent derived fields: 2 channels of 2 bytes give a block of 4 bytes, and
// 44100 blocks give 176400 bytes per second. The fakes do not look at it.
PCMWAVEFORMAT StereoCd()
{
    PCMWAVEFORMAT f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = 44100 * 4;
    return f;
}

// Two backends: A with 2 inputs, 1 output, 3 aux; B with 1 input, 2 outputs, 2 aux.
class RegistryTest : public testing::Test {
protected:
    // The plain pointers are taken before ownership moves to the registry, and they hold as long
    // as it keeps the backends. Adding A before B fixes the numbers used below: inputs 0-1 are A's
    // and 2 is B's, output 0 is A's and 1-2 are B's, aux 0-2 are A's and 3-4 are B's.
    void SetUp() override
    {
        auto a = std::make_unique<FakeBackend>("A", 2, 1, 3);
        auto b = std::make_unique<FakeBackend>("B", 1, 2, 2);
        fakeA = a.get();
        fakeB = b.get();
        registry.addBackend(std::move(a));
        registry.addBackend(std::move(b));
    }

    // The test framework builds a new fixture for each test, so handles, call records and
    // remembered errors do not carry over.
    DeviceRegistry registry;
    FakeBackend* fakeA = nullptr;
    FakeBackend* fakeB = nullptr;
};

TEST_F(RegistryTest, Counts_AddUpOverBackends)
{
    EXPECT_EQ(registry.backendCount(), 2u);
    EXPECT_EQ(registry.waveInGetNumDevs(), 3u);
    EXPECT_EQ(registry.waveOutGetNumDevs(), 3u);
    EXPECT_EQ(registry.auxGetNumDevs(), 5u);
    EXPECT_EQ(registry.midiOutGetNumDevs(), 2u);
}

// The backend's own number is the global one less the devices of the backends before it, counted
// per direction. Number 1 is therefore still A's as an input (A 1) but already B's as an output (B
// 0).
TEST_F(RegistryTest, DeviceNumbers_FollowAddOrder_PerDirection)
{
    const std::vector<std::string> ins{"A 0 In", "A 1 In", "B 0 In"};
    for (unsigned i = 0; i < ins.size(); ++i) {
        WAVEINCAPS caps;
        ASSERT_EQ(registry.waveInGetDevCaps(i, caps), MMSYSERR_NOERROR);
        EXPECT_EQ(caps.szPname, ins[i]) << "input " << i;
    }
    const std::vector<std::string> outs{"A 0 Out", "B 0 Out", "B 1 Out"};
    for (unsigned i = 0; i < outs.size(); ++i) {
        WAVEOUTCAPS caps;
        ASSERT_EQ(registry.waveOutGetDevCaps(i, caps), MMSYSERR_NOERROR);
        EXPECT_EQ(caps.szPname, outs[i]) << "output " << i;
    }
    const std::vector<std::string> auxes{"A aux 0", "A aux 1", "A aux 2", "B aux 0", "B aux 1"};
    for (unsigned i = 0; i < auxes.size(); ++i) {
        AUXCAPS caps;
        ASSERT_EQ(registry.auxGetDevCaps(i, caps), MMSYSERR_NOERROR);
        EXPECT_EQ(caps.szPname, auxes[i]) << "aux " << i;
    }
}

TEST_F(RegistryTest, BadDeviceNumber_GivesBadDeviceId_AndReachesNoBackend)
{
    WAVEINCAPS inCaps;
    WAVEOUTCAPS outCaps;
    AUXCAPS auxCaps;
    Volume volume = 0;
    HWAVEIN in = 0;
    HWAVEOUT out = 0;
    // 3 and 5 are the first numbers past the end, as valid ones run from 0 to count - 1; this
    // catches a bound that is off by one.
    EXPECT_EQ(registry.waveInGetDevCaps(3, inCaps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(registry.waveOutGetDevCaps(3, outCaps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(registry.auxGetDevCaps(5, auxCaps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(registry.waveInOpen(&in, 3, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(registry.waveOutOpen(&out, 99, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID);
    // A format query needs no handle variable, but its device number is still checked.
    EXPECT_EQ(registry.waveInOpen(nullptr, 3, StereoCd(), nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(registry.waveOutGetVolume(3, volume), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(registry.waveOutSetVolume(3, volume), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(registry.auxGetVolume(5, volume), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(registry.auxSetVolume(5, volume), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(in, 0u);
    EXPECT_EQ(out, 0u);
    // Empty records show that the number is refused before a backend is called.
    EXPECT_TRUE(fakeA->calls.empty());
    EXPECT_TRUE(fakeB->calls.empty());
}

TEST_F(RegistryTest, Handles_AreOwnAndDistinct_AndRouteToTheirBackend)
{
    // Both fakes answer with backend handle 7; the registry must keep them apart.
    HWAVEIN inA = 0, inB = 0;
    HWAVEOUT outB = 0;
    ASSERT_EQ(registry.waveInOpen(&inA, 1, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(registry.waveInOpen(&inB, 2, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(registry.waveOutOpen(&outB, 2, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_NE(inA, 0u);
    EXPECT_NE(inB, 0u);
    EXPECT_NE(outB, 0u);
    EXPECT_NE(inA, inB);
    EXPECT_NE(inB, outB);
    // A's latest call is its open; global input 1 keeps its number there because no backend comes
    // before A.
    EXPECT_EQ(fakeA->calls.back().device, 1u);
    EXPECT_EQ(fakeB->calls[0].device, 0u); // global input 2 is B's input 0
    EXPECT_EQ(fakeB->calls[1].device, 1u); // global output 2 is B's output 1

    WAVEHDR header;
    // Drops the recorded opens, so that the list below compares just the calls made through
    // handles.
    fakeA->calls.clear();
    fakeB->calls.clear();
    EXPECT_EQ(registry.waveInPrepareHeader(inB, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveInAddBuffer(inB, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveInStart(inB), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveInReset(inB), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveInUnprepareHeader(inB, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveInClose(inB), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveOutPrepareHeader(outB, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveOutWrite(outB, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveOutReset(outB), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveOutUnprepareHeader(outB, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveOutClose(outB), MMSYSERR_NOERROR);

    // A holds an open input with backend handle 7 as well, yet none of B's calls strayed to it.
    EXPECT_TRUE(fakeA->calls.empty());
    const std::vector<std::string> expected{"inPrepare", "inAdd", "inStart", "inReset", "inUnprepare",
                                            "inClose", "outPrepare", "outWrite", "outReset",
                                            "outUnprepare", "outClose"};
    ASSERT_EQ(fakeB->calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fakeB->calls[i].what, expected[i]);
        // The backend sees its own handle 7, not the number the registry gave to the caller.
        EXPECT_EQ(fakeB->calls[i].handle, 7u) << expected[i];
    }
    // The caller's own header must arrive, not a copy, since the same block goes through prepare,
    // add and unprepare.
    EXPECT_EQ(fakeB->calls[0].header, &header);

    // A's input stays open under its own handle.
    EXPECT_EQ(registry.waveInStart(inA), MMSYSERR_NOERROR);
    EXPECT_EQ(fakeA->calls.back().what, "inStart");
}

TEST_F(RegistryTest, UnknownOrClosedHandle_GivesInvalidHandle)
{
    HWAVEIN in = 0;
    HWAVEOUT out = 0;
    ASSERT_EQ(registry.waveInOpen(&in, 0, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(registry.waveOutOpen(&out, 0, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(registry.waveInClose(in), MMSYSERR_NOERROR);
    ASSERT_EQ(registry.waveOutClose(out), MMSYSERR_NOERROR);
    fakeA->calls.clear();

    WAVEHDR header;
    // Four kinds of bad handle: already closed, zero, never handed out, and one that came from the
    // output side. The loop below does the same for outputs with an input handle.
    for (HWAVEIN h : {in, HWAVEIN{0}, HWAVEIN{12345}, HWAVEIN{out}}) {
        EXPECT_EQ(registry.waveInPrepareHeader(h, &header), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(registry.waveInStart(h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(registry.waveInClose(h), MMSYSERR_INVALHANDLE);
    }
    for (HWAVEOUT h : {out, HWAVEOUT{0}, HWAVEOUT{12345}, HWAVEOUT{in}}) {
        EXPECT_EQ(registry.waveOutWrite(h, &header), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(registry.waveOutReset(h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(registry.waveOutClose(h), MMSYSERR_INVALHANDLE);
    }
    EXPECT_TRUE(fakeA->calls.empty());
}

// A handle is forgotten only once the backend reports a successful close. Dropping it on a refused
// close would leave the caller with an open device it could no longer reset or close; here the
// second close works and the third finds nothing.
TEST_F(RegistryTest, FailedClose_KeepsTheHandle)
{
    HWAVEIN in = 0;
    ASSERT_EQ(registry.waveInOpen(&in, 0, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    fakeA->nextResult = WAVERR_STILLPLAYING;
    EXPECT_EQ(registry.waveInClose(in), WAVERR_STILLPLAYING);
    fakeA->nextResult = MMSYSERR_NOERROR;
    EXPECT_EQ(registry.waveInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveInClose(in), MMSYSERR_INVALHANDLE);
}

TEST_F(RegistryTest, FormatQuery_PassesThrough_WithoutHandle)
{
    fakeB->nextResult = WAVERR_BADFORMAT;
    HWAVEIN in = 0;
    // A handle variable is given on purpose: the registry must not pass it on for a query, must
    // leave it at 0, and must return the backend's answer unchanged.
    EXPECT_EQ(registry.waveInOpen(&in, 2, StereoCd(), nullptr, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    EXPECT_EQ(in, 0u);
    ASSERT_EQ(fakeB->calls.size(), 1u);
    EXPECT_EQ(fakeB->calls[0].flags, WAVE_FORMAT_QUERY);
    EXPECT_TRUE(fakeB->queryHandleWasNull);

    fakeB->nextResult = MMSYSERR_NOERROR;
    // Output 1 is the first one of B, hence device 0 in its record.
    EXPECT_EQ(registry.waveOutOpen(nullptr, 1, StereoCd(), nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(fakeB->calls.back().what, "outOpen");
    EXPECT_EQ(fakeB->calls.back().device, 0u);
}

// Outside a query a null handle pointer is refused before the backend is called; otherwise a
// device would be open with nobody able to close it.
TEST_F(RegistryTest, OpenWithoutHandleVariable_GivesInvalidParameter)
{
    EXPECT_EQ(registry.waveInOpen(nullptr, 0, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
    EXPECT_EQ(registry.waveOutOpen(nullptr, 0, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
    EXPECT_TRUE(fakeA->calls.empty());
}

// The variable keeps its 0, which is not a valid handle, so a caller can tell that nothing was
// opened.
TEST_F(RegistryTest, FailedOpen_HandsOutNoHandle)
{
    fakeA->nextResult = MMSYSERR_ALLOCATED;
    HWAVEIN in = 0;
    EXPECT_EQ(registry.waveInOpen(&in, 0, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_ALLOCATED);
    EXPECT_EQ(in, 0u);
}

TEST_F(RegistryTest, ErrorText_ComesFromTheBackendThatFailed)
{
    // Nothing failed yet: the common table.
    EXPECT_EQ(registry.waveInGetErrorText(WAVERR_BADFORMAT, 128), WaveInErrorText(WAVERR_BADFORMAT, 128));

    fakeB->nextResult = MMSYSERR_NODRIVER;
    HWAVEIN in = 0;
    EXPECT_EQ(registry.waveInOpen(&in, 2, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NODRIVER);
    // MMSYSERR_NODRIVER is 6, and the tag shows that the text was made by B, the owner of input 2.
    EXPECT_EQ(registry.waveInGetErrorText(MMSYSERR_NODRIVER, 128), "B in 6");
    // The output side has its own memory.
    EXPECT_EQ(registry.waveOutGetErrorText(MMSYSERR_NODRIVER, 128), WaveOutErrorText(MMSYSERR_NODRIVER, 128));

    fakeA->nextResult = WAVERR_STILLPLAYING;
    HWAVEOUT out = 0;
    EXPECT_EQ(registry.waveOutOpen(&out, 0, StereoCd(), nullptr, 0, CALLBACK_WINDOW), WAVERR_STILLPLAYING);
    EXPECT_EQ(registry.waveOutGetErrorText(WAVERR_STILLPLAYING, 255), "A out 33");

    // A code of the registry itself goes back to the common table.
    EXPECT_EQ(registry.waveInStart(999), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(registry.waveInGetErrorText(MMSYSERR_INVALHANDLE, 128),
              WaveInErrorText(MMSYSERR_INVALHANDLE, 128));
}

// After a failure on one backend, work goes on with another: a code then
// reads as a code of the device in use, not of the one that failed before.
TEST_F(RegistryTest, ErrorText_ComesFromTheBackendOfTheLastDeviceUsed_NotFromAnEarlierFailure)
{
    fakeA->nextResult = MMSYSERR_NODRIVER;
    HWAVEIN failed = 0;
    ASSERT_EQ(registry.waveInOpen(&failed, 0, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NODRIVER);
    HWAVEOUT failedOut = 0;
    ASSERT_EQ(registry.waveOutOpen(&failedOut, 0, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NODRIVER);
    // Makes sure that both sides point at A before the switch to B is tested.
    ASSERT_EQ(registry.waveInGetErrorText(MMSYSERR_NODRIVER, 128), "A in 6");
    ASSERT_EQ(registry.waveOutGetErrorText(MMSYSERR_NODRIVER, 128), "A out 6");

    // Input: B opens and starts; the sound layer's own code reads as B's.
    HWAVEIN in = 0;
    ASSERT_EQ(registry.waveInOpen(&in, 2, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(registry.waveInStart(in), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveInGetErrorText(MMSYSERR_NODRIVER, 128), "B in 6");
    // No call returned this code (11). The text goes by the backend last used, not by a match with
    // the last failing code.
    EXPECT_EQ(registry.waveInGetErrorText(MMSYSERR_INVALPARAM, 128), "B in 11");

    // Output: a volume call names its device as much as an open does.
    fakeB->nextResult = MMSYSERR_NODRIVER;
    // Output 1 is B's first output, so this moves the output side from A to B without an open.
    EXPECT_EQ(registry.waveOutSetVolume(1, 0xFFFFFFFFu), MMSYSERR_NODRIVER);
    EXPECT_EQ(registry.waveOutGetErrorText(MMSYSERR_NODRIVER, 128), "B out 6");
    // A failed start and the close after it stay with the handle's backend.
    fakeB->nextResult = MMSYSERR_NOERROR;
    fakeA->nextResult = MMSYSERR_NOERROR;
    HWAVEIN again = 0;
    ASSERT_EQ(registry.waveInOpen(&again, 0, StereoCd(), nullptr, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    fakeA->nextResult = MMSYSERR_ALLOCATED;
    EXPECT_EQ(registry.waveInStart(again), MMSYSERR_ALLOCATED);
    fakeA->nextResult = MMSYSERR_NOERROR;
    // The handle is gone after this close, but the remembered backend must outlast it: callers
    // often ask for the text after cleaning up.
    EXPECT_EQ(registry.waveInClose(again), MMSYSERR_NOERROR);
    EXPECT_EQ(registry.waveInGetErrorText(MMSYSERR_ALLOCATED, 128), "A in 4");

    // A device the registry does not know has no backend to ask.
    Volume volume = 0;
    // With three outputs, 9 is out of range. It clears the memory of B, so the next text comes
    // from the common table.
    EXPECT_EQ(registry.waveOutGetVolume(9, volume), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(registry.waveOutGetErrorText(MMSYSERR_NODRIVER, 128), WaveOutErrorText(MMSYSERR_NODRIVER, 128));
}

TEST_F(RegistryTest, Volumes_ReachTheDeviceOfTheirNumber)
{
    // Output 2 less A's one output is B's output 1. Below, aux 3 less A's three is B's aux 0.
    EXPECT_EQ(registry.waveOutSetVolume(2, 0x12345678u), MMSYSERR_NOERROR);
    EXPECT_EQ(fakeB->outVolume, 0x12345678u);
    EXPECT_EQ(fakeB->calls.back().device, 1u);
    // Starts at 0, so the match below shows that the value really came back through the reference.
    Volume volume = 0;
    EXPECT_EQ(registry.waveOutGetVolume(2, volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x12345678u);

    EXPECT_EQ(registry.auxSetVolume(3, 0xABCDu), MMSYSERR_NOERROR);
    EXPECT_EQ(fakeB->auxVolume, 0xABCDu);
    EXPECT_EQ(fakeB->calls.back().device, 0u);
    // A's untouched value shows that the set did not go to both backends.
    EXPECT_EQ(fakeA->auxVolume, 0u);
    EXPECT_EQ(registry.auxGetVolume(3, volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xABCDu);
}

TEST(RegistryEmpty, NoBackends_NoDevices)
{
    DeviceRegistry registry;
    // A null backend is ignored: it adds nothing to the count, and the calls after it need not
    // deal with it.
    registry.addBackend(nullptr);
    EXPECT_EQ(registry.backendCount(), 0u);
    EXPECT_EQ(registry.waveInGetNumDevs(), 0u);
    WAVEOUTCAPS caps;
    EXPECT_EQ(registry.waveOutGetDevCaps(0, caps), MMSYSERR_BADDEVICEID);
}

// The common texts.
TEST(WaveErrorTexts, EveryClassicCode_HasItsOwnGermanSentence)
{
    const MMRESULT codes[] = {0, 1, 2, 4, 5, 6, 7, 8, 11, 32, 33, 34};
    for (MMRESULT code : codes) {
        const std::string in = WaveInErrorText(code, 255);
        const std::string out = WaveOutErrorText(code, 255);
        // Rules out an empty text or a bare number; the check for the final full stop then expects
        // a whole sentence.
        EXPECT_GT(in.size(), 8u) << code;
        EXPECT_EQ(in.back(), '.') << code;
        EXPECT_EQ(out.back(), '.') << code;
        // This is the wording for codes without an entry, so finding it would mean that a listed
        // code has no sentence of its own.
        EXPECT_EQ(in.find("Unbekannter Fehlercode"), std::string::npos) << code;
        for (MMRESULT other : codes) {
            if (other != code) {
                EXPECT_NE(in, WaveInErrorText(other, 255)) << code << " vs " << other;
            }
        }
    }
    EXPECT_EQ(WaveInErrorText(32, 255), "Das Wave-Format wird vom Gerät nicht unterstützt.");
    // For a device still in use the input and output wordings differ, so the two tables cannot
    // simply be merged.
    EXPECT_NE(WaveInErrorText(33, 255), WaveOutErrorText(33, 255));
    // The program's own code for a device that stopped answering.
    EXPECT_EQ(WaveInErrorText(WAVERR_NOTANSWERING, 255), "Das Wave-Eingabegerät antwortet nicht mehr.");
    EXPECT_EQ(WaveOutErrorText(WAVERR_NOTANSWERING, 255), "Das Wave-Ausgabegerät antwortet nicht mehr.");
}

// Neither number is in the list of classic codes above, 3 being a gap between 2 and 4. The number
// must appear in the text so that the user can report it.
TEST(WaveErrorTexts, UnknownCode_NamesTheCode)
{
    EXPECT_NE(WaveInErrorText(1234, 255).find("1234"), std::string::npos);
    EXPECT_NE(WaveOutErrorText(3, 255).find("3"), std::string::npos);
}

// The size counts bytes and includes one for a terminator, as with a C buffer: size 4 leaves 3
// bytes of text. Sizes 0 and 1 both leave none, and the full length plus one is the smallest size
// that cuts nothing.
TEST(WaveErrorTexts, Text_IsCutToSizeMinusOne_WithoutSplittingACharacter)
{
    const std::string full = WaveInErrorText(32, 255);
    EXPECT_EQ(WaveInErrorText(32, 0), "");
    EXPECT_EQ(WaveInErrorText(32, 1), "");
    EXPECT_EQ(WaveInErrorText(32, 4), full.substr(0, 3));
    EXPECT_EQ(WaveInErrorText(32, full.size() + 1), full);
    // "Gerät": cutting inside the two bytes of "ä" drops the whole character.
    const std::size_t umlaut = full.find("ä");
    ASSERT_NE(umlaut, std::string::npos);
    // The "ä" starts at byte 28. Size 30 leaves 29 bytes, which would end on its first half, so
    // the text stops at 28; size 31 leaves 30 bytes and the character fits.
    EXPECT_EQ(WaveInErrorText(32, umlaut + 2), full.substr(0, umlaut));
    EXPECT_EQ(WaveInErrorText(32, umlaut + 3), full.substr(0, umlaut + 2));
}

} // namespace

namespace {

TEST(WaveServicesGlue, SetWaveServices_InstallsAndHandsBackThePrevious)
{
    auto mine = std::make_unique<DeviceRegistry>();
    mine->addBackend(std::make_unique<FakeBackend>("X", 1, 0, 0));
    // Kept because ownership moves away in the next step; the address is enough to recognise the
    // object later.
    WaveServices* installed = mine.get();
    auto before = SetWaveServices(std::move(mine));
    EXPECT_EQ(&Wave(), installed);
    EXPECT_EQ(Wave().waveInGetNumDevs(), 1u);
    // Puts the earlier services back, so that tests after this one do not run against the fake,
    // and takes over ownership of the test's registry.
    auto back = SetWaveServices(std::move(before));
    EXPECT_EQ(back.get(), installed);
}

TEST(WaveServicesGlue, Wave_StartsWithTheSystemRegistry_WhichHasTheLoopbackCard)
{
    // With null installed, the next call to Wave() has to provide the system registry itself.
    auto before = SetWaveServices(nullptr);
    WaveServices& wave = Wave();
    bool foundIn = false;
    for (unsigned i = 0; i < wave.waveInGetNumDevs(); ++i) {
        WAVEINCAPS caps;
        // Searches by name, since the loopback card's number depends on what else the registry
        // lists. Once it is found, the remaining devices are not asked.
        foundIn = foundIn || (wave.waveInGetDevCaps(i, caps) == MMSYSERR_NOERROR && caps.szPname == "Kalvox Loopback In");
    }
    bool foundOut = false;
    for (unsigned i = 0; i < wave.waveOutGetNumDevs(); ++i) {
        WAVEOUTCAPS caps;
        foundOut = foundOut || (wave.waveOutGetDevCaps(i, caps) == MMSYSERR_NOERROR && caps.szPname == "Kalvox Loopback Out");
    }
    EXPECT_TRUE(foundIn);
    EXPECT_TRUE(foundOut);
    EXPECT_EQ(&Wave(), &wave); // built once
    // Must come last: the registry handed back is discarded here, so the reference taken above may
    // not be used afterwards.
    SetWaveServices(std::move(before));
}

} // namespace
