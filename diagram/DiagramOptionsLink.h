#pragma once
// What the diagram window and its options dialog share, so that neither
// includes the other: the window calls the dialog only through this link
// (bound by whoever builds both), the dialog reaches the window only by
// posting DiagramSettingsMessage to it. GUI thread.
#include "diagram/DiagramModel.h"
#include "platform/Messages.h"

#include <functional>

// Posted to the diagram window when the options dialog has changed its record.
inline constexpr unsigned DiagramSettingsMessage = WM_USER + 6;

// The options dialog as the diagram window uses it: it receives the window's
// record, hands out its own, and is shown on a right click.
class DiagramOptionsLink {
public:
    DiagramOptionsLink() = default;
    DiagramOptionsLink(const DiagramOptionsLink&) = delete;
    DiagramOptionsLink& operator=(const DiagramOptionsLink&) = delete;
    virtual ~DiagramOptionsLink()
    {
        if (Gone)
            Gone();
    }
    virtual void SetSettings(const DiagramSettings& settings) = 0;
    virtual void GetSettings(DiagramSettings& settings) const = 0;
    virtual void ShowOptions() = 0;

    // Set by the window the link is bound to, so that a dialog destroyed
    // first leaves the window without one.
    std::function<void()> Gone;
};
