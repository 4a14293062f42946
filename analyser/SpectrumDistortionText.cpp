/*
 * Formats a channel's distortion reading as one line of text. The real line and the sample used
 * for its width go through the same BandLine, so a change to the layout reaches both.
 */
#include "analyser/SpectrumDistortionText.h"

#include <cmath>
#include <cstdio>

namespace {

QString BandLine(const char* name, double fundamentalHz, double levelDbfs, const char* volts, const char* thdText,
                 double thdnPercent, double thdnDb, double snrDb)
{
    char text[200];
    std::snprintf(text, sizeof text, "%s: %.2f Hz  %.2f dBFS%s  THD %s  THD+N %.4g %% (%.1f dB)  SNR %.1f dB", name,
                  fundamentalHz, levelDbfs, volts, thdText, thdnPercent, thdnDb, snrDb);
    return QString::fromLatin1(text);
}

} // namespace

QString DistortionLineText(int channel, const DistortionReading& r, const float* millivoltsAtFullScale)
{
    const char* name = channel == 0 ? "links" : "rechts";
    if (!r.Found)
        return QString::fromLatin1(name) + QStringLiteral(": kein Grundton");
    const double thd = ThdRatio(r);
    const double thdn = ThdnRatio(r);
    char thdText[48];
    // A ratio of 0 has no level in dB, so words stand in for the numbers.
    if (thd > 0)
        std::snprintf(thdText, sizeof thdText, "%.4g %% (%.1f dB)", RatioPercent(thd), RatioDb(thd));
    else
        std::snprintf(thdText, sizeof thdText, "unter dem Rauschen");
    char volts[32] = "";
    // -20 dBFS with 1000 mV at full scale gives 1000 * 10^(-1) = 100.0 mV; the # keeps the
    // trailing zero.
    if (millivoltsAtFullScale != nullptr && *millivoltsAtFullScale > 0)
        std::snprintf(volts, sizeof volts, " (%#.4g mV)",
                      *millivoltsAtFullScale * std::pow(10.0, FundamentalLevelDbfs(r) / 20.0));
    // Noise at -60 dB relative to the signal reads as an SNR of 60 dB, hence the sign.
    return BandLine(name, r.FundamentalHz, FundamentalLevelDbfs(r), volts, thdText, RatioPercent(thdn),
                    RatioDb(thdn), -RatioDb(NoiseRatio(r)));
}

QString WidestDistortionLine(bool withVolts)
{
    // The longest name, numbers and volts.
    return BandLine("rechts", 22050.0, -100.0, withVolts ? " (1.235e+04 mV)" : "", "1.234e-05 % (-157.2 dB)",
                    1.234e-05, -157.2, -157.2);
}
