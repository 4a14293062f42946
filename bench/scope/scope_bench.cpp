// The oscilloscope page on the loopback card, the way the program runs it: a
// 1 kHz tone plays, the page is shown and re-arms one capture per block
// through message 1026, and every block is triggered, scaled and repainted
// into the shown oscilloscope window (offscreen).
//
// BM_ScopeContinuousRate: real time, the blocks per second against the limit
// rate / frames of the time base, taken between the first and the last block
// after a few blocks of start-up (first_block_ms: from the page's activation
// to its first block). Where a block's time goes, averaged: from
// its arrival to message 1026 (rearm_ms), to the window's paint, which is
// queued behind 1026, so the next capture has started by then (paint_ms),
// and to the event loop's first wait after 1026, the GUI thread's whole work
// for the block (busy_ms); and the longest time between two blocks.
// BM_ScopeBlock: instant clock, one ScopeBlock (taking the block, trigger
// search, traces, the window's points) and the repaint it asks for
// (repaint_us on its own), per iteration, against the block's duration.
#include "bench/BenchSoundSystem.h"
#include "platform/Messages.h"
#include "platform/loopback/LoopbackCard.h"
#include "platform/wave/DeviceRegistry.h"
#include "scope/Oszidia.h"
#include "scope/ScopePage.h"
#include "scope/ScopeTables.h"
#include "sound/Capture.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "tests/analyser/SoundStart.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The time bases measured, as the table names them.
constexpr std::array<const char*, 4> TimeBaseTexts{"1ms", "2ms", "5ms", "10ms"};

// The table index of a time base, 0 when the table has none by that text.
std::int16_t TimeBaseIndex(const char* text)
{
    for (std::int16_t i = 1; i <= TimeBaseCount; ++i)
        if (std::strcmp(TimeBaseSeconds(i).text, text) == 0)
            return i;
    return 0;
}

double BlockSeconds(std::int16_t timeBase)
{
    const TimeBaseEntry& entry = TimeBaseSeconds(timeBase);
    return static_cast<double>(entry.frames) / entry.rateHz;
}

void Drain()
{
    BenchSoundSystem::Drain();
}

// Notes on one clock when blocks reach the sound layer's window, when the
// oscilloscope window paints, when message 1026 reaches the page and when
// the event loop next waits.
class BlockClock final : public QObject {
public:
    BlockClock(QObject* callbackWindow, QObject* display, QObject* page)
        : callbackWindow(callbackWindow), display(display), page(page)
    {
        clock.start();
        for (QObject* watched : {callbackWindow, display, page})
            watched->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { waits.push_back(clock.nsecsElapsed()); });
    }
    ~BlockClock() override
    {
        for (QObject* watched : {callbackWindow, display, page})
            watched->removeEventFilter(this);
    }

    qint64 ElapsedNs() const { return clock.nsecsElapsed(); }
    void Clear()
    {
        arrivals.clear();
        paints.clear();
        rearms.clear();
        waits.clear();
    }

    std::vector<qint64> arrivals, paints, rearms, waits;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const qint64 t = clock.nsecsElapsed();
        if (watched == display && event->type() == QEvent::Paint) {
            paints.push_back(t);
        } else if (const MessageEvent* message = AsMessage(event); message != nullptr) {
            if (watched == callbackWindow && message->message == MM_WIM_DATA)
                arrivals.push_back(t);
            else if (watched == page && message->message == ScopeNextBlockMessage)
                rearms.push_back(t);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer clock;
    QObject* callbackWindow;
    QObject* display;
    QObject* page;
};

// The mean time from each block's arrival (but the last) to the first of
// `after` that follows it before the next block, in ms; -1 when none does.
double MeanMsAfterArrival(const std::vector<qint64>& arrivals, const std::vector<qint64>& after)
{
    double sum = 0.0;
    int count = 0;
    for (std::size_t i = 0; i + 1 < arrivals.size(); ++i) {
        const auto next = std::lower_bound(after.begin(), after.end(), arrivals[i]);
        if (next == after.end() || *next >= arrivals[i + 1])
            continue;
        sum += static_cast<double>(*next - arrivals[i]) * 1e-6;
        ++count;
    }
    return count > 0 ? sum / count : -1.0;
}

