/*
 * Turns the log sweep page's current result into the bytes of an export file. The csv and frd
 * functions draw on one row builder, so they describe the same points, and without a result they
 * work on no rows. The impulse response goes through libsndfile, which sees a growing byte array
 * as its file by way of a set of callbacks; a missing result or a failure gives an empty array.
 */
#include "app/LogSweepExport.h"

#include "sweep/LogSweepFiles.h"
#include "sweep/LogSweepPage.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::vector<LogSweepRow> Rows(const LogSweepPage& sweep)
{
    const LogSweepDesign* design = sweep.Design();
    if (!sweep.HasResult() || design == nullptr)
        return {};
    // The last argument is the number of rows per octave: 20 to 20000 Hz spans nearly ten octaves
    // and so gives roughly 480 rows.
    return ResponseRows(sweep.Response(), design->settings.fromHz, design->settings.toHz, 48);
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// libsndfile writes into a growing byte array.
struct MemoryFile {
    QByteArray bytes;
    // Where the next read or write starts. A seek may put it past the end: Read then gives 0
    // bytes, and Write grows the array.
    sf_count_t at = 0;
};

sf_count_t Length(void* user)
{
    return static_cast<MemoryFile*>(user)->bytes.size();
}

sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
    // A target before the start is held at 0, so the position is never negative.
    file->at = std::max<sf_count_t>(0, base + offset);
    return file->at;
}

sf_count_t Read(void* destination, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t available = std::max<sf_count_t>(0, file->bytes.size() - file->at);
    const sf_count_t taken = std::min(count, available);
    std::memcpy(destination, file->bytes.constData() + file->at, static_cast<std::size_t>(taken));
    file->at += taken;
    return taken;
}

// Overwrites in place and grows the array only for what reaches past its end: 80 bytes written at
// position 40 of 100 make it 120 long. Going back to fill in the header therefore does not
// lengthen the file.
sf_count_t Write(const void* source, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    if (file->at + count > file->bytes.size())
        file->bytes.resize(static_cast<qsizetype>(file->at + count));
    std::memcpy(file->bytes.data() + file->at, source, static_cast<std::size_t>(count));
    file->at += count;
    return count;
}

sf_count_t Tell(void* user)
{
    return static_cast<MemoryFile*>(user)->at;
}

} // namespace

QByteArray FloatWaveBytes(const std::vector<float>& samples, int rateHz)
{
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    MemoryFile file;
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // The callbacks get the address of file as their user pointer, so file has to stay in place
    // until sf_close has run.
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (sound == nullptr)
        return {};
    const auto frames = static_cast<sf_count_t>(samples.size());
    const bool written = sf_writef_float(sound, samples.data(), frames) == frames;
    // sf_close stands first so that it runs even when the samples were not all written. It frees
    // the handle and completes the header, so the bytes are whole only after it.
    if (sf_close(sound) != 0 || !written)
        return {};
    return file.bytes;
}

QByteArray LogSweepResponseCsv(const LogSweepPage& sweep)
{
    return QByteArray::fromStdString(ResponseCsvText(Rows(sweep)));
}

QByteArray LogSweepHarmonicsCsv(const LogSweepPage& sweep)
{
    return QByteArray::fromStdString(HarmonicsCsvText(Rows(sweep)));
}

QByteArray LogSweepResponseFrd(const LogSweepPage& sweep, const FrdHeader& header)
{
    return QByteArray::fromStdString(ResponseFrdText(Rows(sweep), LogSweepFrdComments(sweep, header)));
}

QByteArray LogSweepImpulseWave(const LogSweepPage& sweep)
{
    const LogSweepResult* result = sweep.Result();
    const LogSweepDesign* design = sweep.Design();
    if (result == nullptr || design == nullptr)
        return {};
    return FloatWaveBytes(ImpulseFileSamples(result->measurement), static_cast<int>(design->rateHz));
}

std::vector<std::string> LogSweepFrdComments(const LogSweepPage& sweep, const FrdHeader& header)
{
    std::vector<std::string> lines;
    lines.push_back("KALVOX1 Gleitsinus " + header.date.toString(Qt::ISODate).toStdString());
    lines.push_back(header.title.toStdString());
    lines.push_back("Eingang: " + header.inDevice.toStdString() + ", Ausgang: " + header.outDevice.toStdString());
    const LogSweepDesign* design = sweep.Design();
    // Without a design there are no sweep settings to report, and the list ends after the program,
    // title and device lines.
    if (design == nullptr)
        return lines;
    const LogSweepSettings& s = design->settings;
    const LogSweepParams& params = sweep.Settings();
    lines.push_back("rate: " + Number(design->rateHz) + " Hz");
    lines.push_back("sweep: " + std::to_string(design->sweepFrames) + " frames, " + Number(s.fromHz) + " ... " +
                    Number(s.toHz) + " Hz, level " + Number(s.levelDbfs) + " dBFS, " + std::to_string(s.repeats) +
                    (s.repeats == 1 ? " repeat, " : " repeats, ") +
                    (sweep.Result() != nullptr && sweep.Result()->measurement.reference ? "reference: left input"
                                                                                         : "no reference"));
    lines.push_back(params.GateOn ? "gate: " + Number(params.GateBeforeMs) + " ms before, " +
                                        Number(params.GateAfterMs) + " ms after time zero"
                                  : std::string("gate: none"));
    // 0 means no smoothing and gets no line; 3 gives "smoothing: 1/3 octave".
    if (params.Smoothing != 0)
        lines.push_back("smoothing: 1/" + std::to_string(params.Smoothing) + " octave");
    return lines;
}
