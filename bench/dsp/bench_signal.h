#pragma once
// The block every spectrum benchmark transforms: seeded noise plus a tone,
// so both transforms see the same numbers.
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

inline std::vector<float> BenchSignal(int points)
{
    std::mt19937 generator(1234);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    std::vector<float> x(static_cast<std::size_t>(points));
    for (int n = 0; n < points; ++n)
        x[static_cast<std::size_t>(n)] =
            0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 37.3 * n / points)) + noise(generator);
    return x;
}
