/*
 * Turns input from the instruments, mouse, controls and options dialog into a repainted
 * level-over-frequency picture. Handlers change the shared model (Curves, Settings and the axis
 * flags), LayoutDiagram derives Layout and the band's size from it, and paintEvent has the painter
 * compose DiagramBitmap and copies it to the screen. Layout does nothing until the first show or
 * activation sets Activated, so setup calls before that only store values. Frequency ends live in
 * Curves and are mirrored in Settings, the record exchanged whole with the options dialog.
 * ScreenColours holds the colour set to return to while the black-and-white one is in use.
 */
#include "diagram/Diagramm.h"

#include "diagram/DiagPriv.h"
#include "diagram/DiagramRangeSteps.h"
#include "platform/ProgramFiles.h"

#include "platform/ui/Colors.h"
#include "platform/ui/SpinButton.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <utility>
#include <vector>

TDiagramm::TDiagramm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // The bitmap copy covers the whole client area: no background erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("Kalvox V 1.2d Diagramm"));
    setToolTip(QStringLiteral("Click, Bedienung in Front"));
    // Qt reports moves without a pressed button only with tracking on; FormMouseMove relies on
    // getting those too.
    setMouseTracking(true);
    setFont(DiagramFont(8));
    setMinimumSize(MinimumWidth, MinimumHeight);
    resize(InitialWidth, InitialHeight);

    SpinButton1 = new SpinButton(this);
    SpinButton1->setGeometry(1, 1, 24, 32);
    SpinButton2 = new SpinButton(this);
    SpinButton2->setGeometry(0, 309, 27, 32);
    Edit1 = new QLineEdit(QStringLiteral("Edit1"), this);
    Edit1->setFrame(false);
    Edit1->setGeometry(32, 4, 397, 14);
    ScrollBarLF = new QScrollBar(Qt::Horizontal, this);
    ScrollBarLF->setGeometry(28, 328, 25, 14);
    ScrollBarHF = new QScrollBar(Qt::Horizontal, this);
    ScrollBarHF->setGeometry(524, 328, 29, 14);
    for (QScrollBar* bar : {ScrollBarLF, ScrollBarHF}) {
        // Only the arrows matter: the thumb rests in the middle so both stay live.
        bar->setRange(0, 2);
        bar->setValue(1);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        bar->setFocusPolicy(Qt::NoFocus);
    }

    connect(SpinButton1, &SpinButton::upClicked, this, &TDiagramm::SpinButton1UpClick);
    connect(SpinButton1, &SpinButton::downClicked, this, &TDiagramm::SpinButton1DownClick);
    connect(SpinButton2, &SpinButton::upClicked, this, &TDiagramm::SpinButton2UpClick);
    connect(SpinButton2, &SpinButton::downClicked, this, &TDiagramm::SpinButton2DownClick);
    // Qt emits actionTriggered after moving the slider position but before taking it over as the
    // value. A right arrow click moves the position from 1 to 2; putting it back to 1 here leaves
    // the value at 1, so the next click has room to move again.
    connect(ScrollBarLF, &QScrollBar::actionTriggered, this, [this](int action) {
        ScrollBarLFScroll(static_cast<QAbstractSlider::SliderAction>(action));
        ScrollBarLF->setSliderPosition(1);
    });
    connect(ScrollBarHF, &QScrollBar::actionTriggered, this, [this](int action) {
        ScrollBarHFScroll(static_cast<QAbstractSlider::SliderAction>(action));
        ScrollBarHF->setSliderPosition(1);
    });

    // Readout state, the curve axes and the settings record have their
    // creation values from their declarations; the colours and the axis
    // mode come from the settings file.
    LoadDiagPriv(SettingsFile());
    // ScreenColours starts as the loaded set, so that switching the black-and-white set off has
    // colours to restore.
    SaveScreenColours();
    ApplyControlColours();

    // The arrays must exist before ClearCurves goes over them.
    AllocateCurveArrays(Curves, PeakCurves);
    ClearCurves();

    // Leaves the ranges as they are; its layout does nothing before the
    // first activation.
    float yMax = Curves.YMax1;
    // SetupDiagram hands the level range back through its references, so it gets local copies
    // instead of the fields of Curves.
    float yMin = Curves.YMin1;
    std::int32_t xMax = Curves.FreqMax;
    std::int32_t xMin = Curves.FreqMin;
    // Last index 50 means 51 points. The result is 1 here, since no layout is done before
    // activation, and nothing depends on it.
    SetupDiagram(QString(), 50, yMax, yMin, xMax, xMin, 0.0F);
}

