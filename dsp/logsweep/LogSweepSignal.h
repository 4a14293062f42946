#pragma once
// The synchronized exponential sweep (the swept sine whose rate makes every
// harmonic's response arrive a fixed time ahead of the linear one with a
// known phase): its design from the settings, its samples, and the whole
// signal as played, silences and repeats included. Pure functions, any
// thread.
//
// The played signal is LeadFrames of silence, then Repeats times the sweep
// followed by its tail of silence, then LeadFrames of silence again:
// - the lead (200 ms) lets the devices settle before the sweep and gives
//   the quiet stretch the signal check compares against; the same silence
//   at the end keeps the last response whole for a latency up to the lead
//   (a recording as long as the signal);
// - the tail (an eighth of the sweep) is where the response to the sweep's
//   last, highest frequencies decays; a sweep's low frequencies have
//   decayed long before it ends, so a room's high-frequency decay or a
//   loudspeaker's delay of some tens of ms fits even the shortest sweep;
//   sweep plus tail is one period, the length of the transforms (9 * 2^k,
//   a fast FFTW size).
// The sweep runs from half an octave below `from` (lower still where the
// synchronisation rounds it) to 1/24 octave above `to`: its half-Hann
// fade-in (the first 1/6 octave) and fade-out (the last 1/24 octave) lie
// outside the band that is measured, so the band is excited at the full
// level. A sweep too short for one whole cycle half an octave below `from`
// starts where it makes one (still below `from`, its fade-in ending there).
#include <cstdint>
#include <string>
#include <vector>

inline constexpr double LogSweepLeadSeconds = 0.2;
inline constexpr std::int64_t LogSweepShortestFrames = std::int64_t{1} << 14;
inline constexpr std::int64_t LogSweepLongestFrames = std::int64_t{1} << 20;
// The highest harmonic separated.
inline constexpr int LogSweepLastHarmonic = 5;

struct LogSweepSettings {
    double fromHz = 20.0;          // lower end of the band measured
    double toHz = 20000.0;         // upper end, at most 0.95 of half the rate
    std::int64_t frames = 1 << 16; // the sweep's length, a power of two 2^14 ... 2^20
    double levelDbfs = -10.0;      // peak of the samples played, -100 ... 0
    int repeats = 1;               // 1, 2, 4 or 8, averaged before deconvolution
};

struct LogSweepDesign {
    LogSweepSettings settings;
    double rateHz = 0;
    double amplitude = 0;       // peak, full scale 1
    double startHz = 0;         // the sweep's first instantaneous frequency
    double fadeInEndHz = 0;     // where its fade-in ends, at most `from`
    double endHz = 0;           // its last
    double cycles = 0;          // startHz * rateSeconds, a whole number
    double rateSeconds = 0;     // the sweep's time constant: f(t) = startHz * exp(t / rateSeconds)
    std::int64_t fadeInFrames = 0;
    std::int64_t fadeOutFrames = 0;
    std::int64_t sweepFrames = 0;  // settings.frames
    std::int64_t tailFrames = 0;   // silence after each sweep
    std::int64_t periodFrames = 0; // sweep + tail: the transforms' length
    std::int64_t leadFrames = 0;   // silence before the first sweep and after the last
    std::int64_t totalFrames = 0;  // the whole signal as played
};

// What is wrong with the settings at rateHz, in one line ("--to ..." style
// left to the caller: the text names the field as "from", "to", "length",
// "level" or "repeats"); empty when they can be measured.
std::string LogSweepProblem(const LogSweepSettings& settings, double rateHz);

// The design; throws std::invalid_argument with LogSweepProblem's text.
LogSweepDesign DesignLogSweep(const LogSweepSettings& settings, double rateHz);

// The lowest `from` a sweep of frames at rateHz can measure from (the
// synchronisation needs one whole cycle of its start frequency's phase).
double LowestLogSweepFromHz(double toHz, std::int64_t frames, double rateHz);

// The sweep alone: sweepFrames samples, amplitude and fades included.
std::vector<double> LogSweepSamples(const LogSweepDesign& design);

// The whole signal as played (one channel; both outputs play it): lead,
// repeats of sweep and tail, lead.
std::vector<double> LogSweepPlayed(const LogSweepDesign& design);

// How far ahead of the linear response harmonic order (>= 1) arrives, in
// frames (fractional): rateSeconds * ln(order) * rate.
double HarmonicAdvanceFrames(const LogSweepDesign& design, int order);
