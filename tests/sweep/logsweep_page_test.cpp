// The sweep page's log sweep ("Gleitsinus") on the loopback card with its
// instant clock: START draws the RC's level and phase and shows the window
// "Impulsantwort"; gate, smoothing and curve 2 draw anew from the kept
// result without measuring; a gate edge dragged in the window redraws the
// diagram as it moves; STOP in the middle ends the span and frees it; each
// fault gives its box and no curve.
#include "tests/analyser/SoundStart.h"
#include "tests/analyser/TapCard.h"
#include "tests/app/ProgramSession.h"

#include "diagram/Diagramm.h"
#include "dsp/ToneSynthesis.h"
#include "platform/loopback/LoopbackCard.h"
#include "platform/wave/DeviceRegistry.h"
#include "sound/Mixer.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "sound/Span.h"
#include "sweep/LogSweepPage.h"
#include "sweep/SweepPage.h"
#include "sweep/TImpulsantwort.h"

#include "platform/wave/SpanBuffer.h"

#include <QCoreApplication>
#include <QTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace {

double WarpedRatio(double frequencyHz, double rateHz)
{
    return std::tan(std::numbers::pi * frequencyHz / rateHz) / std::tan(std::numbers::pi * 1000.0 / rateHz);
}

// The loopback card's right path: the pre-warped bilinear RC at 1 kHz.
double RcGainDb(double frequencyHz, double rateHz)
{
    const double ratio = WarpedRatio(frequencyHz, rateHz);
    return -10.0 * std::log10(1.0 + ratio * ratio);
}

double RcPhaseDeg(double frequencyHz, double rateHz)
{
    return -std::atan(WarpedRatio(frequencyHz, rateHz)) * 180.0 / std::numbers::pi;
}

class LogSweepPageTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.Valid()); }

    // The tapped card (configure may set it up) at rateHz, 16 bits both
    // ways, the page shown with the log sweep chosen.
    void Start(std::uint32_t rateHz = 48000, const std::function<void(TapCard&)>& configure = {})
    {
        tap = InstallInstantTapCard(configure);
        ASSERT_EQ(StartSoundLayerAsAtProgramStart(), 0);
        SetInFormat(InDeviceIndex(), "", rateHz, 2, 16, false);
        SetOutFormat(OutDeviceIndex(), "", rateHz, 2, 16, false);
        started = true;
        diagram = std::make_unique<TDiagramm>();
        diagram->resize(TDiagramm::InitialWidth, TDiagramm::InitialHeight);
        diagram->show();
        diagram->FormActivate();
        params.Log.On = true;
        page = std::make_unique<SweepPage>(params, *diagram, digitalLevel);
        page->SetToneSettings(tone);
        page->SweepPageActivate();
    }

    void TearDown() override
    {
        if (page)
            page->SweepPageLeave();
        if (started) {
            StopSoundDevices();
            Drain();
            SetWaveServices(nullptr);
        }
        page.reset();
        diagram.reset();
    }

    static void Drain()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // Runs the event loop until the run has ended (bounded in time: the
    // instant clock needs well under a second).
    void WaitForEnd()
    {
        QElapsedTimer clock;
        clock.start();
        while (params.Running && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Drain();
    }

    void RunSweep()
    {
        page->wobbelnButClick();
        ASSERT_TRUE(params.Running) << session.MessageTexts();
        WaitForEnd();
        ASSERT_FALSE(params.Running);
    }

    struct Point {
        float frequencyHz;
        float v1;
        float v2;
    };
    std::vector<Point> Points() const
    {
        std::vector<Point> points;
        const CurveData& curves = diagram->Curves;
        for (std::size_t i = 0; i < curves.XValues.size() && curves.XValues[i] != 0.0F; ++i)
            points.push_back({curves.XValues[i], curves.Curve1[i], curves.Curve2[i]});
        return points;
    }

    LogSweepPage& Log() { return page->LogSweep(); }

    ProgramSession session;
    TapCard* tap = nullptr;
    SweepParams params;
    double digitalLevel = -10.0;
    ToneSettings tone;
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<SweepPage> page;
    bool started = false;
};