TDiagramm::~TDiagramm()
{
    // Takes back the Gone callback, which holds this window's pointer: a dialog that outlives the
    // window would otherwise call into a destroyed object.
    SetOptionsDialog(nullptr);
    SaveDiagPriv(SettingsFile());
}

std::int16_t TDiagramm::SetupDiagram(const QString& title, std::int32_t lastIndex, float& yMax,
                                     float& yMin, std::int32_t& xMax, std::int32_t& xMin, float yStep)
{
    Edit1->setText(title);
    // The flag is true only when curve 1 has its scale and curve 2 has none. The spin button
    // handlers pass the same condition, so setup and spinning pick the level range alike.
    TakeLevelRange(Curves, yMax, yMin, Axis1 && !Axis2);
    // Stored points belong to the old frequency range, so a different request drops them. The
    // check comes before the range is taken over: after a reset the ends are unset, differ from
    // the caller's, and the points are cleared as well.
    if (xMin != Curves.FreqMin || xMax != Curves.FreqMax)
        ClearCurves();
    // Only a fully unset range is filled from the caller. If the diagram has 20 to 20000 and the
    // caller asks for 50 to 10000, the points go but 20 to 20000 stays; GetXRange tells the caller
    // which range is in force.
    if (Curves.FreqMax == UnsetFrequency && Curves.FreqMin == UnsetFrequency) {
        Curves.FreqMin = xMin;
        Curves.FreqMax = xMax;
    }
    Curves.YStep = yStep;
    Curves.PointCount = PointCountUpTo(lastIndex);
    return LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, true) ? 0 : 1;
}

std::int16_t TDiagramm::SetPoint(const float* values, float x, std::int16_t mode, std::int32_t index)
{
    return StorePoint(Curves, Settings, values, x, mode, index);
}

// Clears the points but keeps the ranges. PeakCurves keeps its values too; only the flags that
// show it are reset.
void TDiagramm::ClearCurves()
{
    Corrected = false;
    ClearCurveArrays(Curves);
    ShowPeaks = {};
    update();
}

// Sets the ends to the unset marks that SetupDiagram tests for, so the next setup takes its
// caller's frequency range. No layout is run here; the old one stands until then.
std::int16_t TDiagramm::ResetDiagram()
{
    Corrected = false;
    Legend = {};
    Curves.YMax1 = Curves.YMin1 = UnsetLevel;
    Curves.YMax2 = Curves.YMin2 = UnsetLevel;
    Curves.FreqMax = Curves.FreqMin = UnsetFrequency;
    ClearCurves();
    return 0;
}

// Asks for no repaint itself, so the change appears with the next one.
void TDiagramm::SetCurveVisibility(bool show1, bool show2)
{
    Settings.Show1 = show1;
    Settings.Show2 = show2;
    LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, false);
}

void TDiagramm::SetCurveAxes(bool axis1, bool axis2)
{
    Axis1 = axis1;
    Axis2 = axis2;
    LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, true);
}

void TDiagramm::SetCurveDisplay(bool show1, bool show2, bool axis1, bool axis2)
{
    // The visibility does not enter the layout, so the axes' layout (which
    // also moves the controls) serves both.
    Settings.Show1 = show1;
    Settings.Show2 = show2;
    SetCurveAxes(axis1, axis2);
}

void TDiagramm::GetXRange(std::int32_t& xMin, std::int32_t& xMax) const
{
    xMin = Curves.FreqMin;
    xMax = Curves.FreqMax;
}

void TDiagramm::SetYRange1(float yMin, float yMax)
{
    Curves.YMin1 = yMin;
    Curves.YMax1 = yMax;
    LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, false);
}

void TDiagramm::GetYRange1(float& yMin, float& yMax) const
{
    yMin = Curves.YMin1;
    yMax = Curves.YMax1;
}

void TDiagramm::SetYRange2(float yMin2, float yMax2)
{
    Curves.YMin2 = yMin2;
    Curves.YMax2 = yMax2;
    LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, false);
}

