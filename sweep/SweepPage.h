#pragma once
// The notebook page "Frequenzgenerator". It holds the level group
// "Pegelbox" (input and output level of the sound card's mixer); the
// generator group and the sweep group join it in GroupRow(), left of the
// level group. GUI thread.
#include <QWidget>

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QScrollBar;
class QVBoxLayout;

class SweepPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageHelpContext = 51;

    explicit SweepPage(QWidget* parent = nullptr);

    // Input level scroll bar moved to position p: InLevelPercent := 100 - p
    // and the level is applied (both input scroll bars follow).
    void ScrollBar1Scroll(int position);
    // Output level scroll bar moved to position p: OutLevelPercent := 100 - p,
    // the "Wave" aux devices get 65535 - Trunc(p / 100 * 65535), Label8 shows
    // the percent.
    void ScrollBar2Scroll(int position);

    // Puts ScrollBar2 at 100 - OutLevelPercent and Label8 at the percent,
    // without touching the mixer.
    void ShowOutputLevel();

    // The row the page's groups sit in, the level group last.
    QHBoxLayout* GroupRow() const { return groupRow; }
    // The level group's column under the scroll bars (the "Optionen"
    // button goes here).
    QVBoxLayout* PegelboxColumn() const { return pegelColumn; }

    QGroupBox* Pegelbox = nullptr;
    QScrollBar* ScrollBar1 = nullptr; // input level, 0 at the top = 100 %
    QScrollBar* ScrollBar2 = nullptr; // output level
    QLabel* Label1 = nullptr;         // input percent
    QLabel* Label8 = nullptr;         // output percent
    QLabel* Label10 = nullptr;        // "In  ana.  Out "

private:
    void InputLevelShown(int position);

    QHBoxLayout* groupRow = nullptr;
    QVBoxLayout* pegelColumn = nullptr;
};
