#pragma once
// The float samples of a sound file, as spectrum and distortion read them:
// full scale is +-1.0, and a sample beyond it is measured as it is, with
// one warning for the file; a NaN, an infinity or a magnitude the
// computations cannot carry refuses the file. Any thread.
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

// Beyond this many times full scale (+600 dB) a sample is no level a
// recording can hold, and its squares would leave the range of a double.
inline constexpr double LargestFloatSample = 1e30;

class FloatSampleCheck {
public:
    explicit FloatSampleCheck(std::string file) : file_(std::move(file)) {}

    // Throws Refusal naming the file and the frame for a sample that is not
    // finite or beyond LargestFloatSample; counts it when beyond full scale.
    void Check(double sample, std::int64_t frame);
    // The one warning line (for err, with the command's name) when any
    // sample lay beyond full scale; nothing otherwise.
    void Warn(const char* command, std::ostream& err) const;

    std::int64_t BeyondFullScale() const { return beyond_; }

private:
    std::string file_;
    std::int64_t beyond_ = 0;
    double largest_ = 0.0;
};
