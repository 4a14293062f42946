/*
 * Puts settings that fall outside their tables or ranges back to defaults, in place and group by
 * group.
 */
#include "analyser/AnalyserSettings.h"

#include "analyser/SpectrumAveraging.h"
#include "analyser/SpectrumLevels.h"
#include "dsp/Spectrum.h"

void KeepAnalyserSettingsInRange(AnalyserSettings& settings)
{
    if (settings.WindowType < 0 || settings.WindowType >= WindowTypeCount)
        settings.WindowType = 2;
    // 1000 is no table size, so it becomes item 1 and comes back as 1024.
    settings.FFTPoints = ItemFFTPoints(FFTPointsItem(settings.FFTPoints));
    // Negated so that a NaN limit is caught too.
    if (!(settings.SpecYMax > settings.SpecYMin)) {
        settings.SpecYMax = 0.0f;
        settings.SpecYMin = -110.0f;
    }
    if (settings.SpecXMax <= settings.SpecXMin) {
        settings.SpecXMax = 22000;
        settings.SpecXMin = 10;
    }
    if (settings.Average < 0 || settings.Average >= AverageModeCount)
        settings.Average = AverageOff;
    if (settings.View != 0 && settings.View != 1)
        settings.View = 0;
    if (settings.TransferCurve2 != 0 && settings.TransferCurve2 != 1)
        settings.TransferCurve2 = 0;
}
