// Where a marker's text goes: off the curves and the other texts, always
// inside the plot.
#include "diagram/MarkerLabels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Shared edges count as inside, so a label lying flush against the plot's border passes.
bool Inside(const PixelRect& inner, const PixelRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

TEST(MarkerLabels, SegmentsThrough_CountsTheSegmentsCrossingARect)
{
    const std::vector<PixelPoint> line = {{0, 50}, {10, 50}, {20, 0}, {30, 0}};
    // Only the level segment from x 0 to 10 meets this rectangle; the next one starts at x 10,
    // right of its edge at 5.
    EXPECT_EQ(SegmentsThrough(line, {0, 40, 5, 60}), 1);
    // Between (10, 50) and (20, 0) the line is on row 30 at x 14 and on row 20 at x 16, both
    // within columns 12 to 18. Neither end point lies in the rectangle, so a test of the points
    // alone would miss it.
    EXPECT_EQ(SegmentsThrough(line, {12, 20, 18, 30}), 1); // the falling segment
    // The last segment spans these columns but runs along row 0, above the rectangle.
    EXPECT_EQ(SegmentsThrough(line, {22, 20, 28, 30}), 0);
    EXPECT_EQ(SegmentsThrough(line, {100, 0, 120, 100}), 0);
    // A single point makes no segment, yet it counts as one when it lies in the rectangle.
    EXPECT_EQ(SegmentsThrough({{5, 5}}, {0, 0, 10, 10}), 1);
}

TEST(MarkerLabels, TextHidesNoCurve_WhereThereIsRoomBesideThePeak)
{
    const PixelRect plot{40, 30, 440, 330};
    // A peak at (200, 100) on a curve running along row 100 on both sides,
    // and a second curve along row 60.
    const std::vector<PixelPoint> curve = {{40, 300}, {190, 300}, {200, 100}, {210, 300}, {439, 300}};
    const std::vector<PixelPoint> other = {{40, 60}, {439, 60}};
    const PixelRect placed = PlaceMarkerLabel(plot, {200, 100}, 80, 26, {&curve, &other}, {});
    EXPECT_TRUE(Inside(placed, plot));
    EXPECT_EQ(SegmentsThrough(curve, placed) + SegmentsThrough(other, placed), 0);
    // A second text keeps off the first.
    const PixelRect second = PlaceMarkerLabel(plot, {202, 100}, 80, 26, {&curve, &other}, {placed});
    EXPECT_TRUE(Inside(second, plot));
    // One of the four separations is enough, and touching edges are allowed.
    EXPECT_TRUE(second.right <= placed.left || second.left >= placed.right || second.bottom <= placed.top ||
                second.top >= placed.bottom);
}

TEST(MarkerLabels, StayInsideThePlot_AtEveryCornerAndEvenWhenLargerThanIt)
{
    const PixelRect plot{40, 32, 162, 88};
    // The corner anchors are joined by one far outside the plot, which must still give a label
    // inside it.
    for (const PixelPoint anchor : {PixelPoint{40, 32}, PixelPoint{161, 32}, PixelPoint{40, 87}, PixelPoint{161, 87},
                                    PixelPoint{-50, 500}, PixelPoint{100, 60}})
        for (const auto& [w, h] : {std::pair{70, 26}, {200, 26}, {70, 100}, {500, 500}}) {
            const PixelRect placed = PlaceMarkerLabel(plot, anchor, w, h, {}, {});
            EXPECT_TRUE(Inside(placed, plot)) << anchor.x << "," << anchor.y << " " << w << "x" << h;
            // A label too large for the plot is cut to the plot's size, each direction on its own:
            // 200x26 loses width only, 70x100 height only.
            EXPECT_EQ(placed.Width(), std::min(w, plot.Width()));
            EXPECT_EQ(placed.Height(), std::min(h, plot.Height()));
        }
}

} // namespace
