#pragma once
// What the span tests read back from kalvox-cli record: the WAV file's
// channels, the latency line, a least-squares sine fit over any stretch,
// and the offset at which a played signal turns up in a recording.
// Header-only: each test program that wants it includes it.
#include <sndfile.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

struct RecordedChannels {
    int rateHz = 0;
    std::vector<double> left;
    std::vector<double> right;
};

inline RecordedChannels ReadRecording(const std::filesystem::path& path)
{
    RecordedChannels r;
    SF_INFO info{};
    SNDFILE* handle = sf_open(path.c_str(), SFM_READ, &info);
    if (handle == nullptr || info.channels != 2) {
        if (handle != nullptr)
            sf_close(handle);
        return r;
    }
    std::vector<double> frames(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_double(handle, frames.data(), info.frames);
    sf_close(handle);
    r.rateHz = info.samplerate;
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        r.left.push_back(frames[i]);
        r.right.push_back(frames[i + 1]);
    }
    return r;
}

// The frames of "latency: N frames (...)" on stderr, if the line is there.
inline std::optional<long> LatencyFramesIn(const std::string& err)
{
    const std::string key = "latency: ";
    const std::size_t at = err.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    return std::stol(err.substr(at + key.size()));
}

struct StretchFit {
    double amplitude = 0;
    double phaseRad = 0; // of sin(w n + phase), n counted from 0 of the whole recording
    double rmsResidual = 0;
    double levelDb() const { return 20 * std::log10(amplitude); }
    double residualDb() const { return 20 * std::log10(rmsResidual); }
};

// A sine of frequencyHz plus an offset fitted to x[first, first + count).
inline StretchFit FitStretch(const std::vector<double>& x, std::size_t first, std::size_t count, double frequencyHz,
                             double rateHz)
{
    const double w = 2 * std::numbers::pi * frequencyHz / rateHz;
    std::array<std::array<double, 3>, 3> m{};
    std::array<double, 3> v{};
    for (std::size_t n = first; n < first + count; ++n) {
        const std::array<double, 3> b{std::sin(w * static_cast<double>(n)), std::cos(w * static_cast<double>(n)), 1.0};
        for (int r = 0; r < 3; ++r) {
            v[r] += b[r] * x[n];
            for (int c = 0; c < 3; ++c)
                m[r][c] += b[r] * b[c];
        }
    }
    auto det = [](const std::array<std::array<double, 3>, 3>& a) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    std::array<double, 3> k{};
    for (int c = 0; c < 3; ++c) {
        auto mc = m;
        for (int r = 0; r < 3; ++r)
            mc[r][c] = v[r];
        k[c] = det(mc) / det(m);
    }
    StretchFit fit;
    fit.amplitude = std::hypot(k[0], k[1]);
    fit.phaseRad = std::atan2(k[1], k[0]);
    double sum = 0;
    for (std::size_t n = first; n < first + count; ++n) {
        const double model =
            k[0] * std::sin(w * static_cast<double>(n)) + k[1] * std::cos(w * static_cast<double>(n)) + k[2];
        sum += (x[n] - model) * (x[n] - model);
    }
    fit.rmsResidual = std::sqrt(sum / static_cast<double>(count));
    return fit;
}

// The lag (-maxLag ... maxLag) at which played best matches recorded
// (recorded frame n + lag holds played frame n), by normalised
// cross-correlation over the played signal's length.
inline long BestLag(const std::vector<double>& played, const std::vector<double>& recorded, long maxLag)
{
    long best = 0;
    double bestScore = -1;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double dot = 0;
        double energy = 0;
        for (std::size_t n = 0; n < played.size(); ++n) {
            const long at = static_cast<long>(n) + lag;
            if (at < 0 || at >= static_cast<long>(recorded.size()))
                continue;
            const double y = recorded[static_cast<std::size_t>(at)];
            dot += played[n] * y;
            energy += y * y;
        }
        const double score = energy > 0 ? dot / std::sqrt(energy) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}
