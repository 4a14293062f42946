#include "sound/SoundLayer.h"

#include <utility>

SoundLayer& TheSoundLayer()
{
    static SoundLayer layer;
    return layer;
}

namespace {

DeviceEntry& EntryOrScratch(std::array<DeviceEntry, SoundSlots>& table, std::uint16_t slot)
{
    // While nothing is selected (9999) the format is all zeros, which every
    // device refuses; the scratch entry keeps the table itself untouched.
    static DeviceEntry scratch;
    if (slot < table.size())
        return table[slot];
    scratch = DeviceEntry{};
    return scratch;
}

} // namespace

DeviceEntry& SelectedInEntry()
{
    auto& layer = TheSoundLayer();
    return EntryOrScratch(layer.inDevices, layer.inDevice);
}

DeviceEntry& SelectedOutEntry()
{
    auto& layer = TheSoundLayer();
    return EntryOrScratch(layer.outDevices, layer.outDevice);
}

void AddFeatureLine(std::string line)
{
    TheSoundLayer().featureList.push_back(std::move(line));
}
