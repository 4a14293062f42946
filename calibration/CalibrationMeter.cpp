/*
 * Sums one captured block into a level and words it for the calibration meter.
 */
#include "calibration/CalibrationMeter.h"

#include <cmath>

double MeterLevel(const SamplePair* pairs, std::int32_t sampleCount)
{
    double sum = 0.0;
    const std::int32_t frames = sampleCount / 2;
    for (std::int32_t i = 0; i < frames; ++i)
        sum += std::fabs(pairs[i].Right) + std::fabs(pairs[i].Left);
    return sum / 50.0;
}

QString MeterText(double level, std::int32_t overloads)
{
    // A single clipped sample is enough to hide the level.
    if (overloads != 0)
        return QStringLiteral("over ") + QString::number(overloads);
    return QString::asprintf("%4.1f%%", level);
}
