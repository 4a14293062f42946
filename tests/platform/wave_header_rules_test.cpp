/*
 * Checks the rules for preparing, unpreparing and queueing wave headers, and the flags that go
 * with them. A table gives a header state and the code expected from each of the three calls; the
 * fixture builds the header anew for each call, so that one call's flag change does not reach the
 * next. Two smaller parts check the change between queued and done and the number of play passes.
 */
#include "platform/wave/WaveHeaderRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum class HeaderState { Missing, NoData, Empty, Fresh, Prepared, PreparedQueued };

// The field empty says whether a header of length 0 is allowed. It matters for preparing and
// queueing; unpreparing does not take it.
struct RuleCase {
    const char* name;
    HeaderState state;
    EmptyHeaders empty;
    MMRESULT prepare;
    MMRESULT unprepare;
    MMRESULT toQueue;
};

class WaveHeaderRules : public ::testing::TestWithParam<RuleCase> {
protected:
    // The header in the case's state; nullptr for Missing.
    WAVEHDR* Header(HeaderState state)
    {
        // Wipes what the previous call left behind. The pointers handed out before refer to the
        // same member, so their header changes as well.
        header = WAVEHDR{};
        header.lpData = data;
        header.dwBufferLength = sizeof data;
        switch (state) {
        case HeaderState::Missing: return nullptr;
        // The length stays 16, so the refusal comes from the null data pointer and not from the
        // length.
        case HeaderState::NoData: header.lpData = nullptr; break;
        case HeaderState::Empty: header.dwBufferLength = 0; break;
        case HeaderState::Fresh: break;
        case HeaderState::Prepared: header.dwFlags = WHDR_PREPARED; break;
        case HeaderState::PreparedQueued: header.dwFlags = WHDR_PREPARED | WHDR_INQUEUE; break;
        }
        return &header;
    }

    char data[16] = {};
    WAVEHDR header;
};

TEST_P(WaveHeaderRules, EachCallGivesItsClassicCode_AndTouchesOnlyThePreparedFlag)
{
    const RuleCase c = GetParam();

    WAVEHDR* h = Header(c.state);
    // Taken before the first call and valid for the later two, because Header() restores the same
    // flags.
    const std::uint32_t before = h != nullptr ? h->dwFlags : 0;
    EXPECT_EQ(PrepareWaveHeader(h, c.empty), c.prepare);
    if (h != nullptr) {
        // A failed call must leave the flags alone; a header prepared before stays as it is on
        // success.
        EXPECT_EQ(h->dwFlags, c.prepare == MMSYSERR_NOERROR ? (before | WHDR_PREPARED) : before);
    }

    h = Header(c.state);
    EXPECT_EQ(UnprepareWaveHeader(h, FlaggedInQueue(h)), c.unprepare);
    if (h != nullptr) {
        EXPECT_EQ(h->dwFlags, c.unprepare == MMSYSERR_NOERROR ? (before & ~WHDR_PREPARED) : before);
    }

    h = Header(c.state);
    // Shows the order of the checks: a refused empty header gives MMSYSERR_INVALPARAM although it
    // is unprepared too, and an accepted one gets as far as WAVERR_UNPREPARED.
    EXPECT_EQ(CheckHeaderToQueue(h, c.empty, FlaggedInQueue(h)), c.toQueue);
    if (h != nullptr) {
        EXPECT_EQ(h->dwFlags, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, WaveHeaderRules,
    ::testing::Values(
        RuleCase{"Missing", HeaderState::Missing, EmptyHeaders::Accepted, MMSYSERR_INVALPARAM,
                 MMSYSERR_INVALPARAM, MMSYSERR_INVALPARAM},
        RuleCase{"NoData", HeaderState::NoData, EmptyHeaders::Accepted, MMSYSERR_INVALPARAM,
                 MMSYSERR_NOERROR, MMSYSERR_INVALPARAM},
        RuleCase{"EmptyAccepted", HeaderState::Empty, EmptyHeaders::Accepted, MMSYSERR_NOERROR,
                 MMSYSERR_NOERROR, WAVERR_UNPREPARED},
        RuleCase{"EmptyRefused", HeaderState::Empty, EmptyHeaders::Refused, MMSYSERR_INVALPARAM,
                 MMSYSERR_NOERROR, MMSYSERR_INVALPARAM},
        RuleCase{"Unprepared", HeaderState::Fresh, EmptyHeaders::Refused, MMSYSERR_NOERROR,
                 MMSYSERR_NOERROR, WAVERR_UNPREPARED},
        RuleCase{"Prepared", HeaderState::Prepared, EmptyHeaders::Refused, MMSYSERR_NOERROR,
                 MMSYSERR_NOERROR, MMSYSERR_NOERROR},
        RuleCase{"Queued", HeaderState::PreparedQueued, EmptyHeaders::Accepted, MMSYSERR_NOERROR,
                 WAVERR_STILLPLAYING, WAVERR_STILLPLAYING}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(WaveHeaderFlags, QueuedAndDone_SwapTheTwoFlags_AndKeepTheOthers)
{
    WAVEHDR h;
    // The loop flag is there to catch an assignment that would overwrite the whole field.
    h.dwFlags = WHDR_PREPARED | WHDR_BEGINLOOP | WHDR_DONE;
    MarkQueued(h);
    EXPECT_EQ(h.dwFlags, WHDR_PREPARED | WHDR_BEGINLOOP | WHDR_INQUEUE);
    EXPECT_TRUE(FlaggedInQueue(&h));
    MarkDone(h);
    EXPECT_EQ(h.dwFlags, WHDR_PREPARED | WHDR_BEGINLOOP | WHDR_DONE);
    EXPECT_FALSE(FlaggedInQueue(&h));
    EXPECT_FALSE(FlaggedInQueue(nullptr));
}

struct PassCase {
    std::uint32_t flags;
    std::uint32_t loops;
    std::uint32_t passes;
};

class PlayPassesCase : public ::testing::TestWithParam<PassCase> {};

TEST_P(PlayPassesCase, LoopsCountOnlyWithBothLoopFlags_AndAtLeastOnce)
{
    WAVEHDR h;
    h.dwFlags = GetParam().flags;
    h.dwLoops = GetParam().loops;
    EXPECT_EQ(PlayPasses(h), GetParam().passes);
}

// Five loops count as five passes with both flags, but as one with either flag alone; zero loops
// still play once.
INSTANTIATE_TEST_SUITE_P(Flags, PlayPassesCase,
                         ::testing::Values(PassCase{0, 5, 1}, PassCase{WHDR_BEGINLOOP, 5, 1},
                                           PassCase{WHDR_ENDLOOP, 5, 1},
                                           PassCase{WHDR_BEGINLOOP | WHDR_ENDLOOP, 5, 5},
                                           PassCase{WHDR_BEGINLOOP | WHDR_ENDLOOP, 0, 1}));

} // namespace
