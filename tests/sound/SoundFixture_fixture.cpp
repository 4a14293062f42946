/*
 * Gives each test a settings directory of its own and a sound layer running on a scripted backend.
 * StartWith installs the backend, starts the layer and then marks the feature list and empties the
 * call log, so a test sees only what it caused itself. TearDown runs before the settings member is
 * destroyed, so the layer still writes to the private directory when it ends.
 */
#include "SoundFixture.h"

#include "platform/wave/DeviceRegistry.h"
#include "sound/Capture.h"
#include "sound/FeatureList.h"
#include "sound/Mixer.h"
#include "sound/Playback.h"
#include "sound/SoundState.h"
#include "sound/SoundSystem.h"

#include "tests/platform/WaveTestSupport.h"

#include <QCoreApplication>

PrivateSettingsDir::PrivateSettingsDir()
{
    previous = SetProgramDir(dir.path().toStdString());
}

PrivateSettingsDir::~PrivateSettingsDir()
{
    // Runs before the member dir is destroyed, so the program directory no longer names the
    // temporary one when that is removed.
    SetProgramDir(previous);
}

std::string PrivateSettingsDir::Dir() const
{
    return dir.path().toStdString() + "/";
}

std::string PrivateSettingsDir::File() const
{
    return Dir() + "kalvox1.cfg";
}

void FaultSoundTest::StartWith(const std::function<void(FaultBackend&)>& configure, bool start,
                               bool viaRegistry)
{
    auto fault = std::make_unique<FaultBackend>();
    backend = fault.get();
    // Runs before the services are installed, so the feature list is built from the changed
    // devices.
    if (configure)
        configure(*backend);
    if (viaRegistry) {
        auto registry = std::make_unique<DeviceRegistry>();
        registry->addBackend(std::move(fault));
        SetWaveServices(std::move(registry));
    } else {
        SetWaveServices(std::move(fault));
    }
    SetInputSource(AuxLine);
    BuildFeatureList();
    SelectInDevice(0);
    SelectOutDevice(0);
    if (start) {
        ASSERT_EQ(InitSoundSystem(), 0);
    }
    featureLinesAtStart = FeatureList().size();
    backend->calls.clear();
}

void FaultSoundTest::TearDown()
{
    // Null when StartWith was never called; then there is no layer to end.
    if (backend == nullptr)
        return;
    // Leave the layer closed for the next test of this program.
    backend->faults.clear();
    DoneSoundSystem();
    QCoreApplication::processEvents();
    SetWaveServices(nullptr);
    backend = nullptr;
}

std::vector<std::string> FaultSoundTest::NewFeatureLines() const
{
    const auto& list = FeatureList();
    // Needs a list that has only grown since StartWith; a shorter one would put the start beyond
    // the end.
    return {list.begin() + static_cast<std::ptrdiff_t>(featureLinesAtStart), list.end()};
}

bool FaultSoundTest::RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    return RunEventsUntil(done, timeoutMs);
}