// An unchanged state returns early, which saves a layout and a full repaint. A real change must
// move the controls as well, because the band takes its height from the area they are placed in.
void TDiagramm::ShowDistortionBand(bool shown)
{
    if (Band.Shown == shown)
        return;
    Band.Shown = shown;
    LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, true);
    update();
}

QString TDiagramm::GetTitle() const
{
    return Edit1->text();
}

// Writes the window's Layout, BandHeight and BandRows even when another bitmap is passed in;
// DrawDiagramAt is the way to draw at another size without touching them. A failed layout still
// places the controls and updates the frequency ends in Settings, and only the result tells the
// caller.
bool TDiagramm::LayoutDiagram(QImage& bitmap, int width, int height, int fontSize, bool moveControls)
{
    if (!Activated)
        return false;
    DiagramPainter::SizeBitmap(bitmap, width, height, ColorFromBgr(Settings.ColMargin));
    const bool ok =
        DiagramPainter::LayOut(width, height, fontSize, Curves, Axis1, Axis2, &Band, Layout, BandHeight, BandRows);
    if (moveControls) {
        // Needs the BandHeight that LayOut has just set: with a window 371 high and a band of 64,
        // the controls are placed as if the window were 307 high.
        const ControlPlacement place = PlaceDiagramControls(Layout, width, height - BandHeight);
        // A very small window can give a box a negative size, which is cut to 0.
        const auto put = [](QWidget* control, const ControlBox& box) {
            control->setGeometry(box.x, box.y, std::max(0, box.width), std::max(0, box.height));
        };
        put(SpinButton1, place.spinButton1);
        put(SpinButton2, place.spinButton2);
        put(ScrollBarLF, place.scrollBarLF);
        put(ScrollBarHF, place.scrollBarHF);
    }
    // Keeps the record in step with the ends in use, so that the dialog is given the current ones
    // and SettingsMessage does not bring back older ones.
    Settings.SetFreqMin = Curves.FreqMin;
    Settings.SetFreqMax = Curves.FreqMax;
    return ok;
}

DiagramPicture TDiagramm::Picture() const
{
    return PictureIn(Layout, BandHeight, BandRows);
}

// The picture points into this window's band, peaks, readout and legend instead of owning them, so
// it must not outlive a change to them. Layout and band size are parameters because DrawDiagramAt
// passes its own. A null weakPoints means that no points are marked.
DiagramPicture TDiagramm::PictureIn(const DiagramLayout& layout, int bandHeight, int bandRows) const
{
    return {.curves = Curves, .settings = Settings, .layout = layout, .bandHeight = bandHeight,
            .bandRows = bandRows, .band = &Band, .peakCurves = &PeakCurves, .showPeaks = ShowPeaks,
            .weakPoints = ShowWeak ? &WeakPoints : nullptr,
            .readout = &Readout, .legend = &Legend, .title = Edit1->text(), .titleEditHeight = Edit1->height(),
            .corrected = Corrected, .axis1 = Axis1, .axis2 = Axis2, .layers = Layers,
            .layersRevision = LayersRevision};
}

bool TDiagramm::DrawDiagramAt(QImage& bitmap, int width, int height, int fontSize)
{
    if (!Activated)
        return false;
    DiagramLayout layout;
    int bandHeight = 0;
    int bandRows = 1;
    DiagramPainter::SizeBitmap(bitmap, width, height, ColorFromBgr(Settings.ColMargin));
    if (!DiagramPainter::LayOut(width, height, fontSize, Curves, Axis1, Axis2, &Band, layout, bandHeight, bandRows))
        return false;
    // The title line that Draw returns is dropped: it fits this bitmap's size, and placing Edit1
    // by it would shift the control in the window.
    Painter.Draw(bitmap, PictureIn(layout, bandHeight, bandRows));
    return true;
}

void TDiagramm::SetLayers(std::vector<DiagramLayer> layers)
{
    Layers = std::move(layers);
    LayersChanged();
}

void TDiagramm::LayersChanged()
{
    // The number goes out with each picture, so a layer that draws something new from the same
    // vector still gives a different picture.
    ++LayersRevision;
    update();
}

void TDiagramm::DrawDiagram(QPaintDevice& device)
{
    PlaceTitleEdit(Painter.Draw(device, Picture()));
}

void TDiagramm::ComposeDiagram()
{
    PlaceTitleEdit(Painter.Compose(DiagramBitmap, Picture()));
}

