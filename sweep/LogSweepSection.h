#pragma once
// Section "GLEITSINUS" of the settings file: the log sweep's settings.
// A missing key reads as its default, and so does a value outside what the
// dialog offers (a length, repeat count or smoothing not in its table, a
// gate span out of range, a word it does not know). GUI thread.
#include "sweep/LogSweepParams.h"

class ProfileDocument;

inline constexpr const char* LogSweepSectionName = "GLEITSINUS";

LogSweepParams ReadLogSweepSection(const ProfileDocument& file);
// Every key of the section into file (saved by the caller).
void WriteLogSweepSection(ProfileDocument& file, const LogSweepParams& params);
