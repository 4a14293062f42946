#pragma once
// Window positions and sizes the main window keeps for the whole run, in
// screen pixels. 16-bit as they are stored in the settings file. Both are
// those of the client area: the frame a window manager adds is not known
// until the window is mapped, so only a client position can be restored
// exactly (a frame position restored as a client one walks the window by
// the frame's size on every restart).
#include <cstdint>

struct WindowGeometry {
    std::int16_t DiagramWidth = 400;
    std::int16_t DiagramHeight = 320;
    std::int16_t DiagramLeft = 0;
    std::int16_t DiagramTop = 0;
    std::int16_t MainLeft = 200;
    std::int16_t MainTop = 200;
};
