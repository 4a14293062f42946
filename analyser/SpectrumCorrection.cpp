/*
 * Turns the input correction curve into a table of dB values by bin, which Update rebuilds on a
 * change and Corrected subtracts from a level.
 */
#include "analyser/SpectrumCorrection.h"

#include "analyser/SpectrumLevels.h"

void SpectrumCorrection::Update(const Corrections& corrections, std::int32_t sampleRateHz,
                                std::int32_t fftPoints)
{
    if (corrections.Revision() == revision && sampleRateHz == rateHz && fftPoints == points)
        return;
    revision = corrections.Revision();
    rateHz = sampleRateHz;
    points = fftPoints;
    right = corrections.Applies(CorrectionSide::Input);
    // The right channel gets the correction whenever it applies, the left one only when the
    // settings say both.
    left = right && corrections.Settings.InChannels == CorrectionChannels::Both;
    binDb.assign(static_cast<std::size_t>(right && fftPoints > 1 ? fftPoints / 2 : 0), 0.0f);
    const CorrectionCurve& curve = corrections.Curve(CorrectionSide::Input);
    for (std::size_t i = 0; i < binDb.size(); ++i)
        binDb[i] = static_cast<float>(
            CorrectionLevelAt(curve, BinFrequency(static_cast<int>(i), sampleRateHz, fftPoints)));
}

float SpectrumCorrection::Corrected(float levelDb, int bin) const
{
    // The exact comparison works because MagnitudeToLevel returns this very constant. Bins beyond
    // the table, or an empty table, leave the level unchanged.
    if (levelDb == FloorLevelDb || bin < 0 || static_cast<std::size_t>(bin) >= binDb.size())
        return levelDb;
    return levelDb - binDb[static_cast<std::size_t>(bin)];
}
