/*
 * Keeps a pair of routines for each notebook page and runs the old page's leave before the new
 * page's activate.
 */
#include "app/PageSwitch.h"

#include <utility>

namespace {
void Run(const std::function<void()>& routine)
{
    if (routine)
        routine();
}
} // namespace

void PageSwitch::setRoutines(int index, PageRoutines pageRoutines)
{
    if (index >= 0 && index < PageCount)
        routines[static_cast<std::size_t>(index)] = std::move(pageRoutines);
}

void PageSwitch::change(int newIndex)
{
    if (newIndex < 0 || newIndex >= PageCount)
        return;
    if (!MainPageFirst)
        Run(routines[static_cast<std::size_t>(current)].leave);
    MainPageFirst = false;
    // Set before activate runs, so a routine that asks currentPage() already gets the new page.
    current = newIndex;
    Run(routines[static_cast<std::size_t>(newIndex)].activate);
}

void PageSwitch::leaveAll()
{
    for (const auto& page : routines)
        Run(page.leave);
}