void TDiagramm::UpdateCurves()
{
    const DiagramPicture picture = Picture();
    if (PaintedBackgroundValid && DiagramPainter::KeyOf(DiagramBitmap, picture) == PaintedBackground) {
        // A region: the rectangle around the two would take in the margins.
        const QRect curves = DiagramPainter::OverCurvesArea(picture);
        // The band's text changes with the readings, so its strip is repainted with the curves. In
        // a window 371 high with a band of 64 it starts at y 307.
        update(Band.Shown ? QRegion(curves) + QRect(0, height() - BandHeight, width(), BandHeight)
                          : QRegion(curves));
    } else {
        update();
    }
}

// Lays the real title edit over the title the painter has drawn. It runs inside paintEvent, where
// changing a control can ask for another paint, so a geometry and margin colour that already fit
// are left alone.
void TDiagramm::PlaceTitleEdit(const std::optional<TitleLine>& line)
{
    if (!line)
        return;
    const PixelRect& plot = Layout.PlotRect;
    // Centres the edit in the top margin: a margin of 22 and an edit 14 high give y 4.
    const QRect place(plot.left, (Layout.TopMargin - Edit1->height()) / 2, line->editWidth, Edit1->height());
    if (Edit1->geometry() != place)
        Edit1->setGeometry(place);
    const QColor margin = ColorFromBgr(Settings.ColMargin);
    if (Edit1->palette().color(QPalette::Base) != margin) {
        QPalette palette = Edit1->palette();
        palette.setColor(QPalette::Base, margin);
        palette.setColor(QPalette::Text, ColorFromBgr(Settings.ColText));
        Edit1->setPalette(palette);
    }
}

float TDiagramm::FrequencyToX(float f) const
{
    return ::FrequencyToX(Layout, Curves, Settings.XLog, f);
}

float TDiagramm::XToFrequency(std::int16_t x) const
{
    return ::XToFrequency(Layout, Curves, Settings.XLog, x);
}

float TDiagramm::NiceStep(float x)
{
    // The leading :: picks the free function; without it the name would find this member, which
    // would call itself without end.
    return ::NiceStep(x);
}

std::int16_t TDiagramm::FirstTickIndex() const
{
    return ::FirstTickIndex(Curves.FreqMin);
}

void TDiagramm::SetOptionsDialog(DiagramOptionsLink* dialog)
{
    // The former dialog loses its callback first. Otherwise, if it were destroyed after another
    // had been bound, it would null the pointer to the new one.
    if (OptionsDialog != nullptr)
        OptionsDialog->Gone = nullptr;
    OptionsDialog = dialog;
    if (OptionsDialog != nullptr)
        OptionsDialog->Gone = [this] { OptionsDialog = nullptr; };
}

void TDiagramm::SaveScreenColours()
{
    ScreenColours = ColourSetOf(Settings);
}

// Call it with true only while the screen colours are in Settings: a second call would remember
// the black-and-white set as the screen set. SettingsMessage keeps to this by calling only when
// PrintBW changes.
void TDiagramm::SetPrintColours(bool on)
{
    if (on) {
        // Must come before the next step, which overwrites the colours being remembered.
        SaveScreenColours();
        PutColourSet(Settings, BlackAndWhiteSet);
    } else {
        PutColourSet(Settings, ScreenColours);
    }
    ApplyControlColours();
}

void TDiagramm::LoadDiagPriv(const std::string& fileName)
{
    LoadDiagPrivSettings(fileName, Settings);
}

void TDiagramm::SaveDiagPriv(const std::string& fileName)
{
    // The file keeps the screen colours, also while the black-and-white set
    // is shown; the window goes on showing what it shows.
    DiagramSettings saved = Settings;
    if (PreviousPrintBW)
        PutColourSet(saved, ScreenColours);
    SaveDiagPrivSettings(fileName, saved);
}

// Colours the spin buttons only; Edit1 gets its colours in PlaceTitleEdit, at the next paint.
void TDiagramm::ApplyControlColours()
{
    const QColor face = ColorFromBgr(Settings.ColMargin);
    const QColor arrow = ColorFromBgr(Settings.ColText);
    SpinButton1->SetColors(face, arrow);
    SpinButton2->SetColors(face, arrow);
}