TEST_F(LogSweepPageTest, Start_DrawsTheRcsLevelAndPhase_AndShowsTheImpulseResponse)
{
    Start(48000);
    RunSweep();
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
    ASSERT_TRUE(Log().HasResult());
    EXPECT_EQ(Log().Measurements(), 1);
    EXPECT_FALSE(SpanRunning());

    const std::vector<Point> points = Points();
    // 96 points an octave over 20 Hz ... 20 kHz.
    EXPECT_GT(points.size(), 900U);
    EXPECT_NEAR(points.front().frequencyHz, 20.0F, 0.01F);
    int checked = 0;
    for (const Point& p : points) {
        if (p.frequencyHz < 40.0F || p.frequencyHz > 10000.0F)
            continue;
        // The card's noise at -100 dBFS under a sweep that reaches the
        // right input at -22 dBFS less the RC's loss: the ripple grows as
        // the RC takes the level down (0.1 dB at 10 kHz, 20 dB down).
        const double loss = -RcGainDb(p.frequencyHz, 48000.0);
        EXPECT_NEAR(p.v1, -loss, 0.03 + 0.01 * loss) << p.frequencyHz;
        EXPECT_NEAR(p.v2, RcPhaseDeg(p.frequencyHz, 48000.0), 0.3 + 0.05 * loss) << p.frequencyHz;
        ++checked;
    }
    EXPECT_GT(checked, 750);
    EXPECT_TRUE(diagram->Settings.Show2);
    EXPECT_TRUE(diagram->Axis2);
    EXPECT_EQ(diagram->Legend.unit, Curve2Unit::Degrees);
    EXPECT_FLOAT_EQ(diagram->Curves.YMin2, params.PhaseMin);

    TImpulsantwort& window = Log().ImpulseWindow();
    EXPECT_TRUE(window.isVisible());
    ASSERT_FALSE(window.TimesMs().empty());
    // The response's peak lies at time zero (the reference's arrival),
    // within a sample or two: the RC's impulse response starts there.
    std::size_t peak = 0;
    for (std::size_t n = 0; n < window.Amplitudes().size(); ++n)
        if (std::fabs(window.Amplitudes()[n]) > std::fabs(window.Amplitudes()[peak]))
            peak = n;
    EXPECT_NEAR(window.TimesMs()[peak], 0.0, 0.05);
    EXPECT_LT(window.TimesMs().front(), 0.0);
    EXPECT_GE(window.TimesMs().back(), 20.0);
    EXPECT_DOUBLE_EQ(window.EnvelopeDb()[peak], 0.0);
    // The devices' formats come back as they were before START.
    EXPECT_EQ(GetDeviceBits().inBits, 16);
    EXPECT_EQ(GetDeviceBits().outBits, 16);
}

