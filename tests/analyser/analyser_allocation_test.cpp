// A continuous run in its steady state takes no memory from the heap per
// block: the capture route (open, queue, start, data message, close), message
// 1025, the handler's copies, the channel arrays, both spectra and the
// diagram's points. The diagram window is hidden, so its drawing is not
// counted. This program replaces the global allocator to count.
#include "AnalyserFixture.h"
#include "CountingAllocator.h"

#include <QCheckBox>
#include <QCoreApplication>

namespace {

struct SteadyCase {
    std::int32_t points;
    bool leftOn;
    bool rightOn;
};

class AnalyserAllocationTest : public AnalyserTest,
                               public ::testing::WithParamInterface<SteadyCase> {};

INSTANTIATE_TEST_SUITE_P(Sizes, AnalyserAllocationTest,
                         ::testing::Values(SteadyCase{512, true, true}, SteadyCase{1024, true, true},
                                           SteadyCase{2048, true, false}, SteadyCase{4096, false, true},
                                           SteadyCase{4096, true, true}));

TEST_P(AnalyserAllocationTest, ContinuousRun_AllocatesNothingPerBlock_AfterWarmUp)
{
    const SteadyCase c = GetParam();
    Start();
    Activate(44100, c.points);
    PlayTone(1000, -6, -6);
    diagram->hide();
    page->MeasureLeft->setChecked(c.leftOn);
    page->MeasureLeftClick();
    page->MeasureRight->setChecked(c.rightOn);
    page->MeasureRightClick();

    settings.RunMode = 1;
    page->StartButtonClick();
    ASSERT_TRUE(settings.AnalyserRunning) << session.MessageTexts();
    // One block as the event loop runs it: the card's data message reaches
    // the handler, whose message 1025 arms the next capture.
    const auto block = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    // The first blocks size the buffers, lists and pools that then stay.
    for (int i = 0; i < 20; ++i)
        block();

    constexpr int Blocks = 200;
    const int startsBefore = tap->inStarts;
    AllocationCounter counter;
    counter.Resume();
    for (int i = 0; i < Blocks; ++i)
        block();
    counter.Pause();

    EXPECT_TRUE(settings.AnalyserRunning) << session.MessageTexts();
    EXPECT_EQ(tap->inStarts - startsBefore, Blocks);
    EXPECT_EQ(counter.Count(), 0) << "over " << Blocks << " blocks";
    // The run really went on: the last block's points are in the diagram.
    EXPECT_EQ(SentPoints(), c.points / 2);
    page->StopButtonClick();
    Drain();
}

} // namespace
