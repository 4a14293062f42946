/*
 * Turns blocks of sample pairs into level, phase and coherence curves. AddBlock checks the block,
 * restarts on a new size or window, feeds the estimator and lets Read copy its double results into
 * the float curves, which Restart has sized beforehand.
 */
#include "analyser/TransferRun.h"

#include "analyser/SpectrumAveraging.h"

#include <cstddef>

namespace {

// "exp." weighs a new block as the spectrum view's exponential mean does.
constexpr int ExponentialDepth = 16;
// 1/16 is exact in binary floating point, so comparing for equality is sound here.
static_assert(ExponentialWeight == 1.0 / ExponentialDepth);

} // namespace

int TransferDepth(int averageMode)
{
    if (averageMode == AverageExponential)
        return ExponentialDepth;
    // Keeps the table index below within 1 to AverageModeCount - 1.
    if (averageMode <= AverageOff || averageMode >= AverageModeCount)
        return 0;
    return AverageDepths[static_cast<std::size_t>(averageMode)];
}

TransferWindow TransferWindowFor(int windowType)
{
    return windowType == 0 ? TransferWindow::Rectangular : TransferWindow::Hann;
}

void TransferRun::Restart(const AnalyserSettings& settings)
{
    const TransferWindow window = TransferWindowFor(settings.WindowType);
    if (!estimator || estimator->Points() != settings.FFTPoints || estimator->Window() != window)
        estimator.emplace(settings.FFTPoints, window, TransferDepth(settings.Average));
    else
        estimator->Restart();
    // Needed for the reused estimator, whose depth may still be that of an earlier Average.
    estimator->SetDepth(TransferDepth(settings.Average));
    const auto bins = static_cast<std::size_t>(settings.FFTPoints / 2);
    points.assign(static_cast<std::size_t>(estimator->Bins()), TransferPoint{});
    levels.assign(bins, static_cast<float>(TransferFloorDb));
    phases.assign(bins, 0.0f);
    coherences.assign(bins, 0.0f);
}

bool TransferRun::AddBlock(std::span<const SamplePair> pairs, const AnalyserSettings& settings)
{
    const std::int32_t points = settings.FFTPoints;
    // Tested before any state is touched, so a refused block leaves average and curves alone.
    if (points < TransferMinPoints || points > TransferMaxPoints || pairs.size() < static_cast<std::size_t>(points))
        return false;
    if (!estimator || estimator->Points() != points || estimator->Window() != TransferWindowFor(settings.WindowType))
        Restart(settings);
    estimator->SetDepth(TransferDepth(settings.Average));
    estimator->AddBlock(pairs.first(static_cast<std::size_t>(points)));
    Read(settings.SampleRate);
    return true;
}

void TransferRun::Read(double rateHz)
{
    estimator->Read(points, rateHz);
    // Runs over the curves' FFTPoints / 2 bins, not the estimator's own count.
    for (std::size_t k = 0; k < levels.size(); ++k) {
        levels[k] = static_cast<float>(points[k].LevelDb);
        phases[k] = static_cast<float>(points[k].PhaseDeg);
        coherences[k] = static_cast<float>(points[k].Coherence);
    }
}
