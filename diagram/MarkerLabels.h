#pragma once
// Where a marker's text goes: beside its point where it hides no curve near
// it and no other text, always inside the plot. Pure geometry on pixels;
// GUI thread.
#include "diagram/DiagramLayout.h"

#include <vector>

// A rectangle of width x height for a text about anchor: of the places
// beside and above or below it, and along its column, the first that
// crosses no segment of lines (polylines whose x does not fall) and
// overlaps nothing in taken; else the one crossing the fewest, nearest the
// anchor. Held inside plot; a text larger than the plot gets the plot's
// corner and its size cut to the plot.
PixelRect PlaceMarkerLabel(const PixelRect& plot, PixelPoint anchor, int width, int height,
                           const std::vector<const std::vector<PixelPoint>*>& lines,
                           const std::vector<PixelRect>& taken);

// Segments of line that pass through rect (half-open).
int SegmentsThrough(const std::vector<PixelPoint>& line, const PixelRect& rect);
