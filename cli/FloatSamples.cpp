/*
 * Screens samples one at a time for values the later arithmetic cannot carry, and tallies those
 * beyond full scale so that one line after the last sample can report them.
 */
#include "cli/FloatSamples.h"

#include <cmath>

#include "cli/CommandLine.h"

void FloatSampleCheck::Check(double sample, std::int64_t frame)
{
    const double magnitude = std::fabs(sample);
    // Written as a negated <= so that a NaN, for which the comparison is false, lands here as
    // well.
    if (!(magnitude <= LargestFloatSample)) {
        const char* what = std::isfinite(sample) ? "a sample beyond 1e30 times full scale"
                                                 : "a sample that is not a finite number";
        throw Refusal{"'" + file_ + "' holds " + what + " (frame " + std::to_string(frame) + ")"};
    }
    if (magnitude > 1.0) {
        ++beyond_;
        if (magnitude > largest_)
            largest_ = magnitude;
    }
}

void FloatSampleCheck::Warn(const char* command, std::ostream& err) const
{
    if (beyond_ == 0)
        return;
    err << OneLine(std::string("kalvox-cli ") + command + ": warning: '" + file_ + "' has " +
                   std::to_string(beyond_) + " samples beyond full scale (up to " + FixedText(largest_, 3) +
                   "); measured as they are")
        << '\n';
}
