#pragma once
// The sound system on one backend behind a device registry, started as the
// program starts it (16 bits both ways) with a settings folder of its own;
// the devices stopped and everything put back when it goes. Declare it
// before the windows and pages that use it, so it goes after them.
#include "platform/Profile.h"
#include "platform/loopback/LoopbackCard.h"
#include "platform/wave/DeviceRegistry.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"
#include "tests/analyser/SoundStart.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>

class BenchSoundSystem final {
public:
    explicit BenchSoundSystem(std::unique_ptr<WaveServices> backend)
    {
        previousDir = SetProgramDir(settingsDir.path().toStdString() + "/");
        auto registry = std::make_unique<DeviceRegistry>();
        registry->addBackend(std::move(backend));
        previous = SetWaveServices(std::move(registry));
        started = StartSoundLayerAsAtProgramStart() == 0;
        SetDeviceBits(16, 16);
    }
    ~BenchSoundSystem()
    {
        StopSoundDevices();
        Drain();
        SetWaveServices(std::move(previous));
        SetProgramDir(previousDir);
    }
    BenchSoundSystem(const BenchSoundSystem&) = delete;
    BenchSoundSystem& operator=(const BenchSoundSystem&) = delete;

    static std::unique_ptr<WaveServices> Loopback(bool instantClock)
    {
        auto card = std::make_unique<LoopbackCard>();
        card->setInstantClock(instantClock);
        return card;
    }

    // Hands the event loop what is posted, a few rounds.
    static void Drain(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents();
    }

    bool Started() const { return started; }

private:
    QTemporaryDir settingsDir;
    std::string previousDir;
    std::unique_ptr<WaveServices> previous;
    bool started = false;
};
