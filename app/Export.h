#pragma once
// "E&xportieren...": the diagram's curves or the oscilloscope's traces as
// text, or the picture shown, written to a file chosen by its type.
#include "diagram/DiagramModel.h"
#include "diagram/ReferenceTraces.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

enum class ExportFormat { Unknown, Csv, Frd, HarmonicsCsv, ImpulseWav, Png, Svg };

// One file type "E&xportieren..." offers: its suffix (lower case) and its
// name in the save dialog's filter list. A new type is a row here, its
// enumerator above and its case in PageOutput::ExportTo.
struct ExportFormatEntry {
    ExportFormat format;
    const char* suffix;
    const char* filterName;
};

// In the order the save dialog lists them. A suffix may hold a point
// ("klirr.csv"): the longest that ends the name wins.
inline constexpr std::array ExportFormats = {
    ExportFormatEntry{ExportFormat::Csv, "csv", "Kurven"},
    ExportFormatEntry{ExportFormat::Frd, "frd", "Frequenzgang"},
    ExportFormatEntry{ExportFormat::HarmonicsCsv, "klirr.csv", "Klirrfaktor (Gleitsinus)"},
    ExportFormatEntry{ExportFormat::ImpulseWav, "wav", "Impulsantwort (Gleitsinus)"},
    ExportFormatEntry{ExportFormat::Png, "png", "Bild"},
    ExportFormatEntry{ExportFormat::Svg, "svg", "Vektorbild"},
};

// By the file name's suffix, case ignored; the longest that fits.
ExportFormat ExportFormatOf(const QString& fileName);
// The save dialog's filters, "Kurven (*.csv);;Frequenzgang (*.frd);;...".
QString ExportFilters();
// The suffixes for a message, "csv, frd, klirr.csv, wav, png oder svg".
QString ExportSuffixList();

// Column names of the curves where the diagram names what they hold (a
// sweep's "thd_db", "thdn_db"); empty: the generic name.
struct CsvColumns {
    QByteArray curve1;
    QByteArray curve2;
    QByteArray peak2;
};

// A reference curve as a column after the diagram's: its value at each
// line's frequency (see ReferenceValueAt).
struct CsvReference {
    QByteArray name;
    const std::vector<float>* frequencies = nullptr;
    const std::vector<float>* values = nullptr;
};
// The kept references' curves, oldest first: "ref1" (and "ref1_2" for its
// second curve), "ref2", ...
std::vector<CsvReference> CsvReferencesOf(const ReferenceStore& store);

// The curves shown as "frequency_hz,curve1,curve2", only the shown curves'
// columns, then "peak1,peak2" for the peak-hold curves given (nullptr: not
// shown), then the references' columns; one line per stored point, gap
// markers (frequency 0) left out. Corrected curves are named
// "curve1_korr", "curve2_korr". A name in columns replaces the generic one
// (and its mark).
QByteArray DiagramCsv(const CurveData& curves, bool show1, bool show2, bool corrected = false,
                      const std::vector<float>* peak1 = nullptr, const std::vector<float>* peak2 = nullptr,
                      const CsvColumns& columns = {}, const std::vector<CsvReference>& references = {});

// The traces as "time_s,trace1_div,trace2_div", points 0 ... lastIndex.
QByteArray ScopeCsv(const std::vector<float>& times, const std::vector<float>& trace1,
                    const std::vector<float>& trace2, std::int16_t lastIndex);

struct FrdHeader {
    QDateTime date;
    QString title;
    QString inDevice;
    QString outDevice;
    std::uint32_t rateHz = 0;
};

// A correction file, written as the correction writer writes one: "*"
// comment lines (control characters blanked), then "frequency magnitude
// phase" per point, each number the shortest text that reads back as the
// diagram's; the phase is curve 2 when it holds a phase, else 0. A
// frequency the rounded sweep steps repeat is written once, with its first
// step's values.
QByteArray DiagramFrd(const CurveData& curves, bool curve2IsPhase, const FrdHeader& header);

// Writes through a temporary file beside fileName, renamed only when all
// was written: a failure leaves no partial file. On failure error names the
// reason.
bool SaveExportData(const QString& fileName, const QByteArray& data, QString& error);
bool SaveExportImage(const QString& fileName, const QImage& picture, QString& error);
// The picture as vectors: paint draws it onto an SVG device of size pixels
// at 96 dpi, so that its texts measure as on the screen.
bool SaveExportSvg(const QString& fileName, QSize size, const QString& title,
                   const std::function<void(QPaintDevice&)>& paint, QString& error);