// The mean time from each block's arrival (but the last) to the event
// loop's first wait after that block's message 1026, in ms; -1 when none.
double MeanMsToWaitAfterRearm(const BlockClock& clock)
{
    const auto& t = clock.arrivals;
    double sum = 0.0;
    int count = 0;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        const auto rearm = std::lower_bound(clock.rearms.begin(), clock.rearms.end(), t[i]);
        if (rearm == clock.rearms.end() || *rearm >= t[i + 1])
            continue;
        const auto wait = std::upper_bound(clock.waits.begin(), clock.waits.end(), *rearm);
        if (wait == clock.waits.end() || *wait >= t[i + 1])
            continue;
        sum += static_cast<double>(*wait - t[i]) * 1e-6;
        ++count;
    }
    return count > 0 ? sum / count : -1.0;
}

// The sound system on one loopback card, the page and its window.
class Bench {
public:
    explicit Bench(bool instantClock) : sound(BenchSoundSystem::Loopback(instantClock))
    {
        display = std::make_unique<TOszidia>();
        page = std::make_unique<ScopePage>(settings, voltCalibration, *display);
        page->show();
        Drain();
    }

    ~Bench()
    {
        page->OscilloscopePageLeave();
        Drain();
        StopTone();
        page.reset();
        display.reset();
    }

    // Plays a 1 kHz tone and shows the page at the time base; the run starts.
    // False (the benchmark skipped) when something did not start.
    bool Ready(benchmark::State& state, std::int16_t timeBase)
    {
        if (!sound.Started()) {
            state.SkipWithError("sound system did not start");
            return false;
        }
        if (timeBase == 0) {
            state.SkipWithError("the time base is not in the table");
            return false;
        }
        ToneSettings tone;
        tone.ToneFrequency = 1000;
        if (StartTone(1000, -1, 44100, tone) != 0) {
            state.SkipWithError("the tone did not start");
            return false;
        }
        settings.TimeBase = timeBase;
        page->OscilloscopePageActivate();
        // Let the window be exposed, so repaints really paint.
        Drain();
        if (!display->isVisible() || !page->ScopeRunning()) {
            state.SkipWithError("the oscilloscope does not run");
            return false;
        }
        return true;
    }

    BenchSoundSystem sound;
    ScopeSettings settings;
    float voltCalibration = 268.0F;
    std::unique_ptr<TOszidia> display;
    std::unique_ptr<ScopePage> page;
};

