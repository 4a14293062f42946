// The analyser page on the loopback card, the way the program runs it: a
// tone plays, the page runs continuously, every block is transformed, stored
// and repainted into a visible 566 x 371 diagram window (offscreen).
//
// BM_ContinuousRate: real time, the blocks drawn per second against the
// limit SampleRate / FFTPoints; the rate is taken between the first and the
// last block drawn, so the start-up of the run does not count.
// BM_BlockHandler: instant clock, one AnalyserBlockHandler call (taking the
// block, two spectra, 2 x FFTPoints/2 points) and the repaint it leads to
// per iteration.
// The ...WithReadouts variants run the same with "Mittelung 16", "Spitze
// halten" and "Klirrfaktor" on; BM_SpectrumAveraging times averaging and
// peak hold of one block alone.
#include "bench/BenchSoundSystem.h"
#include "analyser/AnalyserPage.h"
#include "analyser/SpectrumAveraging.h"
#include "correction/Corrections.h"
#include "diagram/Diagramm.h"
#include "platform/wave/DeviceRegistry.h"
#include "platform/loopback/LoopbackCard.h"
#include "platform/Messages.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "tests/analyser/SoundStart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Records when the events it watches on `watched` arrive: the sound layer's
// data messages (one per block) or the diagram's paints.
class EventClock final : public QObject {
public:
    EventClock(QObject* watched, QEvent::Type type) : watched(watched), type(type)
    {
        clock.start();
        watched->installEventFilter(this);
    }
    ~EventClock() override { watched->removeEventFilter(this); }

    qint64 ElapsedNs() const { return clock.nsecsElapsed(); }
    std::vector<qint64> arrivalsNs;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == type)
            arrivalsNs.push_back(clock.nsecsElapsed());
        return QObject::eventFilter(object, event);
    }

private:
    QElapsedTimer clock;
    QObject* watched;
    QEvent::Type type;
};

// The sound system on one loopback card, a shown diagram and the page.
class Bench {
public:
    explicit Bench(bool instantClock) : sound(BenchSoundSystem::Loopback(instantClock))
    {
        diagram = std::make_unique<TDiagramm>();
        diagram->resize(TDiagramm::InitialWidth, TDiagramm::InitialHeight);
        diagram->show();
        diagram->FormActivate();
        // Let the window be exposed, so repaints really paint.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        page = std::make_unique<AnalyserPage>(settings, *diagram);
    }

    ~Bench()
    {
        page->AnalyserPageLeave();
        page.reset();
        diagram.reset();
    }

    // Activates the page for points and plays a 1 kHz tone; false (the
    // benchmark skipped) when the sound system did not start.
    bool Ready(benchmark::State& state, std::int32_t points)
    {
        if (!sound.Started()) {
            state.SkipWithError("sound system did not start");
            return false;
        }
        Activate(points);
        return true;
    }

    void Activate(std::int32_t points)
    {
        settings.SampleRate = 44100;
        settings.FFTPoints = points;
        settings.Average = readouts ? 2 : 0;
        settings.PeakHold = readouts;
        settings.ThdShow = readouts;
        page->AnalyserPageActivate();
        ToneSettings tone;
        tone.ToneFrequency = 1000;
        StartTone(1000, -1, 44100, tone);
    }

    BenchSoundSystem sound;
    bool readouts = false; // averaging 16, peak hold and the distortion readout on
    AnalyserSettings settings;
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<AnalyserPage> page;
};

