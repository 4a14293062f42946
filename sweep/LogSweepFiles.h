#pragma once
// The files of a log-sweep measurement as text and samples, the same for
// the page's export and kalvox-cli logsweep: the response rows as csv or
// frd, the harmonics as csv, the linear impulse response as the samples of
// its WAV file. Any thread.
#include <string>
#include <vector>

#include "dsp/logsweep/LogSweepAnalyser.h"

// "frequency_hz,level_db,phase_deg,group_delay_ms", the frequency with 3
// decimals, level and group delay with 4, phase with 2.
std::string ResponseCsvText(const std::vector<LogSweepRow>& rows);
// comments as '*' lines (control characters blanked), then "frequency level
// phase" per row with the csv's decimals: a correction file.
std::string ResponseFrdText(const std::vector<LogSweepRow>& rows, const std::vector<std::string>& comments);
// "frequency_hz,h2_db,h3_db,h4_db,h5_db,thd_db", 4 decimals, a field empty
// where its harmonic does not fit; a harmonic of nothing reads -200.0000.
std::string HarmonicsCsvText(const std::vector<LogSweepRow>& rows);

// The impulse response file starts this long before time zero.
inline constexpr double ImpulseFileLeadSeconds = 0.010;
// The linear impulse response from ImpulseFileLeadSeconds before time zero
// to its end, for a mono WAV file of 32-bit floats at the rate.
std::vector<float> ImpulseFileSamples(const LogSweepMeasurement& measurement);
