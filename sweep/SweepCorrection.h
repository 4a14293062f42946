#pragma once
// The corrections applied to one sweep point. Pure function; any thread.
#include "correction/Corrections.h"
#include "sweep/SweepLevels.h"

// measured at frequencyHz, corrected:
// - reference mode: the input correction is subtracted from the level (and
//   its phase from the phase when phaseOn and the file has phases) when it
//   applies to the right input only; applied to both inputs it cancels in
//   the ratio. The output correction is not applied: the left input, the
//   reference, already takes the output's response out.
// - stereo mode: the input correction is subtracted from the right input's
//   level and, when it applies to both, from the left's; the output
//   correction is subtracted from the right input's level, the measuring
//   channel.
// Nothing changes when no correction applies.
SweepValues CorrectSweepValues(const SweepValues& measured, const Corrections& corrections,
                               bool leftReference, bool phaseOn, float frequencyHz);

// The corrections change a sweep's points in this mode.
bool SweepCorrected(const Corrections& corrections, bool leftReference);

// Stereo levels as gains: both less the tone's played level
// (SweepToneLevel of digitalLevelDb), so a chain that returns what was
// played reads 0 dB.
SweepValues RelativeToTone(const SweepValues& levels, double digitalLevelDb);
