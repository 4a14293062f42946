#pragma once
// Narrow second-order band-pass for the sweep's phase measurement: analog
// prototype through the bilinear transform, centre and band edge prewarped,
// so the filter has gain 1 and phase 0 exactly at the centre frequency.
// Single-threaded: the filter rate is module state.
#include <cstdint>

#include "dsp/SampleBlocks.h"

// One second-order section: y = B0 x + B1 x1 + B2 x2 + F1 y1 + F2 y2
// (x1, x2 the previous inputs, y1, y2 the previous outputs).
struct BiquadCoefs {
    double B0;
    double B1;
    double B2;
    double F1;
    double F2;
};

// Sets the sample rate (Hz) the next designs are made for: 32 bits, since
// the input rates go up to 96000 Hz.
void SetFilterRate(std::uint32_t Rate);

// Designs a band-pass centred on Freq (Hz) with quality Q (the sweep uses
// 40) for the rate of the last SetFilterRate, and returns true.
//
// Only 0 < Freq < rate / 2 with a design that comes out stable makes a
// band-pass. Anything else (Freq at or above half the rate, where the
// prewarp passes through the tangent's pole; Freq <= 0; no rate set; Q <= 0
// or not finite) fills Coefs with the pass-through {1, 0, 0, 0, 0} and
// returns false: a later FilterStereo then leaves the block as it was
// instead of running away, and a phase measured on it is that of the
// unfiltered signals.
bool DesignBandPass(std::int16_t Freq, double Q, BiquadCoefs& Coefs);

// Filters Pairs consecutive pairs from Data in place, each channel through
// its own state starting from rest, so no call depends on an earlier one.
// Outputs above +1.0 are stored (and fed back) as +1.0; negative outputs are
// not limited. Pairs <= 0 does nothing.
void FilterStereo(const BiquadCoefs& Coefs, std::int32_t Pairs, SamplePair* Data);
