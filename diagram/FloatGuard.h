#pragma once
// Checked arithmetic for the guarded blocks of layout, drawing and readout:
// a division by zero, an invalid operation or an overflow throws FloatFault,
// which the block turns into its failure result. Never thrown out of the
// diagram's public functions.
#include <cmath>
#include <cstdint>
#include <limits>

struct FloatFault {};

inline double Checked(double v)
{
    if (!std::isfinite(v))
        throw FloatFault{};
    return v;
}

inline double CheckedDiv(double a, double b)
{
    if (b == 0.0)
        throw FloatFault{};
    return Checked(a / b);
}

inline double CheckedLn(double x)
{
    if (!(x > 0.0))
        throw FloatFault{};
    return Checked(std::log(x));
}

inline double CheckedExp(double x)
{
    return Checked(std::exp(Checked(x)));
}

// Stored into a single: out of its range is an overflow.
inline float CheckedSingle(double v)
{
    Checked(v);
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        throw FloatFault{};
    return static_cast<float>(v);
}

// To the nearest integer, halves away from zero; outside 32 bits is a fault.
inline std::int32_t CheckedRound(double v)
{
    Checked(v);
    const double r = std::round(v);
    if (r < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        throw FloatFault{};
    return static_cast<std::int32_t>(r);
}

// Integer division truncating toward zero; by zero is a fault.
inline std::int64_t CheckedIntDiv(std::int64_t a, std::int64_t b)
{
    if (b == 0)
        throw FloatFault{};
    return a / b;
}
