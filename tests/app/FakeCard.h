#pragma once
// A sound card for the shell's tests: any number of named wave-in, wave-out
// and aux devices; every wave call succeeds without sound, volumes are kept.
// Installed as the program's wave services for the life of the object.
#include "platform/wave/WaveServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FakeAux {
    std::string name;
    std::uint16_t technology;
    Volume volume = 0xFFFFFFFFu;
};

struct FakeCardState {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::vector<FakeAux> aux;
    std::vector<Volume> outVolumes;
    std::function<void()> onVolumeSet;
};

class FakeCard final {
public:
    FakeCard(std::vector<std::string> inputs, std::vector<std::string> outputs,
             std::vector<FakeAux> aux = {});
    ~FakeCard();
    FakeCard(const FakeCard&) = delete;
    FakeCard& operator=(const FakeCard&) = delete;

    // Left-channel volume of the aux device with this technology code.
    std::uint16_t AuxVolume(std::uint16_t technology) const;
    // The wave-out volumes, then the aux volumes.
    std::vector<Volume> Volumes() const;
    // Runs after every volume set from now on (empty: none).
    void OnVolumeSet(std::function<void()> hook);

private:
    std::shared_ptr<FakeCardState> state;
    std::unique_ptr<WaveServices> previous;
};
