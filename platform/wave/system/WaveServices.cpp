#include "platform/wave/WaveServices.h"

#include "platform/wave/DeviceRegistry.h"

namespace {

std::unique_ptr<WaveServices>& Installed()
{
    static std::unique_ptr<WaveServices> services;
    return services;
}

} // namespace

WaveServices& Wave()
{
    auto& services = Installed();
    // Built on first use, so the program opens no device before it asks.
    if (!services)
        services = MakeSystemRegistry();
    return *services;
}

std::unique_ptr<WaveServices> SetWaveServices(std::unique_ptr<WaveServices> services)
{
    auto previous = std::move(Installed());
    Installed() = std::move(services);
    return previous;
}
