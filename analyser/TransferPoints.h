#pragma once
// The transfer view ("Übertragung") in the diagram: the level of the right
// input against the left as curve 1 on the level scale, curve 2 on a scale
// of its own: the phase in degrees (-180 ... 180) or the coherence
// (0 ... 1); the bins whose coherence is below TransferCoherenceThreshold
// are drawn dotted, curve 1 and 2 alike. GUI thread.
#include "analyser/AnalyserSettings.h"
#include "analyser/TransferRun.h"

class TDiagramm;

// Below it a bin's estimate is too uncertain to be drawn as solid: at 0.9
// the level's random error over 16 averages is about 0.2 dB.
inline constexpr float TransferCoherenceThreshold = 0.9f;

// The curves' display, curve 2's range and the legend for curve2 (0 phase,
// 1 coherence).
void ShowTransferDisplay(TDiagramm& diagram, int curve2);
// The spectra's display again: curve 2 on the level scale, no legend, no
// dotted bins.
void ShowSpectrumDisplay(TDiagramm& diagram);

// The run's bins into the diagram's points (bin i at the spectrum view's
// frequency) and their dotted flags; false on a SetPoint fault.
bool SetTransferPoints(TDiagramm& diagram, const TransferRun& run, const AnalyserSettings& settings);
