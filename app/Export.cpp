/*
 * Turns curves and oscilloscope traces into CSV or FRD text and writes text, images or SVG
 * drawings to disk. One table of formats serves the choice by file name, the dialog filters and
 * the suffix list. The text builders return a byte array and touch no file. The save functions
 * share one helper that writes through QSaveFile, so the target is replaced only by a successful
 * commit, and the reason for a failure comes back in the caller's string.
 */
#include "app/Export.h"

#include "correction/CorrectionFile.h"

#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QSvgGenerator>
#include <algorithm>
#include <charconv>

namespace {
// Nine significant digits bring every float back unchanged.
QByteArray Number(float value)
{
    return QByteArray::number(static_cast<double>(value), 'g', 9);
}

// A curve shorter than the frequency axis reads as 0 past its end, so each line keeps its full
// number of columns.
float At(const std::vector<float>& values, std::size_t i)
{
    return i < values.size() ? values[i] : 0.0F;
}

// PointCount is signed and may not match the stored axis: a negative count gives 0, and a count of
// 500 over 400 stored frequencies gives 400.
std::size_t StoredPoints(const CurveData& curves)
{
    return std::min(static_cast<std::size_t>(std::max<std::int32_t>(curves.PointCount, 0)),
                    curves.XValues.size());
}

QByteArray CommentLine(const QString& text)
{
    // A title or device name with a line break or another control
    // character must not end the comment.
    return QByteArray::fromStdString(CorrectionCommentLine(text.toStdString()));
}

// The double whose shortest text is the float's: the correction writer's
// shortest form of it reads back as the diagram's value, without the
// float's binary tail (1000.37, not 1000.3699951171875).
double ShortestDouble(float value)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    double shortest = value;
    // If the conversion to text failed, the plainly widened value set above stays.
    if (ec == std::errc())
        std::from_chars(text, end, shortest);
    return shortest;
}
} // namespace

ExportFormat ExportFormatOf(const QString& fileName)
{
    // Only the last part of the path is compared, so a folder called "a.csv" decides nothing.
    const QString name = QFileInfo(fileName).fileName().toLower();
    ExportFormat found = ExportFormat::Unknown;
    // For "x.klirr.csv" both ".csv" and ".klirr.csv" fit, and the longer wins whatever the table's
    // order. A file called just "klirr.csv" has nothing before the long suffix, so it counts as
    // Csv.
    qsizetype longest = 0;
    for (const ExportFormatEntry& entry : ExportFormats) {
        const QString suffix = QLatin1Char('.') + QLatin1String(entry.suffix);
        // Something before the suffix: ".csv" alone is no name.
        if (name.size() > suffix.size() && name.endsWith(suffix) && suffix.size() > longest) {
            found = entry.format;
            longest = suffix.size();
        }
    }
    return found;
}

QString ExportFilters()
{
    QStringList filters;
    for (const ExportFormatEntry& entry : ExportFormats)
        filters << QString::fromUtf8(entry.filterName) + QStringLiteral(" (*.") + QLatin1String(entry.suffix) +
                       QStringLiteral(")");
    return filters.join(QStringLiteral(";;"));
}

QString ExportSuffixList()
{
    QString list;
    for (std::size_t i = 0; i < ExportFormats.size(); ++i) {
        if (i > 0)
            list += i + 1 == ExportFormats.size() ? QStringLiteral(" oder ") : QStringLiteral(", ");
        list += QLatin1String(ExportFormats[i].suffix);
    }
    return list;
}

// The columns hold pointers into the traces the store returned, not copies: use them before the
// store changes or drops a trace.
std::vector<CsvReference> CsvReferencesOf(const ReferenceStore& store)
{
    std::vector<CsvReference> columns;
    // Counts in order of age and is not the slot, so the oldest trace kept is "ref1" whichever
    // slot holds it.
    int number = 0;
    for (const int slot : store.SlotsOldestFirst()) {
        const ReferenceTrace* trace = store.At(slot);
        ++number;
        for (std::size_t k = 0; k < trace->curves.size(); ++k)
            columns.push_back({"ref" + QByteArray::number(number) + (k == 0 ? "" : "_" + QByteArray::number(k + 1)),
                               &trace->frequencies, &trace->curves[k].values});
    }
    return columns;
}

// The header line and the data lines test the same conditions in the same order. A column added to
// one must be added at the same place in the other, or values slide under the wrong name.
QByteArray DiagramCsv(const CurveData& curves, bool show1, bool show2, bool corrected,
                      const std::vector<float>* peak1, const std::vector<float>* peak2, const CsvColumns& columns,
                      const std::vector<CsvReference>& references)
{
    QByteArray text("frequency_hz");
    const QByteArray mark = corrected ? "_korr" : "";
    const auto column = [](const QByteArray& name, const QByteArray& generic) {
        return ',' + (name.isEmpty() ? generic : name);
    };
    if (show1)
        text += column(columns.curve1, "curve1" + mark);
    if (show2)
        text += column(columns.curve2, "curve2" + mark);
    // CsvColumns has no entry for this column, so its name is fixed.
    if (peak1 != nullptr)
        text += ",peak1";
    if (peak2 != nullptr)
        text += column(columns.peak2, "peak2");
    for (const CsvReference& reference : references)
        text += ',' + reference.name;
    text += '\n';
    const std::size_t count = StoredPoints(curves);
    for (std::size_t i = 0; i < count; ++i) {
        if (curves.XValues[i] == 0.0F)
            continue;
        text += Number(curves.XValues[i]);
        if (show1)
            text += ',' + Number(At(curves.Curve1, i));
        if (show2)
            text += ',' + Number(At(curves.Curve2, i));
        if (peak1 != nullptr)
            text += ',' + Number(At(*peak1, i));
        if (peak2 != nullptr)
            text += ',' + Number(At(*peak2, i));
        // References are looked up by frequency and not by index, because each trace brings its
        // own frequency axis.
        for (const CsvReference& reference : references)
            text += ',' + Number(ReferenceValueAt(*reference.frequencies, *reference.values, curves.XValues[i]));
        text += '\n';
    }
    return text;
}

