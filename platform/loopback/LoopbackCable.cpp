/*
 * Computes a recording sample by sample: the output track is read one latency back, scaled by the
 * mixer's gains, joined by the CD tone and noise, and quantised by PutSample. The noise state
 * carries on from one record to the next, so a seed repeats a recording only with the same
 * sequence of calls and formats.
 */
#include "platform/loopback/LoopbackCable.h"

#include "platform/loopback/OutputTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

double NoiseSource::next()
{
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits fill a double's mantissa exactly, so the result never rounds up to 1.
    const double unit = static_cast<double>(z >> 11) * 0x1.0p-53; // [0, 1)
    // Uniform noise between -a and a has an RMS of a / sqrt(3), hence the factor sqrt(3).
    return (2.0 * unit - 1.0) * (NoiseRms * std::numbers::sqrt3);
}

unsigned char* PutSample(unsigned char* p, double x, unsigned bits)
{
    switch (bits) {
    case 8: {
        // Silence becomes code 128; full scale, 1.0, would be 256 and is clipped to 255.
        const double code = std::floor(x * 128.0 + 0.5) + 128.0;
        *p = static_cast<unsigned char>(std::clamp(code, 0.0, 255.0));
        return p + 1;
    }
    case 16: {
        // Adding 0.5 before floor rounds to the nearest code; 1.0 gives 32768, which the clamp
        // brings to 32767 before the cast.
        const double code = std::floor(x * 32768.0 + 0.5);
        const auto v = static_cast<std::int16_t>(std::clamp(code, -32768.0, 32767.0));
        std::memcpy(p, &v, sizeof v);
        return p + 2;
    }
    default: {
        const double code = std::floor(x * 2147483647.0 + 0.5);
        const auto v = static_cast<std::int32_t>(std::clamp(code, -2147483648.0, 2147483647.0));
        std::memcpy(p, &v, sizeof v);
        return p + 4;
    }
    }
}

std::int64_t LatencyFrames(std::uint32_t rateHz, double latencySeconds)
{
    // Example: 0.005 s is 240 frames at 48000 Hz, and at 44100 Hz 220.5 rounds to 221.
    return std::llround(latencySeconds * rateHz);
}

void LoopbackCable::setNoiseSeed(std::uint64_t seed)
{
    noise_ = NoiseSource(seed);
}

void LoopbackCable::setLatency(double seconds)
{
    latencySeconds_ = std::max(seconds, 0.0);
}

void LoopbackCable::record(OutputTrack& track, const LoopbackMixer::Gains& gains, const PCMWAVEFORMAT& f,
                           std::int64_t startFrame, std::uint32_t frames, unsigned char* out)
{
    const std::uint32_t rate = f.nSamplesPerSec;
    const std::int64_t latency = LatencyFrames(rate, latencySeconds_);
    const double cdL = gains.cdL * CdAmplitude;
    const double cdR = gains.cdR * CdAmplitude;
    const bool cd = cdL != 0.0 || cdR != 0.0;
    unsigned char* p8 = out;
    for (std::uint32_t k = 0; k < frames; ++k) {
        const std::int64_t frame = startFrame + k;
        // The track is asked at the input's rate, so the output may have been played at another.
        const OutputTrack::Sample o = track.at(frame - latency, rate);
        double left = gains.lineL * o.left;
        double right = gains.lineR * o.right;
        if (cd) {
            // The tone's phase from whole cycles, exact however long the card runs.
            const double cycle = static_cast<double>((CdHz * frame) % rate) / rate;
            const double s = std::sin(2.0 * std::numbers::pi * cycle);
            left += cdL * s;
            right += cdR * s;
        }
        if (f.nChannels == 2) {
            p8 = PutSample(p8, left + noise_.next(), f.wBitsPerSample);
            p8 = PutSample(p8, right + noise_.next(), f.wBitsPerSample);
        } else {
            // The noise is added after averaging, with one draw per frame, so a mono recording has
            // the same noise level as each stereo channel.
            p8 = PutSample(p8, 0.5 * (left + right) + noise_.next(), f.wBitsPerSample);
        }
    }
}
