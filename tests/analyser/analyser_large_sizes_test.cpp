// The analyser page's sizes beyond one capture (8192 ... 65536 points, read
// from a gapless span) and the deeper averages, on the loopback card with
// its instant clock.
#include "AnalyserFixture.h"

#include "platform/ui/RadioGroup.h"
#include "sound/Playback.h"
#include "sound/Span.h"
#include "sound/SoundState.h"
#include "sound/ToneSpan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <cmath>

namespace {

class AnalyserLargeSizes : public AnalyserTest {
protected:
    void SetUp() override
    {
        AnalyserTest::SetUp();
        Start();
    }

    // The event loop until done or 20 s.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
};

TEST_F(AnalyserLargeSizes, SizeGroup_KeepsTheFourInTheirPlaces_AndOffersTheSpansSizesBesideThem)
{
    Activate(48000, 1024);
    page->resize(560, 300);
    page->show();
    QCoreApplication::processEvents();
    RadioGroup* group = page->FFTpointsgroup;
    ASSERT_EQ(group->Count(), 8);
    for (int item = 0; item < 4; ++item) {
        SCOPED_TRACE(item);
        // Same row, the first column left of the second.
        EXPECT_EQ(group->Button(item)->y(), group->Button(item + 4)->y());
        EXPECT_LT(group->Button(item)->x(), group->Button(item + 4)->x());
        EXPECT_EQ(group->Button(item)->x(), group->Button(0)->x());
    }
    const std::int32_t sizes[] = {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
    for (int item = 0; item < 8; ++item) {
        group->ClickItem(item);
        EXPECT_EQ(settings.FFTPoints, sizes[item]);
        EXPECT_EQ(page->Averaging().Bins(), sizes[item] / 2);
    }
}

TEST_F(AnalyserLargeSizes, Activate_SelectsAStoredLargeSize_AndTheDeepAverages)
{
    struct Case {
        std::int32_t points;
        int average;
        int sizeItem;
        int averageItem;
    };
    // A size or mode outside the tables (a settings file's) reads as 1024
    // and "aus".
    const Case cases[] = {{65536, 6, 7, 5}, {16384, 5, 5, 4}, {8192, 4, 4, 6},
                          {131072, 7, 1, 0}, {-4096, -1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        settings.Average = c.average;
        Activate(48000, c.points);
        EXPECT_EQ(page->FFTpointsgroup->ItemIndex(), c.sizeItem);
        EXPECT_EQ(page->AverageGroup->ItemIndex(), c.averageItem);
        page->AnalyserPageLeave();
    }
}

TEST_F(AnalyserLargeSizes, AverageGroup_256And1024_CountTheirBlocksInTheTitle)
{
    Activate(48000, 512);
    EXPECT_EQ(page->AverageGroup->Count(), 7);
    page->AverageGroup->ClickItem(4);
    EXPECT_EQ(settings.Average, 5);
    EXPECT_EQ(page->Averaging().Depth(), 256);
    RunBlocks(3);
    EXPECT_EQ(page->AverageGroup->title(), QStringLiteral("Mittelung 3/256"));
    page->AverageGroup->ClickItem(5);
    EXPECT_EQ(settings.Average, 6);
    EXPECT_EQ(page->AverageGroup->title(), QStringLiteral("Mittelung 0/1024"));
    page->AverageGroup->ClickItem(6);
    EXPECT_EQ(settings.Average, AverageExponential);
}

// A single run at each span size draws one spectrum: the generator's tone
// on its bin, every bin sent, and the tone plays on from its own device
// after the run.
TEST_F(AnalyserLargeSizes, SingleRun_ReadsOneBlockFromASpan_AndTheTonePlaysOnAfterIt)
{
    for (std::int32_t points : {8192, 16384, 65536}) {
        SCOPED_TRACE(points);
        Activate(48000, points);
        PlayTone(1500, -6, -6);
        settings.RunMode = 0;
        page->RunningGroup->SetItemIndex(0);
        diagram->ClearCurves();
        page->StartButtonClick();
        ASSERT_TRUE(messages.empty()) << messages.front().text.toStdString();
        EXPECT_TRUE(SpanRunning());
        EXPECT_FALSE(ToneOpen());
        ASSERT_TRUE(PumpUntil([&] { return !settings.AnalyserRunning; }));
        EXPECT_FALSE(SpanRunning());
        EXPECT_TRUE(ToneOpen());
        EXPECT_FALSE(ToneSuspended());
        EXPECT_EQ(SentPoints(), points / 2);
        const double binHz = 24000.0 / (points / 2);
        EXPECT_NEAR(PeakBin() * binHz, 1500.0, binHz);
        // -6 dB at the output, the master 12 dB down: about -21 dB on the
        // analyser's scale, the same at every size.
        EXPECT_NEAR(Left(PeakBin()), OnBinLevel(std::pow(10.0, -18.0 / 20)), 1.6);
        StopTone();
        page->AnalyserPageLeave();
    }
}

TEST_F(AnalyserLargeSizes, ContinuousRun_CountsItsAverages_AndStopEndsTheSpan)
{
    Activate(48000, 16384);
    page->AverageGroup->ClickItem(2);
    settings.RunMode = 1;
    page->RunningGroup->SetItemIndex(1);
    page->StartButtonClick();
    ASSERT_TRUE(messages.empty());
    ExpectControlsForRunning(true);
    ASSERT_TRUE(PumpUntil([&] { return page->Averaging().BlocksIn() >= 3; }));
    EXPECT_TRUE(settings.AnalyserRunning);
    page->StopButtonClick();
    EXPECT_FALSE(SpanRunning());
    ExpectControlsForRunning(false);
    // The entries have their rates back; a block capture works again.
    settings.FFTPoints = 1024;
    page->FFTpointsgroup->ClickItem(1);
    RunBlocks(1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(SentPoints(), 512);
}

// The span's rate is the tone's: a run at another rate than the playing tone
// is refused with the span's reason, and the tone plays on untouched.
TEST_F(AnalyserLargeSizes, Start_RefusesARateOtherThanThePlayingTones)
{
    Activate(48000, 32768);
    PlayTone(1000);
    settings.SampleRate = 44100;
    page->StartButtonClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages.front().text.startsWith(QStringLiteral("Problem beim Start Samplen (")));
    EXPECT_FALSE(settings.AnalyserRunning);
    EXPECT_TRUE(ToneOpen());
    EXPECT_FALSE(SpanRunning());
}

} // namespace

namespace {

// The program's output entry plays 8 bits by default; a span takes 16 or 32:
// the tone's loop goes widened to 16 bits meanwhile and both entries have
// their widths back after the run.
TEST_F(AnalyserLargeSizes, EightBitOutput_PlaysTheTonesLoopWidened_AndKeepsItsWidth)
{
    SetDeviceBits(16, 8);
    Activate(48000, 16384);
    PlayTone(1500, -6, -6);
    settings.RunMode = 0;
    page->RunningGroup->SetItemIndex(0);
    page->StartButtonClick();
    ASSERT_TRUE(messages.empty()) << messages.front().text.toStdString();
    for (int i = 0; i < 2000 && settings.AnalyserRunning; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(settings.AnalyserRunning);
    EXPECT_EQ(GetDeviceBits().inBits, 16);
    EXPECT_EQ(GetDeviceBits().outBits, 8);
    EXPECT_TRUE(ToneOpen());
    const double binHz = 24000.0 / 8192;
    EXPECT_NEAR(PeakBin() * binHz, 1500.0, binHz);
    EXPECT_NEAR(Left(PeakBin()), OnBinLevel(std::pow(10.0, -18.0 / 20)), 1.6);
}

} // namespace
