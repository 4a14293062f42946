#pragma once
// The notebook's page change: one page set up at a time, the old page torn
// down before the new one is set up. Plain logic; the main window drives it.
// GUI thread.
#include <array>
#include <functional>

// Index 0 "Spectrumanalyser", 1 "Frequenzgenerator", 2 "Oszilloskop".
inline constexpr int PageCount = 3;

struct PageInfo {
    const char* caption;
    int pageHelpContext;     // the page itself
    int notebookHelpContext; // the notebook while the page is shown
};

inline constexpr std::array<PageInfo, PageCount> PageTable{{
    {"Spectrumanalyser", 50, 6},
    {"Frequenzgenerator", 51, 9},
    {"Oszilloskop", 52, 10},
}};

// Each instrument page plugs its set-up and tear-down routine in here.
// An empty routine does nothing.
struct PageRoutines {
    std::function<void()> activate;
    std::function<void()> leave;
};

class PageSwitch final {
public:
    void setRoutines(int index, PageRoutines routines);

    // Tears the current page down (not on the first change), then sets
    // newIndex up. An index outside the table changes nothing.
    void change(int newIndex);

    // Tears every page down, whichever is current: the close of the program.
    void leaveAll();

    bool mainPageFirst() const { return MainPageFirst; }
    int currentPage() const { return current; }

private:
    std::array<PageRoutines, PageCount> routines;
    bool MainPageFirst = true;
    int current = 0;
};
