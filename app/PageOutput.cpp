/*
 * Carries out printing, page set-up, file export and clipboard copy for what the main window
 * currently shows. The scope page takes precedence in CSV, PNG, SVG and copy; otherwise the data
 * come from the diagram, and a log sweep on display replaces the diagram's curves in CSV and FRD.
 * Export runs from the file dialog through ExportTo, which picks the writer by the file name's
 * type and reports a failure. Pictures are brought up to date before their bitmaps are read. One
 * printer object, made at first use, serves both printer dialogs and the print itself, so choices
 * made in one carry over to the next.
 */
#include "app/PageOutput.h"

#include "app/Export.h"
#include "app/LogSweepExport.h"
#include "diagram/Diagramm.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "scope/Oszidia.h"
#include "sound/SoundState.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>
#include <utility>

namespace {
const QString NoDiagramText = QStringLiteral("Kein Diagramm vorhanden");
} // namespace

// The margin is two thirds of an inch in printer dots. At 300 dpi it is 200: a 3508 x 2480
// landscape page gives x 0, y 200, 3508 x 2080, while a 2480 x 3508 portrait page gives x 200, y
// 0, 2280 x 1754, the upper half with a left margin.
PrintPlacement PrintGeometry(int dpi, int pageWidth, int pageHeight, bool landscape)
{
    // Multiplying before dividing keeps the integer rounding below one dot.
    const int margin = (dpi * 2) / 3;
    if (landscape)
        return {0, margin, pageWidth, pageHeight - 2 * margin};
    return {margin, 0, pageWidth - margin, pageHeight / 2};
}

// scopeShown may only be stored here, not called: the main window creates this object in a member
// initializer, before the page switch that its function asks has been constructed.
PageOutput::PageOutput(QWidget& window, std::function<bool()> scopeShown)
    : window(window), scopeShown(std::move(scopeShown))
{
}

// Defaulted here, where QPrinter is a complete type, as deleting it through the owning pointer
// requires.
PageOutput::~PageOutput() = default;

// True only with a scope attached and its page in front. The function is tested before the call
// because calling an empty std::function throws.
bool PageOutput::ScopeShown() const
{
    return scope != nullptr && scopeShown && scopeShown();
}

QPrinter& PageOutput::Printer()
{
    // The resolution is set only on creation, so later calls return the printer with whatever the
    // dialogs have changed since.
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The print layout (font size 32, one-dot lines, its margins) is made
        // for 300 dots per inch; at the 1200 of a PDF file its texts would be
        // a millimetre high and its lines vanish.
        printer->setResolution(PrintDotsPerInch);
    }
    return *printer;
}

// The dialog edits the shared printer itself, so PrintDiagram finds the accepted choices there.
void PageOutput::FilePrint()
{
    QPrintDialog dialog(&Printer(), &window);
    if (ExecFromMainWindow(dialog, &window) != QDialog::Accepted)
        return;
    PrintDiagram(Printer());
}

// Prints the diagram even while the scope page is in front. Returns true only if the layout was
// drawn, the painter could start on the printer and the job ended without error.
bool PageOutput::PrintDiagram(QPrinter& printer)
{
    if (diagram == nullptr)
        return false;
    window.setCursor(Qt::WaitCursor);
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    const PrintPlacement place =
        PrintGeometry(printer.logicalDpiY(), printer.width(), printer.height(), landscape);

    RepaintDiagram();
    bool printed = false;
    {
        QImage printBitmap;
        // Laid out for the page beside the window's own layout, which stays.
        if (diagram->DrawDiagramAt(printBitmap, place.width, place.height, PrintFontSize)) {
            printer.setDocName(QString::fromUtf8(PrintJobTitle));
            QPainter canvas;
            if (canvas.begin(&printer)) {
                // One printer pixel per bitmap pixel.
                canvas.drawImage(place.x, place.y, printBitmap);
                printed = canvas.end();
                // Changes only once painting has begun; a failed layout or start leaves the
                // placement of the previous print.
                LastPrint = place;
            }
        }
    }
    window.unsetCursor();
    diagram->update();
    return printed;
}

