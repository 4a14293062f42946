// A gapless span in flight in the program: a page change, "&Reset
// Soundsystem" and the program's close each stop it and free what it took,
// and its handlers are not called again.
#include "MainWindowTest.h"

#include "sound/Capture.h"
#include "sound/SoundState.h"
#include "sound/Span.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct StopCase {
    const char* name;
    std::function<void(TMainForm&)> stop;
};

class SpanShutdownTest : public MainWindowTest, public testing::WithParamInterface<StopCase> {};

TEST_P(SpanShutdownTest, SpanInFlight_IsStoppedAndFreed)
{
    SetInFormat(InDeviceIndex(), "", 44100, 2, 16, false);
    SetOutFormat(OutDeviceIndex(), "", 44100, 2, 16, false);
    // Long enough that the instant clock is still under way when it stops.
    SpanRequest request;
    request.inputFrames = 1u << 30;
    auto calls = std::make_shared<int>(0);
    ASSERT_EQ(StartSpan(std::vector<char>(4 * 44100), request, [calls](const SpanChunk&) { ++*calls; },
                        [calls](const SpanResult&) { ++*calls; }),
              0);
    RunEvents(5);
    ASSERT_TRUE(SpanRunning());
    GetParam().stop(*form);
    EXPECT_FALSE(SpanRunning());
    // The handlers, and what they hold, went with the span.
    EXPECT_EQ(calls.use_count(), 1);
    const int seen = *calls;
    RunEvents(20);
    EXPECT_EQ(*calls, seen);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SpanShutdownTest,
    testing::Values(StopCase{"PageChange",
                             [](TMainForm& form) {
                                 form.TabbedNotebook1->setCurrentIndex(
                                     (form.TabbedNotebook1->currentIndex() + 1) % form.TabbedNotebook1->count());
                             }},
                    StopCase{"ResetSoundsystem", [](TMainForm& form) { form.Reset1Click(); }},
                    StopCase{"Close", [](TMainForm& form) { form.close(); }}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

} // namespace
