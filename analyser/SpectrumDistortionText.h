#pragma once
// The lines of the diagram's distortion band on the analyser page, one per
// channel, from the run's readings. Pure functions; any thread.
#include "dsp/distortion/DistortionReadout.h"

#include <QString>

// Channel 0 "links", 1 "rechts": "<name>: kein Grundton" without a
// fundamental, else its frequency and level in dBFS, in mV as well when
// millivoltsAtFullScale (rms mV of a full-scale sine) is given and
// positive, THD (or "unter dem Rauschen"), THD+N and SNR.
QString DistortionLineText(int channel, const DistortionReading& reading, const float* millivoltsAtFullScale);
// A line as wide as the widest the above writes, with or without the volts.
QString WidestDistortionLine(bool withVolts);
