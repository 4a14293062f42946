// One capture of 4096 stereo frames on the loopback card with its instant
// clock: StartCapture -> MM_WIM_DATA through the event loop -> GetSampleBlock.
// The card's own cost (filling the block) is part of it, as on real
// hardware the driver's would be; a tone plays meanwhile.
#include "platform/wave/DeviceRegistry.h"
#include "platform/loopback/LoopbackCard.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_LoopbackCaptureBlock(benchmark::State& state)
{
    const auto frames = static_cast<std::int32_t>(state.range(0));
    QTemporaryDir settings;
    const std::string previousDir = SetProgramDir(settings.path().toStdString());
    auto card = std::make_unique<LoopbackCard>();
    card->setInstantClock(true);
    auto registry = std::make_unique<DeviceRegistry>();
    registry->addBackend(std::move(card));
    auto previous = SetWaveServices(std::move(registry));
    BuildFeatureList();
    SelectInDevice(0);
    SelectOutDevice(0);
    if (InitSoundSystem() != 0) {
        state.SkipWithError("sound system did not start");
        return;
    }
    SetDeviceBits(16, 16);
    ToneSettings tone;
    tone.ToneFrequency = 1000;
    StartTone(1000, -1, 44100, tone);

    bool arrived = false;
    std::int32_t samples = 0;
    const BlockHandler handler = [&] {
        std::int32_t overloads = 0;
        std::int32_t tag = 0;
        benchmark::DoNotOptimize(GetSampleBlock(samples, overloads, tag));
        arrived = true;
    };
    for (auto _ : state) {
        arrived = false;
        if (StartCapture(frames, 44100, 0, handler) != 0) {
            state.SkipWithError("capture did not start");
            break;
        }
        while (!arrived)
            QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["samples"] = samples;

    DoneSoundSystem();
    SetWaveServices(std::move(previous));
    SetProgramDir(previousDir);
}
BENCHMARK(BM_LoopbackCaptureBlock)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace
