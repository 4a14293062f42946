#pragma once
// Which instrument drew the diagram's curves, and for the analyser how its
// points came about (the bins of a transform under a window), so a marker
// can read a peak between them. Plain record; any thread.
#include "dsp/Spectrum.h"

enum class CurveInstrument { None, Analyser, Sweep, LogSweep, File };

struct CurveOrigin {
    CurveInstrument instrument = CurveInstrument::None;
    // Analyser only: point i is bin i of a transform of fftPoints under
    // window windowType (0 ... 8), its level ln(magnitude) x
    // levelUnitsPerNeper + an offset.
    int windowType = 0;
    int fftPoints = 0;
    double levelUnitsPerNeper = 20.0 / 2.302585092994045684; // dB: 20 / ln 10
    bool operator==(const CurveOrigin&) const = default;
};

// The points are bins a peak can be interpolated between.
inline bool HasSpectrumBins(const CurveOrigin& origin)
{
    return origin.instrument == CurveInstrument::Analyser && origin.fftPoints >= 4 && origin.windowType >= 0 &&
           origin.windowType < WindowTypeCount && origin.levelUnitsPerNeper > 0.0;
}