void ContinuousRate(benchmark::State& state, bool readouts)
{
    const auto points = static_cast<std::int32_t>(state.range(0));
    // Enough blocks for a rate good to a few parts in a thousand.
    const int blocks = static_cast<int>(state.range(1));
    Bench bench(false);
    bench.readouts = readouts;
    if (!bench.Ready(state, points))
        return;
    EventClock counter(CallbackWindow(), MessageEvent::eventType());

    double rate = 0.0;
    for (auto _ : state) {
        counter.arrivalsNs.clear();
        bench.page->StartButtonClick();
        const qint64 started = counter.ElapsedNs();
        while (static_cast<int>(counter.arrivalsNs.size()) < blocks + 1 &&
               counter.ElapsedNs() - started < 60'000'000'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        bench.page->StopButtonClick();
        const auto& t = counter.arrivalsNs;
        if (t.size() < 2) {
            state.SkipWithError("no blocks were drawn");
            break;
        }
        const double seconds = static_cast<double>(t.back() - t.front()) * 1e-9;
        rate = static_cast<double>(t.size() - 1) / seconds;
        state.SetIterationTime(seconds);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    const double limit = 44100.0 / points;
    state.counters["blocks_per_s"] = rate;
    state.counters["limit_per_s"] = limit;
    state.counters["percent_of_limit"] = 100.0 * rate / limit;
}

void BM_ContinuousRate(benchmark::State& state)
{
    ContinuousRate(state, false);
}
BENCHMARK(BM_ContinuousRate)
    ->Args({512, 200})
    ->Args({1024, 150})
    ->Args({2048, 80})
    ->Args({4096, 40})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ContinuousRateWithReadouts(benchmark::State& state)
{
    ContinuousRate(state, true);
}
BENCHMARK(BM_ContinuousRateWithReadouts)
    ->Args({4096, 40})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A run on the instant clock with one AnalyserBlockHandler timed per
// iteration, then the stop.
void TimeBlockHandler(benchmark::State& state, Bench& bench)
{
    bench.page->StartButtonClick();
    // The first block is handed over in the loop below.
    for (auto _ : state) {
        // Only the handler is timed: the card has filled the block already.
        QCoreApplication::sendPostedEvents(CallbackWindow(), 0);
        state.PauseTiming();
        // The handler posted message 1025; start the next capture as it would.
        QCoreApplication::removePostedEvents(bench.page.get());
        bench.page->AnalyserNextBlock();
        state.ResumeTiming();
        // The block's picture, drawn while the next capture records.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    bench.page->StopButtonClick();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

void BM_BlockHandler(benchmark::State& state)
{
    const auto points = static_cast<std::int32_t>(state.range(0));
    Bench bench(true);
    if (!bench.Ready(state, points))
        return;
    EventClock counter(bench.diagram.get(), QEvent::Paint);
    TimeBlockHandler(state, bench);
    state.counters["paints_per_block"] =
        static_cast<double>(counter.arrivalsNs.size()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BlockHandler)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);

// BM_BlockHandler with an input correction of 100,000 points on both
// curves: the per-bin table is computed at the first block, so each block
// adds one subtraction per bin and point.
void BM_BlockHandlerCorrected(benchmark::State& state)
{
    const auto points = static_cast<std::int32_t>(state.range(0));
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("mic.txt")).toStdString();
    {
        std::ofstream text(file);
        for (int i = 0; i < 100000; ++i)
            text << 10.0 + 0.2 * i << ' ' << (i % 7) * 0.1 << '\n';
    }
    Corrections corrections;
    corrections.Load(CorrectionSide::Input, file);
    corrections.SetInputChannels(CorrectionChannels::Both);
    Bench bench(true);
    if (!bench.Ready(state, points))
        return;
    bench.page->SetCorrections(corrections);
    TimeBlockHandler(state, bench);
}
BENCHMARK(BM_BlockHandlerCorrected)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_BlockHandlerWithReadouts(benchmark::State& state)
{
    const auto points = static_cast<std::int32_t>(state.range(0));
    Bench bench(true);
    bench.readouts = true;
    if (!bench.Ready(state, points))
        return;
    TimeBlockHandler(state, bench);
}
BENCHMARK(BM_BlockHandlerWithReadouts)->Arg(4096)->Unit(benchmark::kMicrosecond);

// Averaging of both channels' 2048 bins over 64 blocks with peak hold: one
// block's AddBlock.
void BM_SpectrumAveraging(benchmark::State& state)
{
    const int bins = static_cast<int>(state.range(0));
    SpectrumAveraging averaging;
    averaging.Configure(3, bins, true);
    std::vector<float> left(static_cast<std::size_t>(bins), 0.01f);
    std::vector<float> right(static_cast<std::size_t>(bins), 0.02f);
    for (auto _ : state) {
        averaging.AddBlock(left.data(), right.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpectrumAveraging)->Arg(2048)->Unit(benchmark::kMicrosecond);

} // namespace