QByteArray ScopeCsv(const std::vector<float>& times, const std::vector<float>& trace1,
                    const std::vector<float>& trace2, std::int16_t lastIndex)
{
    QByteArray text("time_s,trace1_div,trace2_div\n");
    // lastIndex is inclusive: 9 gives ten lines, -1 gives none. The sum is done in int, so 32767
    // does not overflow.
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(lastIndex + 1, 0)), times.size());
    for (std::size_t i = 0; i < count; ++i)
        text += Number(times[i]) + ',' + Number(At(trace1, i)) + ',' + Number(At(trace2, i)) + '\n';
    return text;
}

QByteArray DiagramFrd(const CurveData& curves, bool curve2IsPhase, const FrdHeader& header)
{
    QByteArray text;
    text += CommentLine(QStringLiteral("Kalvox V 1.2d"));
    text += CommentLine(QStringLiteral("Datum: ") + header.date.toString(Qt::ISODate));
    text += CommentLine(QStringLiteral("Titel: ") + header.title);
    text += CommentLine(QStringLiteral("Eingang: ") + header.inDevice);
    text += CommentLine(QStringLiteral("Ausgang: ") + header.outDevice);
    text += CommentLine(QStringLiteral("Abtastrate: ") + QString::number(header.rateHz) +
                        QStringLiteral(" Hz"));
    // The phase column is written in both cases; this line tells a reader whether its zeros were
    // measured.
    text += CommentLine(curve2IsPhase ? QStringLiteral("Frequenz/Hz Pegel/dB Phase/Grad")
                                      : QStringLiteral("Frequenz/Hz Pegel/dB Phase/Grad (nicht gemessen)"));
    const std::size_t count = StoredPoints(curves);
    float last = 0.0F;
    for (std::size_t i = 0; i < count; ++i) {
        // Gap markers (0) are no points; dense low log steps round to the
        // same frequency, and a correction file's must rise: the first step
        // of each stays.
        const float frequency = curves.XValues[i];
        // Stored frequencies 20, 20, 0, 21 give lines for 20 and 21, as last keeps its value
        // across the gap. The negated form also skips a NaN, for which the comparison is false.
        if (!(frequency > last))
            continue;
        last = frequency;
        text += QByteArray::fromStdString(CorrectionPointLine(
            {ShortestDouble(frequency), ShortestDouble(At(curves.Curve1, i)),
             curve2IsPhase ? ShortestDouble(At(curves.Curve2, i)) : 0.0},
            true));
    }
    return text;
}

namespace {
// write gets the open file and returns whether it succeeded. On false the pending content is
// dropped and an existing target stays as it was.
template <typename Write>
bool SaveThrough(const QString& fileName, QString& error, Write write)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (!write(file)) {
        // Fetched before cancelWriting, which sets an error of its own.
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
} // namespace

bool SaveExportData(const QString& fileName, const QByteArray& data, QString& error)
{
    // QSaveFile returns the number of bytes taken, or -1; a shortfall of either kind cancels the
    // file.
    return SaveThrough(fileName, error, [&data](QSaveFile& file) { return file.write(data) == data.size(); });
}

bool SaveExportImage(const QString& fileName, const QImage& picture, QString& error)
{
    if (picture.isNull()) {
        error = QStringLiteral("Kein Bild vorhanden");
        return false;
    }
    return SaveThrough(fileName, error, [&picture](QSaveFile& file) { return picture.save(&file, "PNG"); });
}

bool SaveExportSvg(const QString& fileName, QSize size, const QString& title,
                   const std::function<void(QPaintDevice&)>& paint, QString& error)
{
    if (size.isEmpty()) {
        error = QStringLiteral("Kein Bild vorhanden");
        return false;
    }
    return SaveThrough(fileName, error, [&](QSaveFile& file) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        // A view box of the same size makes one painter unit one pixel of the picture.
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(96);
        // The generator writes the title as it is: a "<" or "&" typed into
        // the title line would break the file.
        svg.setTitle(title.toHtmlEscaped());
        svg.setDescription(QStringLiteral("Kalvox 1.2d"));
        // paint has to end its painter before it returns: svg is gone at the end of this lambda,
        // and the file is committed right after it.
        paint(svg);
        // The generator writes its closing tags when the painter ends; a
        // full disk shows as a write error on the file.
        return file.error() == QFileDevice::NoError;
    });
}
