/*
 * Writes response rows as csv or frd text and cuts the impulse response for its WAV file. The text
 * functions format their numbers through Fixed, which drops the sign of a rounded zero; harmonics
 * and THD pass through Db first, which sets a floor. Nothing here touches a file: the callers get
 * strings and samples.
 */
#include "sweep/LogSweepFiles.h"

#include <cmath>
#include <cstdio>

#include "correction/CorrectionFile.h"

namespace {

// A harmonic of exactly nothing (a synthetic signal) has no decibels.
constexpr double NothingDb = -200.0;

// value with decimals places; a value that rounds to zero without its
// sign ("0.0000", never "-0.0000").
std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    const std::string written = text;
    // "-0.0000" holds nothing but '-', '0' and '.', so its sign goes; "-0.0001" keeps it because
    // of the 1.
    if (written.front() == '-' && written.find_first_not_of("-0.") == std::string::npos)
        return written.substr(1);
    return written;
}

std::string Db(double value)
{
    // Minus infinity becomes -200.0000. A NaN would pass through max unchanged, so the callers
    // test for it first.
    return Fixed(std::max(value, NothingDb), 4);
}

} // namespace

std::string ResponseCsvText(const std::vector<LogSweepRow>& rows)
{
    std::string text = "frequency_hz,level_db,phase_deg,group_delay_ms\n";
    for (const LogSweepRow& row : rows)
        text += Fixed(row.frequencyHz, 3) + ',' + Fixed(row.levelDb, 4) + ',' + Fixed(row.phaseDeg, 2) + ',' +
                Fixed(row.groupDelayMs, 4) + '\n';
    return text;
}

std::string ResponseFrdText(const std::vector<LogSweepRow>& rows, const std::vector<std::string>& comments)
{
    std::string text;
    for (const std::string& comment : comments)
        text += CorrectionCommentLine(comment);
    for (const LogSweepRow& row : rows)
        text += Fixed(row.frequencyHz, 3) + ' ' + Fixed(row.levelDb, 4) + ' ' + Fixed(row.phaseDeg, 2) + '\n';
    return text;
}

std::string HarmonicsCsvText(const std::vector<LogSweepRow>& rows)
{
    std::string text = "frequency_hz,h2_db,h3_db,h4_db,h5_db,thd_db\n";
    for (const LogSweepRow& row : rows) {
        text += Fixed(row.frequencyHz, 3);
        // The comma is written even for an empty field, so the later columns keep their places.
        for (const double h : row.harmonicDb)
            text += ',' + (std::isnan(h) ? std::string() : Db(h));
        text += ',' + (std::isnan(row.thdDb) ? std::string() : Db(row.thdDb)) + '\n';
    }
    return text;
}

std::vector<float> ImpulseFileSamples(const LogSweepMeasurement& m)
{
    // 0.010 s at 48000 Hz are 480 frames, so time zero is sample 480 of the file.
    const std::int64_t lead = std::llround(ImpulseFileLeadSeconds * m.design.rateHz);
    const std::vector<double> impulse = LinearImpulse(m, -lead, lead + m.linearAfter);
    return std::vector<float>(impulse.begin(), impulse.end());
}
