#pragma once
// What the active page shows, put out: "&Drucken" and
// "Drucker&einrichtung..." (the diagram on paper), "E&xportieren..." (curves,
// traces or picture into a file chosen by its type) and "&Kopieren" (the
// picture onto the clipboard). The oscilloscope's picture while its page is
// shown, else the diagram's. GUI thread.
#include "app/Export.h"

#include <QString>
#include <functional>
#include <memory>

class QPaintDevice;
class QPrinter;
class QWidget;
class ReferenceStore;
class TDiagramm;
class TOszidia;
class LogSweepPage;

// Where the diagram lands on a printed page, in printer pixels.
struct PrintPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PrintPlacement&) const = default;
};

// Portrait: the upper half of the page, two thirds of an inch free at the
// left. Landscape: the whole width, two thirds of an inch free above and
// below.
PrintPlacement PrintGeometry(int dpi, int pageWidth, int pageHeight, bool landscape);

inline constexpr const char* PrintJobTitle = "KALVOX1 V1.2d ";
inline constexpr int PrintFontSize = 32;
inline constexpr int PrintDotsPerInch = 300;
// "Drucker&einrichtung..." on a machine without a printer of the system.
inline constexpr const char* NoPrinterText =
    "Kein Drucker eingerichtet: \"Drucken\" schreibt eine PDF-Datei. Papierformat und "
    "Ausrichtung stellt der Druckdialog unter \"Eigenschaften\" ein.";

class PageOutput final {
public:
    // window parents the dialogs and wears the wait cursor; scopeShown
    // tells whether the oscilloscope's page is the active one. Both outlive
    // this.
    PageOutput(QWidget& window, std::function<bool()> scopeShown);
    ~PageOutput();
    PageOutput(const PageOutput&) = delete;
    PageOutput& operator=(const PageOutput&) = delete;

    // The windows whose pictures are put out (null: none).
    void AttachDiagram(TDiagramm* diagram) { this->diagram = diagram; }
    // The kept references the csv export adds as columns; null: none.
    void AttachReferences(const ReferenceStore* references) { this->references = references; }
    void AttachScope(TOszidia* scope) { this->scope = scope; }
    // The log sweep whose response the diagram shows now, or null: its
    // csv and frd are the response's rows, and it alone has harmonics and
    // an impulse response to export.
    void AttachLogSweep(std::function<const LogSweepPage*()> shown) { logSweepShown = std::move(shown); }

    // The printer of "&Drucken" and "Drucker&einrichtung...", made at its
    // first use.
    QPrinter& Printer();

    void FilePrint();
    void FilePrintSetup();
    // FilePrint after its dialog: lays the diagram out for printer's page,
    // prints it and returns the diagram to its screen layout. False when
    // nothing was printed.
    bool PrintDiagram(QPrinter& printer);
    // Asks for the file with the save dialog, then ExportTo.
    void FileExport();
    // Writes the curves or picture shown to fileName, by its type; a failure
    // is shown in a message naming the file. True when written.
    bool ExportTo(const QString& fileName);
    void EditCopy();

    // Where the last print put the diagram.
    PrintPlacement LastPrint;

private:
    bool ScopeShown() const;
    // The diagram's bitmap made current, shown or hidden.
    void RepaintDiagram();
    bool ExportCsv(const QString& fileName, QString& error);
    bool ExportFrd(const QString& fileName, QString& error);
    bool ExportPng(const QString& fileName, QString& error);
    bool ExportLogSweep(ExportFormat format, const QString& fileName, QString& error);
    // Date, title (" korr." while corrected) and devices; the diagram must be attached.
    FrdHeader FrdHeaderNow() const;
    bool ExportSvg(const QString& fileName, QString& error);

    QWidget& window;
    std::function<bool()> scopeShown;
    TDiagramm* diagram = nullptr;
    const ReferenceStore* references = nullptr;
    TOszidia* scope = nullptr;
    std::unique_ptr<QPrinter> printer;
    std::function<const LogSweepPage*()> logSweepShown;
};
