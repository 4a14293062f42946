/*
 * Checks that the window table and the imaginary buffer are absent until first needed and then
 * keep one address, whatever sizes and window types follow.
 */
#include "dsp/Spectrum.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Its own program: the tables are process state and must start absent.
TEST(SpectrumTables, AllocatedOnFirstUseAndKept_AcrossSizesAndBlocks)
{
    EXPECT_EQ(WindowTable(), nullptr);
    EXPECT_EQ(ImagBuffer(), nullptr);

    std::vector<float> x(8192, 0.5f);
    EXPECT_EQ(ComputeSpectrum(x.data(), 512), SpectrumBadSize) << "no window built yet";
    EXPECT_EQ(x[0], 0.5f);

    BuildWindow(2, 512);
    const float* window = WindowTable();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(ComputeSpectrum(x.data(), 512), SpectrumOk);
    const float* imag = ImagBuffer();
    ASSERT_NE(imag, nullptr);

    // The sizes rise to 8192 and then drop back to 512, so both growing and shrinking would have
    // to leave the buffers in place.
    for (const int points : {1024, 2048, 4096, 8192, 512}) {
        for (const int type : {0, 5, 8}) {
            BuildWindow(type, points);
            std::fill(x.begin(), x.end(), 0.5f);
            ASSERT_EQ(ComputeSpectrum(x.data(), points), SpectrumOk);
            EXPECT_EQ(WindowTable(), window);
            EXPECT_EQ(ImagBuffer(), imag);
        }
    }
}

} // namespace
