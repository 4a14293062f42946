// The program's main window with the analyser running continuously on ALSA's
// default device through a fresh private server per run (PulseAudio, or
// PipeWire with pipewire-pulse), which is then frozen (SIGSTOP). The time
// measured runs from the freeze to the analyser's error box; the counter
// switch_ms is how long the page switch right after the box takes, and
// boxes how many boxes came per run.
#include "app/MainForm.h"

#include "ProgramSession.h"
#include "PulseServer.h"

#include "analyser/AnalyserPage.h"
#include "diagram/Diagramm.h"
#include "platform/alsa/AlsaBackend.h"
#include "platform/alsa/BoundedCall.h"
#include "platform/ui/RadioGroup.h"
#include "platform/wave/DeviceRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

// The result is done() asked once more after the loop, so a condition met just as the limit passes
// still counts as success. The limit is checked only between event rounds: a handler that blocks
// can overrun it.
bool RunEventsUntil(const std::function<bool()>& done, int limitMs = 30000)
{
    // WaitForMoreEvents sleeps until an event arrives. The 5 ms tick supplies one, so done() and
    // the limit are checked even when nothing else happens.
    QTimer ticker;
    ticker.start(5);
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

void BM_FreezeToErrorBox(benchmark::State& state)
{
    const auto kind = static_cast<ServerKind>(state.range(0));
    double switchMs = 0;
    double boxes = 0;
    for (auto _ : state) {
        PulseServer server(kind);
        if (!server.running()) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError(server.reason().c_str());
            break;
        }
        ProgramSession session;
        auto registry = std::make_unique<DeviceRegistry>();
        registry->addBackend(std::make_unique<AlsaBackend>(AlsaDeviceSet::Default));
        auto previous = SetWaveServices(std::move(registry));
        {
            TDiagramm diagram;
            // Declared after the diagram it is attached to, so it is destroyed first.
            TMainForm form;
            if (!form.FormCreate()) {
                state.SkipWithError("the sound system did not start");
                break;
            }
            form.AttachDiagram(diagram);
            form.show();
            QApplication::processEvents();
            AnalyserSettings& run = form.Settings.Analyser;
            form.Analyser->RunningGroup->ClickItem(1); // continuous
            form.Analyser->StartButtonClick();
            const CurveData& curves = diagram.Curves;
            // The size test guards the index. Freezing waits for a positive second X value, so
            // that starting the stream is not part of the measured time.
            if (!RunEventsUntil([&] { return curves.XValues.size() > 1 && curves.XValues[1] > 0.0f; })) {
                state.SkipWithError("no block arrived from the server");
                break;
            }
            const auto frozen = std::chrono::steady_clock::now();
            server.freeze();
            // Both must hold: a box shown while the run is still marked as running does not end
            // the wait.
            RunEventsUntil([&] { return !session.messages.empty() && !run.AnalyserRunning; });
            const auto box = std::chrono::steady_clock::now();
            // Manual time is given in seconds; the page switch below stays outside it.
            state.SetIterationTime(std::chrono::duration<double>(box - frozen).count());
            boxes += static_cast<double>(session.messages.size());

            const auto before = std::chrono::steady_clock::now();
            form.TabbedNotebook1Change(1);
            form.TabbedNotebook1Change(0);
            // Covers both changes, to page 1 and back to page 0.
            switchMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
            form.close();
        }
        SetWaveServices(std::move(previous));
        SoundServer().reset();
    }
    // kAvgIterations divides the sum by the iterations: 40, 50 and 60 ms add up to 150 and are
    // reported as 50.
    state.counters["switch_ms"] = benchmark::Counter(switchMs, benchmark::Counter::kAvgIterations);
    state.counters["boxes"] = benchmark::Counter(boxes, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_FreezeToErrorBox)
    ->ArgName("pipewire")
    ->Arg(static_cast<int>(ServerKind::PulseAudio))
    ->Arg(static_cast<int>(ServerKind::PipeWire))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
