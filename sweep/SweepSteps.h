#pragma once
// The sweep's step plan: the frequency of each step, the duration and block
// length of one step at the device rates, and the capture tag that carries a
// step's index and frequency. Pure functions; any thread.
#include <cstdint>

// Logarithmic step frequency in Hz: round(exp(ln from + index * ln(to / from)
// / steps)), halves to even; 333 when steps or fromHz is 0.
std::int32_t StepFrequency(std::int32_t fromHz, std::int32_t toHz, std::int32_t steps,
                           std::int32_t index);
// Linear step frequency: round(from + (to - from) / steps * index), halves
// to even; fromHz when steps is 0.
std::int32_t LinearStepFrequency(std::int32_t fromHz, std::int32_t toHz, std::int32_t steps,
                                 std::int32_t index);
// The one the sweep uses for its settings.
std::int32_t SweepStepFrequency(bool linear, std::int32_t fromHz, std::int32_t toHz,
                                std::int32_t steps, std::int32_t index);

struct StepTiming {
    std::int32_t durationMs = 0;  // tone and capture of one step
    std::int32_t blockFrames = 0; // frames captured
};
// One step fits one 65520-byte raw buffer at the wider of the two sample
// widths and one buffer of 8-byte pairs: 185 ms / 8158 frames at 44100 Hz,
// 170 ms / 8160 at 48000, 1023 ms / 8184 at 8000. A rate of 0 gives 0 / 0.
StepTiming SweepStepTiming(std::uint32_t outRateHz, std::uint16_t inBits, std::uint16_t outBits);

// (index << 16) + frequency, and back: index in the high 16 bits, the
// frequency in the low 16.
std::int32_t SweepUserTag(std::int32_t index, std::int32_t frequencyHz);
std::int32_t TagIndex(std::int32_t userTag);
std::int32_t TagFrequency(std::int32_t userTag);

// The most intervals a sweep may have (8180): the sweep sets the diagram up
// with Steps + 1 as its last index, and the diagram holds 8182 points.
std::int32_t MaxSweepSteps();