void PageOutput::FilePrintSetup()
{
    // Qt's page set-up works on the system's printers only: on the PDF file
    // that printing writes without one it changes nothing.
    if (Printer().outputFormat() != QPrinter::NativeFormat) {
        ShowMessage(QString::fromUtf8(NoPrinterText), MessageIcon::Information, MessageButtons::Ok);
        return;
    }
    QPageSetupDialog dialog(&Printer(), &window);
    // The result needs no check: accepted settings are already in the shared printer and apply to
    // the next print.
    ExecFromMainWindow(dialog, &window);
}

void PageOutput::FileExport()
{
    QString selected;
    QString fileName = ChooseFileName(&window, true, QStringLiteral("Exportieren"), QString(), ExportFilters(),
                                      &selected);
    if (fileName.isEmpty())
        return;
    // A name typed without a type takes the one of the chosen filter.
    if (ExportFormatOf(fileName) == ExportFormat::Unknown && QFileInfo(fileName).suffix().isEmpty()) {
        // For a filter such as "Bild (*.png)", the text after the star is ".png)", and dropping
        // the bracket leaves ".png". This relies on the filter ending with a single pattern and
        // its bracket. A name typed with an unknown suffix is left alone, and ExportTo then
        // reports it.
        const qsizetype star = selected.indexOf(QLatin1String("*."));
        if (star >= 0)
            fileName += selected.mid(star + 1).chopped(1);
    }
    ExportTo(fileName);
}

// Each writer returns false and fills error; the message box is shown here alone, so callers need
// not report the failure again.
bool PageOutput::ExportTo(const QString& fileName)
{
    QString error;
    bool written = false;
    const ExportFormat format = ExportFormatOf(fileName);
    // Null while the scope page is in front, which sends CSV to the scope's traces instead of the
    // sweep.
    const LogSweepPage* logSweep = logSweepShown && !ScopeShown() ? logSweepShown() : nullptr;
    switch (format) {
    case ExportFormat::Csv:
        written = logSweep != nullptr ? ExportLogSweep(format, fileName, error) : ExportCsv(fileName, error);
        break;
    case ExportFormat::Frd:
        written = logSweep != nullptr ? ExportLogSweep(format, fileName, error) : ExportFrd(fileName, error);
        break;
    // These two types exist only for a log sweep; without one, ExportLogSweep itself supplies the
    // error.
    case ExportFormat::HarmonicsCsv:
    case ExportFormat::ImpulseWav:
        written = ExportLogSweep(format, fileName, error);
        break;
    case ExportFormat::Png:
        written = ExportPng(fileName, error);
        break;
    case ExportFormat::Svg:
        written = ExportSvg(fileName, error);
        break;
    case ExportFormat::Unknown:
        error = QStringLiteral("Unbekannter Dateityp (%1)").arg(ExportSuffixList());
        break;
    }
    // Both texts go into one arg call, so a "%2" inside the file name is not taken for a
    // placeholder.
    if (!written)
        ShowMessage(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden:\n%2")
                        .arg(QDir::toNativeSeparators(fileName), error),
                    MessageIcon::Error);
    return written;
}

bool PageOutput::ExportCsv(const QString& fileName, QString& error)
{
    if (ScopeShown())
        return SaveExportData(fileName, ScopeCsv(scope->Times, scope->Trace1, scope->Trace2, scope->LastIndex),
                              error);
    if (diagram == nullptr) {
        error = NoDiagramText;
        return false;
    }
    // A peak curve that is switched off is passed as null, and absent references as an empty list.
    return SaveExportData(fileName,
                          DiagramCsv(diagram->Curves, diagram->Settings.Show1, diagram->Settings.Show2,
                                     diagram->Corrected, diagram->ShowPeaks[0] ? &diagram->PeakCurves[0] : nullptr,
                                     diagram->ShowPeaks[1] ? &diagram->PeakCurves[1] : nullptr,
                                     {diagram->Legend.curve1.column, diagram->Legend.curve2.column,
                                      diagram->Legend.peak2.column},
                                     references != nullptr ? CsvReferencesOf(*references)
                                                           : std::vector<CsvReference>{}),
                          error);
}