void TDiagramm::FormActivate()
{
    // Set before FormResize, which like LayoutDiagram returns at once while it is false. Later
    // activations merely lay out again.
    Activated = true;
    FormResize();
}

bool TDiagramm::FormCloseQuery()
{
    SaveDiagPriv(SettingsFile());
    return true;
}

void TDiagramm::FormResize()
{
    if (!Activated)
        return;
    // A window smaller than the minimum is enlarged and laid out at the enlarged size: 150 x 400
    // becomes 170 x 400.
    const int w = std::max(width(), MinimumWidth);
    const int h = std::max(height(), MinimumHeight);
    if (w != width() || h != height())
        resize(w, h);
    if (LayoutDiagram(DiagramBitmap, w, h, ScreenFontSize, true))
        update();
}

// Leaves the controls where they are, so the button stays under the pointer for the next click.
// When the layout fails no repaint is asked for.
void TDiagramm::AfterSpin()
{
    if (LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, false))
        update();
}

// SpinButton1 moves the upper end of the level range and SpinButton2 the lower; both end in
// AfterSpin.
void TDiagramm::SpinButton1UpClick()
{
    RaiseLevelTop(Curves, Axis1 && !Axis2);
    AfterSpin();
}

void TDiagramm::SpinButton1DownClick()
{
    LowerLevelTop(Curves, Axis1 && !Axis2);
    AfterSpin();
}

void TDiagramm::SpinButton2UpClick()
{
    RaiseLevelBottom(Curves, Axis1 && !Axis2);
    AfterSpin();
}

void TDiagramm::SpinButton2DownClick()
{
    LowerLevelBottom(Curves, Axis1 && !Axis2);
    AfterSpin();
}

namespace {

// Turns an arrow click into -1 or 1. Page steps, thumb moves and the rest give 0, which is still
// passed on to the range functions.
int ScrollDirection(QAbstractSlider::SliderAction action)
{
    if (action == QAbstractSlider::SliderSingleStepSub)
        return -1;
    if (action == QAbstractSlider::SliderSingleStepAdd)
        return 1;
    return 0;
}

} // namespace

void TDiagramm::ScrollBarLFScroll(QAbstractSlider::SliderAction action)
{
    ScrollLowFrequency(Curves, ScrollDirection(action));
    // Stored before AfterScroll, which hands Settings to the dialog ahead of the layout that would
    // also copy this end.
    Settings.SetFreqMin = Curves.FreqMin;
    AfterScroll();
}

void TDiagramm::ScrollBarHFScroll(QAbstractSlider::SliderAction action)
{
    ScrollHighFrequency(Curves, ScrollDirection(action));
    Settings.SetFreqMax = Curves.FreqMax;
    AfterScroll();
}

void TDiagramm::AfterScroll()
{
    // The dialog's next message replaces the whole record. Without the new ends in its copy, that
    // message would undo the scroll.
    if (OptionsDialog != nullptr)
        OptionsDialog->SetSettings(Settings);
    if (LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, false))
        update();
}

// The left button starts a readout and asks for the main window; other buttons only tell the
// readout where the pointer is.
void TDiagramm::FormMouseDown(Qt::MouseButton button, int x, int y)
{
    if (button == Qt::LeftButton) {
        ReadoutPress(Readout, x, y);
        emit frontRequested();
    } else {
        ReadoutPointerAt(Readout, x, y);
    }
    update();
}

void TDiagramm::FormMouseMove(int x, int y)
{
    // With tracking on, moves come in large numbers; a repaint follows only when the readout
    // reports a change.
    if (ReadoutMove(Readout, x, y, Settings, Layout, Curves))
        update();
}

void TDiagramm::FormMouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton) {
        ReadoutRelease(Readout);
    } else if (button == Qt::RightButton && OptionsDialog != nullptr) {
        // The record goes over before the dialog is shown, so that it opens with the state in use.
        OptionsDialog->SetSettings(Settings);
        OptionsDialog->ShowOptions();
    }
    update();
}

