#pragma once
// Periodic white and pink noise for the generator and the transfer
// measurement. One period is built in the frequency domain: every bin from
// the first to the one below half the rate gets the colour's magnitude
// (flat, or 1/f power) and a random phase, the inverse FFT gives the
// samples. A looped period repeats without a seam, and its lines fall on
// the bins of every FFT size that divides the period, so a block of the
// period's length (any NoisePeriodFrames consecutive frames) holds whole
// periods and transforms without leakage; shorter blocks see a stretch of
// stationary noise. The crest factor is brought below NoiseCrestTarget by
// clipping in time and restoring the magnitudes (the phases move, the
// spectrum stays exact). Pure; FFTW plans are made here, so call from one
// thread at a time.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

enum class NoiseColour { White, Pink };

// 2^16 frames: a whole multiple of every analyser FFT size (512 ... 65536),
// lines 0.67 Hz apart at 44.1 kHz (pink's slope holds down to 20 Hz with
// 30 lines in its lowest octave), about 1.5 s before it repeats, and at 32
// bits stereo 512 KiB, allocated once.
inline constexpr int NoisePeriodFrames = 65536;

// The generator's noise level: a setting of levelDb (0 ... -100 as for a
// tone) puts the noise's RMS NoiseHeadroomDb below levelDb re full scale,
// so that at 0 dB its peaks stay inside full scale.
inline constexpr double NoiseHeadroomDb = 13.0;

// Largest peak over RMS of a period: below 10^(13/20) = 4.47, so 0 dB
// never clips. The synthesis aims below NoiseCrestTarget.
inline constexpr double NoiseCrestLimit = 4.4;
inline constexpr double NoiseCrestTarget = 4.0;

// Pink's 1/f power holds from this frequency up; below it the bins keep
// its level there (so a long period does not pour its power into the
// lowest lines, and every bin but DC carries some).
inline constexpr double PinkFlatBelowHz = 10.0;

// The generator's two channels, independent unless they play the same.
inline constexpr std::uint64_t NoiseSeedLeft = 0x6B61'6C76'6F78'4C31ULL;
inline constexpr std::uint64_t NoiseSeedRight = 0x6B61'6C76'6F78'5231ULL;

// One period of periodFrames samples (even, 16 ... 2^22) at rateHz (> 0),
// RMS 1, DC and the half-rate bin 0, crest factor at most NoiseCrestLimit.
// The same arguments give the same samples. Throws std::invalid_argument
// for bad arguments, std::bad_alloc without memory.
std::vector<double> NoisePeriod(NoiseColour colour, double rateHz, std::uint64_t seed,
                                int periodFrames = NoisePeriodFrames);

// The RMS (full scale 1) of noise at the generator's levelDb; 0 for -100
// (off) and below.
double NoiseRms(int levelDb);

// Magnitude of bin k of the colour relative to the others (k from 1 to
// periodFrames / 2 - 1; 0 elsewhere): 1 for white, sqrt(f0 / max(f, f0)) for pink,
// f0 = PinkFlatBelowHz.
double NoiseBinMagnitude(NoiseColour colour, double rateHz, int periodFrames, int bin);

// Largest |sample| over the RMS; 0 for silence or no samples.
double CrestFactor(std::span<const double> samples);

// ToneSettings.Mode of the generator's noise forms ("Rauschen weiß",
// "Rauschen rosa"); the colour of a mode, none for the tones' 0, 1 and any
// other value.
inline constexpr std::int16_t WhiteNoiseMode = 2;
inline constexpr std::int16_t PinkNoiseMode = 3;
std::optional<NoiseColour> NoiseColourOf(std::int16_t mode);

// The generator's two channels of noise at one rate: the left period from
// NoiseSeedLeft, the right from NoiseSeedRight or, when they play the same
// ("gleich"), the left's. Prepare makes them anew only when colour, rate or
// sameness changed, so a restart of the noise costs no synthesis.
class NoiseChannels {
public:
    void Prepare(NoiseColour colour, double rateHz, bool same);
    std::span<const double> Left() const { return left_; }
    std::span<const double> Right() const { return same_ ? left_ : right_; }

private:
    std::optional<NoiseColour> colour_;
    double rateHz_ = 0;
    bool same_ = false;
    std::vector<double> left_;
    std::vector<double> right_;
};

// frames stereo frames, left sample first, in the tone synthesis' sample
// layouts (bytesPerSample 1, 2 or 4): frame i holds the channels' sample i
// (wrapping around the period) times rmsLeft and rmsRight of full scale,
// rounded and clipped as a tone's samples are. dest holds frames * 2 *
// bytesPerSample bytes.
void WriteNoiseFrames(const NoiseChannels& channels, double rmsLeft, double rmsRight, int bytesPerSample,
                      unsigned char* dest, std::int64_t frames);