bool WaitForBlocks(const BlockClock& clock, std::size_t count, double blockSeconds)
{
    const auto timeoutNs = static_cast<qint64>((3.0 * blockSeconds * count + 5.0) * 1e9);
    const qint64 started = clock.ElapsedNs();
    while (clock.arrivals.size() < count && clock.ElapsedNs() - started < timeoutNs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return clock.arrivals.size() >= count;
}

void BM_ScopeContinuousRate(benchmark::State& state)
{
    const char* text = TimeBaseTexts.at(static_cast<std::size_t>(state.range(0)));
    const std::int16_t timeBase = TimeBaseIndex(text);
    // Enough blocks for about 5 s of run.
    const auto blocks = static_cast<std::size_t>(state.range(1));
    Bench bench(false);
    BlockClock clock(CallbackWindow(), bench.display.get(), bench.page.get());
    const qint64 activated = clock.ElapsedNs();
    if (!bench.Ready(state, timeBase))
        return;
    state.SetLabel(text);
    const double blockSeconds = BlockSeconds(timeBase);
    // The first blocks pay the window's first paints and the tone's start.
    if (!WaitForBlocks(clock, 3, blockSeconds)) {
        state.SkipWithError("the first blocks did not come");
        return;
    }
    state.counters["first_block_ms"] = static_cast<double>(clock.arrivals.front() - activated) * 1e-6;

    double rate = 0.0;
    for (auto _ : state) {
        clock.Clear();
        if (!WaitForBlocks(clock, blocks + 1, blockSeconds)) {
            state.SkipWithError("the blocks stopped coming");
            break;
        }
        const auto& t = clock.arrivals;
        const double seconds = static_cast<double>(t.back() - t.front()) * 1e-9;
        rate = static_cast<double>(t.size() - 1) / seconds;
        state.SetIterationTime(seconds);
    }
    bench.page->StopOrun();
    const auto& t = clock.arrivals;
    qint64 longest = 0;
    for (std::size_t i = 1; i < t.size(); ++i)
        longest = std::max(longest, t[i] - t[i - 1]);
    const double limit = 1.0 / blockSeconds;
    state.counters["time_base"] = timeBase;
    state.counters["block_ms"] = blockSeconds * 1000.0;
    state.counters["blocks_per_s"] = rate;
    state.counters["limit_per_s"] = limit;
    state.counters["percent_of_limit"] = 100.0 * rate / limit;
    state.counters["longest_ms"] = static_cast<double>(longest) * 1e-6;
    state.counters["paint_ms"] = MeanMsAfterArrival(t, clock.paints);
    state.counters["rearm_ms"] = MeanMsAfterArrival(t, clock.rearms);
    state.counters["busy_ms"] = MeanMsToWaitAfterRearm(clock);
    state.counters["paints_per_block"] =
        t.size() > 1 ? static_cast<double>(clock.paints.size()) / static_cast<double>(t.size() - 1) : 0.0;
}
BENCHMARK(BM_ScopeContinuousRate)
    ->Args({0, 200})
    ->Args({1, 100})
    ->Args({2, 40})
    ->Args({3, 25})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ScopeBlock(benchmark::State& state)
{
    const char* text = TimeBaseTexts.at(static_cast<std::size_t>(state.range(0)));
    const std::int16_t timeBase = TimeBaseIndex(text);
    Bench bench(true);
    if (!bench.Ready(state, timeBase))
        return;
    state.SetLabel(text);
    // Let the run come to rest, then hand it over one block at a time.
    bench.page->StopOrun();
    for (int i = 0; i < 100 && CaptureOpen(); ++i)
        Drain();
    BlockClock clock(CallbackWindow(), bench.display.get(), bench.page.get());
    bench.page->StartOrun();

    double seconds = 0.0;
    double repaintSeconds = 0.0;
    for (auto _ : state) {
        // Message 1026: the next capture; the card fills the block at once.
        QCoreApplication::sendPostedEvents(bench.page.get(), 0);
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendPostedEvents(CallbackWindow(), 0);
        const qint64 handled = timer.nsecsElapsed();
        // The repaint ScopeBlock asked for.
        QCoreApplication::sendPostedEvents(bench.display.get(), QEvent::UpdateRequest);
        const qint64 done = timer.nsecsElapsed();
        state.SetIterationTime(static_cast<double>(done) * 1e-9);
        seconds += static_cast<double>(done) * 1e-9;
        repaintSeconds += static_cast<double>(done - handled) * 1e-9;
    }
    bench.page->StopOrun();
    const double blockSeconds = BlockSeconds(timeBase);
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["time_base"] = timeBase;
    state.counters["block_ms"] = blockSeconds * 1000.0;
    state.counters["percent_of_block"] = 100.0 * seconds / iterations / blockSeconds;
    state.counters["repaint_us"] = 1e6 * repaintSeconds / iterations;
    state.counters["blocks_per_iteration"] = static_cast<double>(clock.arrivals.size()) / iterations;
    state.counters["paints_per_block"] = static_cast<double>(clock.paints.size()) / iterations;
}
BENCHMARK(BM_ScopeBlock)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
