/*
 * Finds a spot for a text near a point by listing candidate rectangles and scoring them.
 * PlaceMarkerLabel holds the candidates inside the plot, measures how much they cover of the
 * rectangles already taken, and has SegmentsThrough count the curve segments in their way. A
 * candidate that hides nothing ends the search at once; otherwise the lowest cost wins. Nothing is
 * kept between calls, so a caller that places several texts passes the earlier results in taken.
 */
#include "diagram/MarkerLabels.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The size is cut before the clamps: std::clamp needs a lower bound not above the upper one, and
// plot.right - width would break that for a text wider than the plot.
PixelRect HeldInside(const PixelRect& plot, int left, int top, int width, int height)
{
    width = std::min(width, plot.Width());
    height = std::min(height, plot.Height());
    left = std::clamp(left, plot.left, plot.right - width);
    top = std::clamp(top, plot.top, plot.bottom - height);
    return {left, top, left + width, top + height};
}

long long Overlap(const PixelRect& a, const PixelRect& b)
{
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

int SegmentsThrough(const std::vector<PixelPoint>& line, const PixelRect& rect)
{
    if (line.empty() || rect.Width() <= 0 || rect.Height() <= 0)
        return 0;
    // The points are in x order: only the segments over the rect's columns.
    auto first = std::lower_bound(line.begin(), line.end(), rect.left,
                                  [](const PixelPoint& p, int x) { return p.x < x; });
    // One point back, because the segment that enters the rect from the left starts before its
    // first column.
    if (first != line.begin())
        --first;
    int count = 0;
    // A single point has no segment; it counts as one when it lies in the rect.
    if (line.size() == 1) {
        const PixelPoint& p = line.front();
        return p.x >= rect.left && p.x < rect.right && p.y >= rect.top && p.y < rect.bottom ? 1 : 0;
    }
    for (auto it = first; it + 1 != line.end() && it->x < rect.right; ++it) {
        const PixelPoint a = *it;
        const PixelPoint b = *(it + 1);
        // The segment's rows over the rect's columns (both ends inclusive).
        const int x0 = std::max(a.x, rect.left);
        const int x1 = std::min(b.x, rect.right - 1);
        if (x1 < x0)
            continue;
        // Linear interpolation with the product in 64 bits: from (0,0) to (10,20), column 3 gives
        // row 6. A vertical segment would divide by zero, so it spans a.y to b.y instead.
        const auto rowAt = [&](int x) {
            return b.x == a.x ? a.y : a.y + static_cast<int>((static_cast<long long>(b.y - a.y) * (x - a.x)) / (b.x - a.x));
        };
        const int y0 = b.x == a.x ? a.y : rowAt(x0);
        const int y1 = b.x == a.x ? b.y : rowAt(x1);
        const int lo = std::min(y0, y1);
        const int hi = std::max(y0, y1);
        if (hi >= rect.top && lo < rect.bottom)
            ++count;
    }
    return count;
}

PixelRect PlaceMarkerLabel(const PixelRect& plot, PixelPoint anchor, int width, int height,
                           const std::vector<const std::vector<PixelPoint>*>& lines,
                           const std::vector<PixelRect>& taken)
{
    if (plot.Width() <= 0 || plot.Height() <= 0)
        return {plot.left, plot.top, plot.left, plot.top};
    constexpr int Gap = 5;
    std::vector<PixelRect> candidates;
    const int right = anchor.x + Gap;
    const int left = anchor.x - Gap - width;
    const int above = anchor.y - Gap - height;
    const int below = anchor.y + Gap;
    // For anchor (100,100) and a 40 x 12 text, the first place has its corner at (105,83) and the
    // centred one above at (80,78).
    for (const auto& [x, y] : {std::pair{right, above}, {left, above}, {right, below}, {left, below},
                               {anchor.x - width / 2, above - Gap}, {anchor.x - width / 2, below + Gap}})
        candidates.push_back(HeldInside(plot, x, y, width, height));
    // Along the marker's column, from the top down, on either side.
    const int step = std::max(1, height / 2);
    // The step is at least 1, so the loop also ends for a height of 0 or 1.
    for (int y = plot.top; y + height <= plot.bottom; y += step) {
        candidates.push_back(HeldInside(plot, right, y, width, height));
        candidates.push_back(HeldInside(plot, left, y, width, height));
    }

    PixelRect best = candidates.front();
    long long bestCost = LLONG_MAX;
    for (const PixelRect& c : candidates) {
        long long covered = 0;
        for (const PixelRect& t : taken)
            covered += Overlap(c, t);
        const long long distance =
            std::abs((c.left + c.right) / 2 - anchor.x) + std::abs((c.top + c.bottom) / 2 - anchor.y);
        // The cost without crossings is the least this candidate can reach; if that does not beat
        // the best, the curves need not be walked.
        if (covered * 1000000LL + distance >= bestCost)
            continue;
        long long crossings = 0;
        for (const std::vector<PixelPoint>* line : lines)
            if (line != nullptr)
                crossings += SegmentsThrough(*line, c);
        // The first free place, in the order near to far.
        if (covered == 0 && crossings == 0)
            return c;
        // Hiding another text is worse than crossing a curve; among equals
        // the nearest.
        const long long cost = covered * 1000000LL + crossings * 10000LL + distance;
        // Three crossings at distance 40 cost 30040, while one covered pixel alone costs 1000000.
        // The strict comparison leaves a tie to the earlier candidate.
        if (cost < bestCost) {
            bestCost = cost;
            best = c;
        }
    }
    return best;
}
