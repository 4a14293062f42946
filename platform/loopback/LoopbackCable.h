#pragma once
// The cable from the loopback card's line output back to its line input:
// left output -> left input directly; right output -> first-order RC
// low-pass -> right input; the input hears the output about LatencySeconds
// late, a whole number of its own frames.
// On the way in the CD input adds its 440 Hz tone, the Mic input silence,
// every sample white noise at -100 dBFS RMS, and each sample is quantised
// to the input's width and clipped at its full-scale codes. GUI thread.
#include "platform/loopback/LoopbackMixer.h"
#include "platform/wave/WaveServices.h"

#include <cstdint>

class OutputTrack;

constexpr double LatencySeconds = 0.005;
constexpr std::int64_t CdHz = 440;
constexpr double CdAmplitude = 0.25118864315095801; // -12 dBFS
constexpr double NoiseRms = 1e-5;                   // -100 dBFS
constexpr std::uint64_t DefaultSeed = 0x4B616C766F78ull;

// splitmix64: small, fast and the same on every platform, so runs repeat.
class NoiseSource {
public:
    explicit NoiseSource(std::uint64_t seed) : state_(seed) {}
    // Uniform white noise with RMS NoiseRms.
    double next();

private:
    std::uint64_t state_;
};

// Writes x (full scale +-1) as one sample of the given width, clipping at
// the width's full-scale codes.
unsigned char* PutSample(unsigned char* p, double x, unsigned bits);

// The latency in frames at rateHz, of latencySeconds.
std::int64_t LatencyFrames(std::uint32_t rateHz, double latencySeconds = LatencySeconds);

class LoopbackCable {
public:
    // Restarts the noise generator.
    void setNoiseSeed(std::uint64_t seed);
    // How much later the input hears the output, in seconds (at least 0);
    // LatencySeconds at the start.
    void setLatency(double seconds);
    double latencySeconds() const { return latencySeconds_; }
    // Records frames in format from startFrame (on the input rate's grid)
    // on into out.
    void record(OutputTrack& track, const LoopbackMixer::Gains& gains, const PCMWAVEFORMAT& format,
                std::int64_t startFrame, std::uint32_t frames, unsigned char* out);

private:
    NoiseSource noise_{DefaultSeed};
    double latencySeconds_ = LatencySeconds;
};
