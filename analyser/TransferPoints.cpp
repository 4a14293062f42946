/*
 * Fills a diagram with the transfer result and switches its legend, scales and dotted bins between
 * transfer and spectrum display. SetTransferPoints sets neither legend nor second scale, so
 * ShowTransferDisplay has to be called with the same curve choice as the settings hold, or phases
 * would be drawn against the range 0 to 1.
 */
#include "analyser/TransferPoints.h"

#include "analyser/SpectrumLevels.h"
#include "diagram/Diagramm.h"

#include <algorithm>

void ShowTransferDisplay(TDiagramm& diagram, int curve2)
{
    diagram.SetCurveDisplay(true, true, true, true);
    if (curve2 == 1) {
        diagram.SetYRange2(0.0F, 1.0F);
        diagram.SetLegend({{QStringLiteral("Pegel"), "level_db"},
                           {QStringLiteral("Kohärenz"), "coherence"},
                           {},
                           Curve2Unit::Ratio});
    } else {
        diagram.SetYRange2(-180.0F, 180.0F);
        diagram.SetLegend({{QStringLiteral("Pegel"), "level_db"},
                           {QStringLiteral("Phase"), "phase_deg"},
                           {},
                           Curve2Unit::Degrees});
    }
    diagram.ShowPeaks = {};
    diagram.ShowWeak = true;
}

void ShowSpectrumDisplay(TDiagramm& diagram)
{
    diagram.ShowWeak = false;
    diagram.SetLegend({});
    diagram.SetCurveDisplay(true, true, true, false);
}

bool SetTransferPoints(TDiagramm& diagram, const TransferRun& run, const AnalyserSettings& settings)
{
    const int bins = run.Bins();
    diagram.WeakPoints.assign(static_cast<std::size_t>(std::max(bins, 0)), 0);
    const bool coherence = settings.TransferCurve2 == 1;
    for (int i = 0; i < bins; ++i) {
        const auto bin = static_cast<std::size_t>(i);
        const float values[2] = {run.Levels()[bin], coherence ? run.Coherences()[bin] : run.Phases()[bin]};
        if (diagram.SetPoint(values, BinFrequency(i, settings.SampleRate, settings.FFTPoints), 2, i) != 0)
            return false;
        // Coherence decides the dots even while curve 2 shows the phase: 0.85 gives 1, exactly 0.9
        // gives 0. A SetPoint fault returns before this, leaving the remaining flags at the 0
        // assigned above.
        diagram.WeakPoints[bin] = run.Coherences()[bin] < TransferCoherenceThreshold ? 1 : 0;
    }
    // Ratios of spectra, not bins of one: a marker reads its point as it is.
    diagram.Origin = {CurveInstrument::File};
    return true;
}
