// A continuous run in its steady state takes no memory from the heap per
// block: the capture route (open, queue, start, data message, close), message
// 1025, the handler's copies, the channel arrays, both spectra and the
// diagram's points. The diagram window is hidden, so its drawing is not
// counted. This program replaces the global allocator to count.
#include "AnalyserFixture.h"
#include "CountingAllocator.h"

#include "correction/Corrections.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <fstream>
#include <string>

namespace {

struct SteadyCase {
    std::int32_t points;
    bool leftOn;
    bool rightOn;
    bool corrected; // an input correction on both curves
};

class AnalyserAllocationTest : public AnalyserTest,
                               public ::testing::WithParamInterface<SteadyCase> {};

INSTANTIATE_TEST_SUITE_P(Sizes, AnalyserAllocationTest,
                         ::testing::Values(SteadyCase{512, true, true, false},
                                           SteadyCase{1024, true, true, false},
                                           SteadyCase{2048, true, false, false},
                                           SteadyCase{4096, false, true, false},
                                           SteadyCase{4096, true, true, false},
                                           SteadyCase{1024, true, true, true}));

TEST_P(AnalyserAllocationTest, ContinuousRun_AllocatesNothingPerBlock_AfterWarmUp)
{
    const SteadyCase c = GetParam();
    Start();
    Corrections corrections;
    if (c.corrected) {
        QTemporaryDir dir;
        const std::string file = dir.filePath(QStringLiteral("mic.txt")).toStdString();
        std::ofstream(file) << "20 1.5\n1000 0\n20000 -2\n";
        corrections.Load(CorrectionSide::Input, file);
        ASSERT_TRUE(corrections.Applies(CorrectionSide::Input));
        corrections.SetInputChannels(CorrectionChannels::Both);
        page->SetCorrections(corrections);
    }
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
