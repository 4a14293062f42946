#pragma once
// The envelope of an impulse response: the magnitude of its analytic
// signal (the samples and their Hilbert transform), so that a ringing
// response reads as its decay rather than as its zero crossings. Double
// precision on FFTW; pure, one thread per call.
#include <span>
#include <vector>

// |x + j H{x}| per sample, the transform zero-padded to twice the length
// so the ends do not wrap into each other. Empty for an empty x.
std::vector<double> ImpulseEnvelope(std::span<const double> samples);

// The envelope in dB against its largest value, held to floorDb below it
// (a silent response reads floorDb throughout).
std::vector<double> EnvelopeDb(std::span<const double> envelope, double floorDb);
