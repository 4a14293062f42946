#pragma once
// The analyser page the way the program runs it, on one sound backend: the
// sound system started as at program start, a shown 566 x 371 diagram and
// the page, activated for a size at 44100 Hz with a 1 kHz tone playing.
#include "bench/BenchSoundSystem.h"
#include "analyser/AnalyserPage.h"
#include "diagram/Diagramm.h"
#include "sound/Playback.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

// Records when the events it watches on `watched` arrive: the sound layer's
// data messages (one per block) or the diagram's paints.
class EventClock final : public QObject {
public:
    EventClock(QObject* watched, QEvent::Type type) : watched(watched), type(type)
    {
        arrivalsNs.reserve(1 << 16);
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

class AnalyserBench {
public:
    explicit AnalyserBench(std::unique_ptr<WaveServices> backend) : sound(std::move(backend))
    {
        diagram = std::make_unique<TDiagramm>();
        diagram->resize(TDiagramm::InitialWidth, TDiagramm::InitialHeight);
        diagram->show();
        diagram->FormActivate();
        // Let the window be exposed, so repaints really paint.
        BenchSoundSystem::Drain();
        page = std::make_unique<AnalyserPage>(settings, *diagram);
    }

    ~AnalyserBench()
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
        settings.SampleRate = 44100;
        settings.FFTPoints = points;
        settings.Average = readouts ? 2 : 0;
        settings.PeakHold = readouts;
        settings.ThdShow = readouts;
        page->AnalyserPageActivate();
        ToneSettings tone;
        tone.ToneFrequency = 1000;
        StartTone(1000, -1, 44100, tone);
        return true;
    }

    // START in continuous mode, blocks arriving until `enough` says so or
    // timeoutNs pass; then STOP and the last capture run out. The rate is
    // taken between the first and the last block, so the start of the run
    // does not count. Returns the blocks per second.
    template <typename Enough>
    double RunContinuously(EventClock& blocks, Enough enough, qint64 timeoutNs)
    {
        blocks.arrivalsNs.clear();
        page->StartButtonClick();
        const qint64 started = blocks.ElapsedNs();
        while (!enough(blocks) && blocks.ElapsedNs() - started < timeoutNs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        page->StopButtonClick();
        BenchSoundSystem::Drain();
        const auto& t = blocks.arrivalsNs;
        if (t.size() < 2)
            return 0.0;
        return static_cast<double>(t.size() - 1) / (static_cast<double>(t.back() - t.front()) * 1e-9);
    }

    BenchSoundSystem sound;
    bool readouts = false; // averaging 16, peak hold and the distortion readout on
    AnalyserSettings settings;
    std::unique_ptr<TDiagramm> diagram;
    std::unique_ptr<AnalyserPage> page;
};
