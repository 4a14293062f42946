#pragma once
// What "E&xportieren..." writes of a log sweep while the diagram shows it:
// the response as csv or frd and the harmonics as csv, the same text as
// kalvox-cli logsweep writes (one row every 1/48 octave, with the gate and
// smoothing shown), and the linear impulse response as a mono WAV file of
// 32-bit floats from 10 ms before time zero. GUI thread.
#include "app/Export.h"

#include <QByteArray>
#include <string>
#include <vector>

class LogSweepPage;

QByteArray LogSweepResponseCsv(const LogSweepPage& sweep);
QByteArray LogSweepResponseFrd(const LogSweepPage& sweep, const FrdHeader& header);
QByteArray LogSweepHarmonicsCsv(const LogSweepPage& sweep);
// The WAV file's bytes; empty when libsndfile could not make them.
QByteArray LogSweepImpulseWave(const LogSweepPage& sweep);

// The frd's "*" lines: program and date, title, devices, the sweep, gate
// and smoothing.
std::vector<std::string> LogSweepFrdComments(const LogSweepPage& sweep, const FrdHeader& header);

// samples as a mono WAV file of 32-bit floats at rateHz, made in memory by
// libsndfile; empty on a failure.
QByteArray FloatWaveBytes(const std::vector<float>& samples, int rateHz);
