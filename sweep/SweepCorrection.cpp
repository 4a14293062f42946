/*
 * Takes the correction curves out of a measured sweep point and turns stereo levels into gains
 * relative to the played tone. V1 is the right level, or right over left in reference mode; V2 is
 * the left level, or the phase in reference mode. SweepCorrected repeats the mode conditions of
 * CorrectSweepValues, so the two must change together.
 */
#include "sweep/SweepCorrection.h"

#include "sweep/SweepRun.h"

SweepValues CorrectSweepValues(const SweepValues& measured, const Corrections& corrections,
                               bool leftReference, bool phaseOn, float frequencyHz)
{
    SweepValues values = measured;
    const bool input = corrections.Applies(CorrectionSide::Input);
    const bool bothInputs = corrections.Settings.InChannels == CorrectionChannels::Both;
    const CorrectionCurve& in = corrections.Curve(CorrectionSide::Input);
    if (leftReference) {
        if (input && !bothInputs) {
            values.V1 = static_cast<float>(values.V1 - CorrectionLevelAt(in, frequencyHz));
            if (phaseOn && in.hasPhase)
                values.V2 = static_cast<float>(values.V2 - CorrectionPhaseAt(in, frequencyHz));
        }
        return values;
    }
    // With an input correction of 1.5 dB for both inputs, levels of -10 and -12 become -11.5 and
    // -13.5.
    if (input) {
        const double level = CorrectionLevelAt(in, frequencyHz);
        values.V1 = static_cast<float>(values.V1 - level);
        if (bothInputs)
            values.V2 = static_cast<float>(values.V2 - level);
    }
    if (corrections.Applies(CorrectionSide::Output))
        values.V1 = static_cast<float>(
            values.V1 - CorrectionLevelAt(corrections.Curve(CorrectionSide::Output), frequencyHz));
    return values;
}

bool SweepCorrected(const Corrections& corrections, bool leftReference)
{
    if (leftReference)
        return corrections.Applies(CorrectionSide::Input) &&
               corrections.Settings.InChannels == CorrectionChannels::Right;
    return corrections.AnyApplies();
}

SweepValues RelativeToTone(const SweepValues& levels, double digitalLevelDb)
{
    const float toneDb = SweepToneLevel(digitalLevelDb);
    // With toneDb at -6, a level of -9 gives -9 - (-6) = -3 dB.
    return {levels.V1 - toneDb, levels.V2 - toneDb};
}
