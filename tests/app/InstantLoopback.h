#pragma once
// The built-in loopback card with its instant clock as the program's sound
// services for as long as this lives; the services before it come back
// afterwards. Whole-program tests run on it: blocks arrive as fast as the
// program asks for them, with the same samples as in real time.
#include "platform/loopback/LoopbackCard.h"
#include "platform/wave/WaveServices.h"

#include <memory>

class InstantLoopback final {
public:
    InstantLoopback()
    {
        auto card = std::make_unique<LoopbackCard>();
        card->setInstantClock(true);
        previous = SetWaveServices(std::move(card));
    }
    ~InstantLoopback() { SetWaveServices(std::move(previous)); }
    InstantLoopback(const InstantLoopback&) = delete;
    InstantLoopback& operator=(const InstantLoopback&) = delete;

private:
    std::unique_ptr<WaveServices> previous;
};
