// 1/N octave smoothing over FFT bins: the mean of the bins within half a
// 1/N octave either side, NaN bins kept and left out.
#include "dsp/logsweep/OctaveSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(OctaveSmoothing, Fractions_AreTheSixOffered_AndNone)
{
    for (const int n : {0, 1, 3, 6, 12, 24, 48})
        EXPECT_TRUE(OctaveFractionAllowed(n)) << n;
    for (const int n : {-1, 2, 4, 5, 96})
        EXPECT_FALSE(OctaveFractionAllowed(n)) << n;
}

double MeanOf(int low, int high, int without)
{
    double sum = 0;
    int count = 0;
    for (int k = low; k <= high; ++k) {
        if (k != without) {
            sum += k;
            ++count;
        }
    }
    return sum / count;
}

TEST(OctaveSmoothing, Smooth_IsTheMeanOverTheBand_WithNaNBinsLeftOut)
{
    // Bins 1 Hz apart, each holding its frequency.
    std::vector<double> v(201);
    for (std::size_t k = 0; k < v.size(); ++k)
        v[k] = static_cast<double>(k);
    v[150] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> octave = SmoothOctave(v, 1.0, 1);
    // 100 Hz: 70.7 ... 141.4 Hz.
    EXPECT_DOUBLE_EQ(octave[100], MeanOf(71, 141, -1));
    EXPECT_TRUE(std::isnan(octave[150]));
    // 149 Hz: 105.4 ... 210.7 Hz, the bins ending at 200, 150 left out.
    EXPECT_NEAR(octave[149], MeanOf(106, 200, 150), 1e-9);
    EXPECT_DOUBLE_EQ(octave[0], 0.0);
    // A third: 100 Hz reaches 89.1 ... 112.2 Hz.
    EXPECT_NEAR(SmoothOctave(v, 1.0, 3)[100], MeanOf(90, 112, -1), 1e-9);
    // A band narrower than a bin is the bin itself; none is the input.
    EXPECT_DOUBLE_EQ(SmoothOctave(v, 1.0, 48)[10], 10.0);
    EXPECT_DOUBLE_EQ(SmoothOctave(v, 1.0, 0)[100], 100.0);
}

} // namespace