void TDiagramm::SettingsMessage()
{
    if (OptionsDialog == nullptr)
        return;
    // Replaces colours, options and frequency ends in one go; the steps below bring the rest of
    // the window into line with them.
    OptionsDialog->GetSettings(Settings);
    // While the black-and-white set is on, the record the dialog hands back
    // carries it (a scroll or a right click gave it the window's record):
    // the screen colours kept from before it must survive.
    if (!PreviousPrintBW)
        SaveScreenColours();
    // Compared before PreviousPrintBW is updated. Off to on: the colours just received have been
    // kept, then the black-and-white set replaces them. On to off: the record still carries that
    // set, and SetPrintColours puts the kept colours back.
    const bool setSwitched = Settings.PrintBW != PreviousPrintBW;
    if (setSwitched)
        SetPrintColours(Settings.PrintBW);
    PreviousPrintBW = Settings.PrintBW;
    ApplyControlColours();
    // Sent after the possible switch, so listeners get the colours actually shown.
    emit curveColoursChanged(ColorFromBgr(Settings.ColLine1), ColorFromBgr(Settings.ColLine2));
    // Must precede LayoutDiagram, which copies the ends from Curves into Settings and would
    // otherwise overwrite the dialog's choice.
    Curves.FreqMin = Settings.SetFreqMin;
    Curves.FreqMax = Settings.SetFreqMax;
    // The dialog's copy still has the colours of before the switch: its
    // next message must not bring them back (nor take the set for the
    // screen colours).
    if (setSwitched)
        OptionsDialog->SetSettings(Settings);
    LayoutDiagram(DiagramBitmap, width(), height(), ScreenFontSize, false);
    update();
}

void TDiagramm::paintEvent(QPaintEvent* event)
{
    // Comes first, because the background compared below is the one this call leaves in the
    // painter.
    ComposeDiagram();
    // A block repaints only its curves (UpdateCurves), and only over a
    // background this paint showed everywhere; the region leaves out what
    // the controls cover.
    QRegion unpainted = QRegion(rect()).subtracted(event->region());
    for (const QWidget* control : {static_cast<QWidget*>(SpinButton1), static_cast<QWidget*>(SpinButton2),
                                   static_cast<QWidget*>(Edit1), static_cast<QWidget*>(ScrollBarLF),
                                   static_cast<QWidget*>(ScrollBarHF)})
        unpainted -= control->geometry();
    // Nothing was left out, so the window now shows this background all over and UpdateCurves may
    // compare against it.
    if (unpainted.isEmpty()) {
        PaintedBackground = Painter.KeptBackground();
        PaintedBackgroundValid = Painter.HasBackground();
    } else if (!(Painter.KeptBackground() == PaintedBackground)) {
        // A partial paint over a changed background leaves old and new side by side, so
        // UpdateCurves must repaint everything until a full paint has come. A partial paint over
        // the same background keeps the mark.
        PaintedBackgroundValid = false;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, DiagramBitmap);
    // Before the first layout, or while a resize is on its way, the bitmap may
    // not cover the window.
    const QColor margin = ColorFromBgr(Settings.ColMargin);
    // A bitmap 566 wide in a window 600 wide leaves a strip of 34 at x 566. An empty bitmap has
    // width 0, so the whole window is filled.
    if (DiagramBitmap.width() < width())
        painter.fillRect(DiagramBitmap.width(), 0, width() - DiagramBitmap.width(), height(), margin);
    if (DiagramBitmap.height() < height())
        painter.fillRect(0, DiagramBitmap.height(), width(), height() - DiagramBitmap.height(), margin);
}

void TDiagramm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TDiagramm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window manager need not activate a window shown behind the main
    // window; being shown is activation enough for the first layout.
    if (!Activated)
        FormActivate();
}

void TDiagramm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt sends this event on losing activation too; isActiveWindow lets only the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TDiagramm::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    FormMouseDown(event->button(), pos.x(), pos.y());
}

void TDiagramm::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    FormMouseMove(pos.x(), pos.y());
}

void TDiagramm::mouseReleaseEvent(QMouseEvent* event)
{
    FormMouseUp(event->button());
}

void TDiagramm::customEvent(QEvent* event)
{
    const MessageEvent* message = AsMessage(event);
    // AsMessage gives null for an event that is no message; that and other message numbers go on
    // to the base class.
    if (message != nullptr && message->message == DiagramSettingsMessage) {
        SettingsMessage();
        return;
    }
    QWidget::customEvent(event);
}

void TDiagramm::closeEvent(QCloseEvent* event)
{
    // The window has no close command: the instruments show and hide it. A
    // close asked for by the window manager is refused; the program's own
    // close (at its end) goes through.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
