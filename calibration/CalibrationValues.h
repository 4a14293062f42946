#pragma once
// The rule for a volt calibration, shared by the dialog and the settings
// file's reader (which kalvox-cli links without the dialog). Header-only.
#include <limits>

// A value the oscilloscope can scale by: a positive rms voltage in mV that
// is finite and non-zero as a single.
inline bool ValidVoltCalibration(double millivolts)
{
    return millivolts > 0.0 && millivolts <= std::numeric_limits<float>::max() &&
           static_cast<float>(millivolts) > 0.0F;
}