TEST_F(LogSweepPageTest, GateSmoothingAndCurve2_DrawFromTheKeptResult_WithoutMeasuring)
{
    Start(48000);
    params.Log.LengthExponent = 15;
    RunSweep();
    ASSERT_TRUE(Log().HasResult()) << session.MessageTexts();
    const std::vector<Point> before = Points();

    struct Case {
        const char* name;
        std::function<void(LogSweepParams&)> change;
        Curve2Unit unit;
    };
    const Case cases[] = {
        {"group delay", [](LogSweepParams& p) { p.Curve2 = LogSweepCurve2::GroupDelay; }, Curve2Unit::Milliseconds},
        {"thd", [](LogSweepParams& p) { p.Curve2 = LogSweepCurve2::Thd; }, Curve2Unit::Decibels},
        {"smoothing", [](LogSweepParams& p) { p.Curve2 = LogSweepCurve2::Phase; p.Smoothing = 3; },
         Curve2Unit::Degrees},
        {"gate", [](LogSweepParams& p) { p.Smoothing = 0; p.GateOn = true; p.GateBeforeMs = 0.5; p.GateAfterMs = 0.3; },
         Curve2Unit::Degrees},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(params.Log);
        Log().GateChanged();
        EXPECT_EQ(Log().Measurements(), 1);
        EXPECT_FALSE(SpanRunning());
        EXPECT_EQ(diagram->Legend.unit, c.unit);
        const std::vector<Point> after = Points();
        ASSERT_EQ(after.size(), before.size());
        bool differs = false;
        for (std::size_t i = 0; i < after.size(); ++i)
            differs = differs || after[i].v1 != before[i].v1 || after[i].v2 != before[i].v2;
        EXPECT_TRUE(differs);
    }

    // The group delay of the RC in ms, over 150 ... 300 Hz on average: the
    // card's noise scatters single points by some microseconds.
    params.Log = LogSweepParams{.On = true, .LengthExponent = 16, .Curve2 = LogSweepCurve2::GroupDelay};
    RunSweep();
    double measured = 0.0;
    double expected = 0.0;
    int count = 0;
    const double k = std::tan(std::numbers::pi * 1000.0 / 48000.0);
    for (const Point& p : Points())
        if (p.frequencyHz >= 150.0F && p.frequencyHz <= 300.0F) {
            // -d(phase)/d(omega) of the bilinear RC, -atan(tan(w / 2) / k).
            const double t = std::tan(std::numbers::pi * p.frequencyHz / 48000.0);
            expected += 0.5 * (1.0 + t * t) / k / (1.0 + (t / k) * (t / k)) * 1000.0 / 48000.0;
            measured += p.v2;
            ++count;
        }
    ASSERT_GT(count, 90);
    EXPECT_NEAR(measured / count, expected / count, 0.002);
    EXPECT_LE(diagram->Curves.YMin2, 0.15F);
    EXPECT_GE(diagram->Curves.YMax2, 0.16F);
}

TEST_F(LogSweepPageTest, GateEdgeDragged_RedrawsTheDiagramAtEveryStep)
{
    Start(48000);
    params.Log.LengthExponent = 15;
    RunSweep();
    ASSERT_TRUE(Log().HasResult()) << session.MessageTexts();
    TImpulsantwort& window = Log().ImpulseWindow();
    window.resize(600, 300);
    Drain();
    const ImpulsePlotLayout& layout = window.Layout();
    const int afterEdge = static_cast<int>(std::lround(TimeToX(layout, params.Log.GateAfterMs)));

    window.GateMouseDown(afterEdge + 1);
    std::vector<float> previous = diagram->Curves.Curve1;
    int redraws = 0;
    // Towards time zero: a short gate smooths the level more and more.
    for (const double ms : {5.0, 2.0, 0.8, 0.4}) {
        window.GateMouseMove(static_cast<int>(std::lround(TimeToX(layout, ms))));
        EXPECT_TRUE(params.Log.GateOn);
        EXPECT_NEAR(params.Log.GateAfterMs, ms, 0.2);
        if (diagram->Curves.Curve1 != previous)
            ++redraws;
        previous = diagram->Curves.Curve1;
    }
    window.GateMouseUp();
    EXPECT_EQ(redraws, 4);
    EXPECT_EQ(Log().Measurements(), 1);
    EXPECT_NEAR(window.GateAfterMs(), params.Log.GateAfterMs, 1e-9);
}

TEST_F(LogSweepPageTest, PageLeft_HidesTheWindow_AndShownAgain_DrawsTheKeptResult)
{
    Start(48000);
    params.Log.LengthExponent = 15;
    RunSweep();
    ASSERT_TRUE(Log().HasResult()) << session.MessageTexts();
    const std::vector<Point> drawn = Points();
    page->SweepPageLeave();
    EXPECT_FALSE(Log().ImpulseWindow().isVisible());
    EXPECT_TRUE(Points().empty());
    page->SweepPageActivate();
    EXPECT_TRUE(Log().ImpulseWindow().isVisible());
    EXPECT_EQ(Log().Measurements(), 1);
    const std::vector<Point> again = Points();
    ASSERT_EQ(again.size(), drawn.size());
    for (std::size_t i = 0; i < again.size(); i += 50)
        EXPECT_EQ(again[i].v1, drawn[i].v1);
}

