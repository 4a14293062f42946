#include "platform/wave/DeviceRegistry.h"

#include "platform/alsa/AlsaBackend.h"
#include "platform/loopback/LoopbackCard.h"

namespace {

// The system's default ALSA device, added only when it really opens.
void AddDefaultAlsaDevice(DeviceRegistry& registry)
{
    auto backend = std::make_unique<AlsaBackend>(AlsaDeviceSet::Default);
    if (backend->waveInGetNumDevs() + backend->waveOutGetNumDevs() + backend->auxGetNumDevs() > 0)
        registry.addBackend(std::move(backend));
}

// Every ALSA sound card after the loopback card.
void AddAlsaCards(DeviceRegistry& registry)
{
    auto backend = std::make_unique<AlsaBackend>(AlsaDeviceSet::Cards);
    if (backend->waveInGetNumDevs() + backend->waveOutGetNumDevs() > 0)
        registry.addBackend(std::move(backend));
}

} // namespace

std::unique_ptr<DeviceRegistry> MakeSystemRegistry()
{
    auto registry = std::make_unique<DeviceRegistry>();
    AddDefaultAlsaDevice(*registry);
    // Always there, so the program works on a machine without sound hardware.
    registry->addBackend(std::make_unique<LoopbackCard>());
    AddAlsaCards(*registry);
    return registry;
}
