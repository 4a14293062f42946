#pragma once
// Distortion and noise of a tone in a captured block: the fundamental's
// frequency and level, THD (harmonics 2 ... 9), THD+N and SNR. Double
// precision with its own 7-term Blackman-Harris window, so the reading does
// not depend on the display window. One meter per thread (FFTW plans are
// made on construction; make meters on one thread).
#include <array>
#include <cstddef>
#include <memory>
#include <span>

inline constexpr int FirstHarmonic = 2;
inline constexpr int LastHarmonic = 9;
inline constexpr int HarmonicSlots = LastHarmonic - FirstHarmonic + 1;

// The band THD+N and SNR are read in; the top is lowered to half the rate.
inline constexpr double NoiseBandLowHz = 20.0;
inline constexpr double NoiseBandHighHz = 20000.0;

// A peak is a fundamental only when its band stands this far (power ratio)
// above the noise a band of its width holds; a silent input has none.
inline constexpr double FundamentalMinimumRatio = 100.0;

struct HarmonicReading {
    int Order = 0;          // 2 ... 9
    double FrequencyHz = 0; // Order times the fundamental
    double MeanSquare = 0;  // its power, full scale sine = 0.5
};

struct DistortionReading {
    bool Found = false;             // false: no fundamental, the rest is 0
    double FundamentalHz = 0;
    double FundamentalMeanSquare = 0; // full-scale sine = 0.5
    double HarmonicMeanSquare = 0;  // sum of the harmonics counted
    // In the THD+N band: everything but DC and the fundamental, and the
    // same without the harmonics (their bands count at the noise floor).
    double ThdnMeanSquare = 0;
    double NoiseMeanSquare = 0;
    // The harmonics below half the rate, in order; HarmonicCount of them.
    std::array<HarmonicReading, HarmonicSlots> Harmonics{};
    int HarmonicCount = 0;
    int Blocks = 0; // blocks the reading averages
};

// Level of the fundamental in dBFS (a full-scale sine is 0 dBFS).
double FundamentalLevelDbfs(const DistortionReading& reading);
// The ratios as power ratios to the fundamental; 0 without a fundamental.
double ThdRatio(const DistortionReading& reading);
double ThdnRatio(const DistortionReading& reading);
double NoiseRatio(const DistortionReading& reading); // 1 / SNR
// A power ratio in % of amplitude (100 * sqrt) and in dB (10 * log10;
// -infinity for 0).
double RatioPercent(double powerRatio);
double RatioDb(double powerRatio);

// The 7-term Blackman-Harris window's coefficients (sidelobes below -180 dB).
inline constexpr std::array<double, 7> BlackmanHarris7 = {
    0.27105140069342, -0.43329793923448, 0.21812299954311, -0.06592544638803,
    0.01081174209837, -0.00077658482522, 0.00001388721735};

// Reads blocks of a fixed size. Add one block or several (their power
// spectra are averaged), then Read. No allocation after construction.
class DistortionMeter {
public:
    // points: 64 ... 4194304 samples per block; throws std::invalid_argument
    // outside that, std::bad_alloc when the buffers cannot be had.
    explicit DistortionMeter(int points);
    ~DistortionMeter();
    DistortionMeter(const DistortionMeter&) = delete;
    DistortionMeter& operator=(const DistortionMeter&) = delete;

    int Points() const noexcept { return points_; }
    // Forgets the blocks added.
    void Reset() noexcept;
    // Adds Points() samples, first, first + stride, ... (stride 2 reads one
    // channel of interleaved pairs). Non-finite samples count as 0.
    void AddBlock(const float* first, std::ptrdiff_t stride = 1) noexcept;
    void AddBlock(const double* first, std::ptrdiff_t stride = 1) noexcept;
    // The reading of the blocks added so far at rateHz (> 0).
    DistortionReading Read(double rateHz) const noexcept;

private:
    template <typename Sample>
    void Add(const Sample* first, std::ptrdiff_t stride) noexcept;

    struct Buffers;
    int points_;
    std::unique_ptr<Buffers> buffers_;
};

// One block read at once (allocates a meter).
DistortionReading ReadDistortion(std::span<const float> block, double rateHz);
