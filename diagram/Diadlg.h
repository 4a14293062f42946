#pragma once
// The diagram's options dialog "Diagramm Options": colours, the black-and-
// white set, the logarithmic axis and what the mouse measures. Non-modal,
// created hidden at start-up; a right-button release on the diagram fills and
// shows it. It keeps its own copy of the settings record and tells the
// diagram window about every change by posting message 1030, never by a
// direct call; it knows the window only as the target of that message.
// Whoever builds both binds the dialog to the window
// (TDiagramm::SetOptionsDialog). GUI thread.
#include "diagram/DiagramModel.h"
#include "diagram/DiagramOptionsLink.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

class QCheckBox;
class QColorDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;

class Tdiadlg final : public QDialog, public DiagramOptionsLink {
    Q_OBJECT
public:
    // settingsTarget: the diagram window, which message 1030 is posted to
    // (null: posted nowhere).
    explicit Tdiadlg(QObject* settingsTarget, QWidget* parent = nullptr);
    ~Tdiadlg() override;

    void SetSettings(const DiagramSettings& settings) override;
    void GetSettings(DiagramSettings& settings) const override;
    void ShowOptions() override;

    // --- Event handlers, named as the form names them ----------------------
    void FormCreate();
    void Button1Click(); // Diagrammfarbe
    void Button2Click(); // Gitterfarbe
    void Button3Click(); // Kurve 1
    void Button4Click(); // Randfarbe
    void Button5Click(); // Kurve 2
    void RBdruckfarbenClick();
    void coldefaultClick();
    void LogDiaClick();
    void MessVonClick();
    void Edit1Change();
    void Edit2Change();
    void CloseButClick();
    // The transfer view's curve 2 as the analyser has it (no signal).
    void ShowTransferCurve2(int item);

signals:
    // The user chose the transfer view's curve 2: 0 phase, 1 coherence.
    void TransferCurve2Chosen(int item);

public:

    // Asks for a colour, starting from the last one chosen; empty when the
    // user cancels. Runs ColorDialog1 modally unless a test replaces it.
    std::function<std::optional<QColor>(const QColor& start)> ChooseColour;

    DiagramSettings DialogSettings;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QFrame* Shape1 = nullptr;
    QFrame* Shape2 = nullptr;
    QFrame* Shape3 = nullptr;
    QFrame* Shape4 = nullptr;
    QFrame* Shape5 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QCheckBox* RBdruckfarben = nullptr;
    QPushButton* coldefault = nullptr;
    QCheckBox* LogDia = nullptr;
    RadioGroup* MessVon = nullptr;
    // Curve 2 of the analyser's transfer view: the coherence when ticked,
    // else the phase.
    QCheckBox* TransferCurve2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* CloseBut = nullptr;
    QColorDialog* ColorDialog1 = nullptr;

private:
    // field: the colour's offset in the record (see ColourAt).
    void ChangeColour(QFrame* shape, std::size_t field);
    void ShowColours();
    void PostSettings();

    QPointer<QObject> SettingsTarget;
    QColor LastColour = Qt::white;
};

// The fill colour of a colour sample.
QColor ShapeColour(const QFrame* shape);