TEST_F(LogSweepPageTest, Stop_MidSweep_EndsTheSpanAndFreesIt_AndStartWorksAgain)
{
    Start(48000);
    params.Log.LengthExponent = 18;
    page->wobbelnButClick();
    ASSERT_TRUE(params.Running) << session.MessageTexts();
    QElapsedTimer clock;
    clock.start();
    while (SpanFramesDelivered() == 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_GT(SpanFramesDelivered(), 0U);
    ASSERT_TRUE(SpanRunning());
    page->STOPbutClick();
    EXPECT_FALSE(SpanRunning());
    EXPECT_FALSE(params.Running);
    EXPECT_FALSE(Log().Running());
    EXPECT_EQ(page->FreqText->text(), QStringLiteral("0"));
    Drain();
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
    EXPECT_FALSE(Log().HasResult());
    EXPECT_EQ(GetDeviceBits().inBits, 16);

    params.Log.LengthExponent = 15;
    RunSweep();
    EXPECT_TRUE(Log().HasResult()) << session.MessageTexts();
}

TEST_F(LogSweepPageTest, Faults_GiveTheirBox_AndNoCurve)
{
    struct Case {
        const char* name;
        std::function<void(TapCard&, double&)> arrange;
        const char* text;
    };
    const Case cases[] = {
        {"silent inputs", [](TapCard& t, double&) { t.Card().auxSetVolume(LoopbackCard::AuxLine, 0); },
         "Gleitsinus: kein Signal am Referenzeingang (links)"},
        {"silent measured input",
         [](TapCard& t, double&) {
             // Without the reference only the right input counts.
             t.Card().auxSetVolume(LoopbackCard::AuxLine, 0);
         },
         "Gleitsinus: kein Signal am Messeingang (rechts)"},
        // Every volume up: a 0 dBFS sweep reaches full scale at the input.
        {"clipped",
         [](TapCard& t, double& level) {
             t.Card().auxSetVolume(LoopbackCard::AuxMaster, 0xFFFFFFFF);
             t.Card().auxSetVolume(LoopbackCard::AuxWave, 0xFFFFFFFF);
             t.Card().waveOutSetVolume(0, 0xFFFFFFFF);
             level = 0.0;
         },
         "Gleitsinus: Eingang übersteuert"},
        {"late", [](TapCard& t, double&) { t.Card().setLatency(0.5); }, "Gleitsinus: Latenz zu groß (mehr als 200 ms)"},
        {"gap",
         [](TapCard& t, double&) {
             t.onSpan = [](const std::shared_ptr<SpanBuffer>& buffer) {
                 QTimer::singleShot(0, [buffer] { buffer->lose(123, SpanLoss::Input); });
             };
         },
         "Gleitsinus: Aufnahme unvollständig (123 frames lost"},
        {"span refused", [](TapCard& t, double&) { t.failSpanStart = MMSYSERR_ALLOCATED; }, "Fehler bei Frequenzausgabe ("},
        // 2^14 frames at 48 kHz make one whole cycle from 20.88 Hz on.
        {"start too low", [](TapCard&, double&) {}, "Gleitsinus: Startfrequenz zu tief für diese Länge (mindestens 20.88 Hz)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(48000);
        params.Log.LengthExponent = std::string(c.name) == "start too low" ? 14 : 15;
        params.Log.Reference = std::string(c.name) != "silent measured input";
        c.arrange(*tap, digitalLevel);
        page->wobbelnButClick();
        WaitForEnd();
        ASSERT_EQ(session.messages.size(), 1U) << session.MessageTexts();
        EXPECT_TRUE(session.messages[0].text.startsWith(QString::fromUtf8(c.text))) << session.MessageTexts();
        EXPECT_EQ(session.messages[0].icon, MessageIcon::Error);
        EXPECT_TRUE(Points().empty());
        EXPECT_FALSE(Log().HasResult());
        EXPECT_FALSE(params.Running);
        EXPECT_FALSE(SpanRunning());
        // The devices' formats are put back after a fault as well.
        EXPECT_EQ(GetDeviceBits().inBits, 16);
        TearDown();
        session.messages.clear();
        started = false;
        tap = nullptr;
        digitalLevel = -10.0;
        params = SweepParams{};
    }
}

} // namespace
