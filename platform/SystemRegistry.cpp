#include "platform/DeviceRegistry.h"

#include "platform/LoopbackCard.h"

namespace {

// The system's default ALSA device, added only when it really opens.
void AddDefaultAlsaDevice(DeviceRegistry& /*registry*/)
{
    // Filled in by the ALSA backend.
}

// Every ALSA sound card after the loopback card.
void AddAlsaCards(DeviceRegistry& /*registry*/)
{
    // Filled in by the ALSA backend.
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