// Copes with a missing diagram, since a log sweep export gets here without checking for one. The
// time is that of the export, not of the measurement.
FrdHeader PageOutput::FrdHeaderNow() const
{
    // The file must not hide that its curves were corrected.
    const QString title = diagram == nullptr ? QString() : diagram->GetTitle();
    return {QDateTime::currentDateTime(),
            title + (diagram != nullptr && diagram->Corrected ? QStringLiteral(" korr.") : QString()),
            QString::fromStdString(DeviceName('I', InDeviceIndex())),
            QString::fromStdString(DeviceName('O', OutDeviceIndex())), GetDeviceRates().inRateHz};
}

bool PageOutput::ExportFrd(const QString& fileName, QString& error)
{
    if (diagram == nullptr) {
        error = NoDiagramText;
        return false;
    }
    const FrdHeader header = FrdHeaderNow();
    // Curve 2 is a phase only on its own degree scale (a THD sweep's own
    // scale counts dB).
    const bool curve2IsPhase = diagram->Axis2 && diagram->Legend.unit == Curve2Unit::Degrees;
    return SaveExportData(fileName, DiagramFrd(diagram->Curves, curve2IsPhase, header), error);
}

bool PageOutput::ExportLogSweep(ExportFormat format, const QString& fileName, QString& error)
{
    // Asked again here because ExportTo passes harmonics and impulse exports on without testing
    // for a sweep.
    const LogSweepPage* sweep = logSweepShown && !ScopeShown() ? logSweepShown() : nullptr;
    if (sweep == nullptr) {
        error = QStringLiteral("Keine Gleitsinus-Messung im Diagramm");
        return false;
    }
    QByteArray data;
    switch (format) {
    case ExportFormat::Csv: data = LogSweepResponseCsv(*sweep); break;
    case ExportFormat::Frd: data = LogSweepResponseFrd(*sweep, FrdHeaderNow()); break;
    case ExportFormat::HarmonicsCsv: data = LogSweepHarmonicsCsv(*sweep); break;
    case ExportFormat::ImpulseWav: data = LogSweepImpulseWave(*sweep); break;
    default: break;
    }
    // Also catches formats the switch does not handle, so no empty file is written.
    if (data.isEmpty()) {
        error = QStringLiteral("Keine Daten");
        return false;
    }
    return SaveExportData(fileName, data, error);
}

bool PageOutput::ExportPng(const QString& fileName, QString& error)
{
    if (ScopeShown()) {
        // Painted first so that the picture read next shows the current state.
        scope->PaintScope();
        return SaveExportImage(fileName, scope->ScopePicture(), error);
    }
    if (diagram == nullptr) {
        error = NoDiagramText;
        return false;
    }
    RepaintDiagram();
    const bool written = SaveExportImage(fileName, diagram->DiagramBitmap, error);
    diagram->update();
    return written;
}

// The bitmap only supplies the size; the content is drawn anew onto the SVG device by the
// callback.
bool PageOutput::ExportSvg(const QString& fileName, QString& error)
{
    if (ScopeShown())
        return SaveExportSvg(fileName, scope->ScopePicture().size(), scope->windowTitle(),
                             [this](QPaintDevice& device) { scope->PaintScope(device); }, error);
    if (diagram == nullptr) {
        error = NoDiagramText;
        return false;
    }
    RepaintDiagram();
    return SaveExportSvg(fileName, diagram->DiagramBitmap.size(), diagram->GetTitle(),
                         [this](QPaintDevice& device) { diagram->DrawDiagram(device); }, error);
}

// With neither a scope in front nor a diagram, the clipboard keeps its content.
void PageOutput::EditCopy()
{
    if (diagram != nullptr)
        RepaintDiagram();
    if (ScopeShown()) {
        scope->PaintScope();
        QGuiApplication::clipboard()->setImage(scope->ScopePicture());
    } else if (diagram != nullptr) {
        QGuiApplication::clipboard()->setImage(diagram->DiagramBitmap);
    }
    if (diagram != nullptr)
        diagram->update();
}

// The diagram must not be null. Uses repaint, which paints before it returns, where update would
// only queue the painting and callers would read an old bitmap.
void PageOutput::RepaintDiagram()
{
    // A hidden window paints nothing, but its bitmap must still be current.
    if (diagram->isVisible())
        diagram->repaint();
    else
        diagram->DrawDiagram(diagram->DiagramBitmap);
}
