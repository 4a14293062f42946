/*
 * Turns a bitmap size, font metrics and a curve model into the pixel geometry of a frequency
 * diagram, and maps between curve units and pixels. ComputeDiagramLayout has to run first: it
 * fills the DiagramLayout whose plot rectangle, scales and steps the axis mappings, scale lines
 * and title placement read. CurvePolyline then makes the points of one curve, which
 * MergePixelColumns can thin, and LeaveOutCrowdedLabels works on the ticks of FrequencyTicks.
 * Arithmetic goes through checked helpers that report trouble as FloatFault; several functions
 * catch it and return a fallback or what they have so far, while ValueToY passes it on.
 */
#include "diagram/DiagramLayout.h"

#include "diagram/FloatGuard.h"

#include <algorithm>
#include <cstdlib>

namespace {

// More lines than this means a range no screen could show; it counts as a
// fault instead of looping for ages.
constexpr std::int64_t MaxScaleLines = 65536;

} // namespace

// Margins are multiples of the font size, so the room for text grows with the text. At 800 x 600
// with font size 8 and both axes on, the plot is {40, 32, 768, 568}, that is 728 x 536 pixels. The
// rectangles are set before the try block, so they are up to date even when the result is false.
bool ComputeDiagramLayout(int width, int height, int fontSize, bool axis1, bool axis2,
                          const FontMetricsInput& metrics, const CurveData& curves,
                          DiagramLayout& layout)
{
    layout.FontSize = fontSize;
    layout.TopMargin = 4 * fontSize;
    layout.BottomMargin = 4 * fontSize;
    layout.LeftMargin = 5 * fontSize;
    // Curve 2's scale needs the wide margin; with one axis or none, a single font size is left as
    // a border.
    layout.RightMargin = (axis1 && axis2) ? 4 * fontSize : fontSize;

    layout.TopBand = {0, 0, width, layout.TopMargin};
    layout.BottomBand = {0, height - layout.BottomMargin, width, height};
    layout.LeftBand = {0, layout.TopMargin, layout.LeftMargin, height - layout.BottomMargin};
    layout.RightBand = {width - layout.RightMargin, layout.TopMargin, width,
                        height - layout.BottomMargin};
    layout.PlotRect = {layout.LeftMargin, layout.TopMargin, width - layout.RightMargin,
                       height - layout.BottomMargin};
    layout.LabelHeight = static_cast<std::int16_t>(metrics.labelHeight);

    const int plotWidth = layout.PlotRect.Width();
    const int plotHeight = layout.PlotRect.Height();
    try {
        const double ratio = CheckedDiv(curves.FreqMax, curves.FreqMin);
        // Equal end frequencies give ln(1) = 0, which must not become the divisor, so the scale
        // falls back to 1. For 20 to 20000 Hz on 728 pixels it is 728 / ln(1000), about 105.4
        // pixels per natural-log unit.
        layout.LogXScale = ratio == 1.0 ? 1.0F : CheckedSingle(CheckedDiv(plotWidth, CheckedLn(ratio)));

        const float range1 = curves.YMax1 - curves.YMin1;
        // An empty curve 1 range sets all three factors to 1, so neither curve 2's range nor the
        // point count is used as a divisor in that case.
        if (range1 == 0.0F) {
            layout.YScale1 = 1.0F;
            layout.YScale2 = 1.0F;
            layout.PointPitch = 1.0F;
        } else {
            layout.YScale1 = CheckedSingle(CheckedDiv(plotHeight, range1));
            layout.YScale2 = CheckedSingle(CheckedDiv(plotHeight, curves.YMax2 - curves.YMin2));
            layout.PointPitch = CheckedSingle(CheckedDiv(plotWidth, curves.PointCount));
        }

        layout.FirstTickIndex = FirstTickIndex(curves.FreqMin);

        // Widened before subtracting, so the span is formed in 64 bits.
        const std::int64_t freqSpan =
            static_cast<std::int64_t>(curves.FreqMax) - static_cast<std::int64_t>(curves.FreqMin);
        layout.LinXScale = freqSpan != 0 ? CheckedSingle(CheckedDiv(plotWidth, static_cast<double>(freqSpan)))
                                         : 1.0F;

        // Each label gets one and a half times the width of the widest text. With a 40 pixel text
        // that is 60 pixels, so 728 pixels hold 12 labels and a span of 19980 Hz gives a raw step
        // of 1665 Hz for NiceStep. At least one label is assumed, which keeps the division by
        // labels valid on a very narrow plot.
        const std::int64_t labelSpace = (static_cast<std::int64_t>(metrics.wideLabelWidth) * 3) / 2;
        const std::int64_t labels = std::max<std::int64_t>(1, CheckedIntDiv(plotWidth, labelSpace));
        const std::int64_t rawStep = std::clamp<std::int64_t>(
            freqSpan / labels, std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max());
        layout.XLabelStep = CheckedRound(NiceStep(static_cast<float>(rawStep)));

        // The same spacing rule for rows: a label height of 14 gives 21 pixels per line, and 536
        // pixels then hold 25 divisions.
        const std::int64_t gridSpace = (static_cast<std::int64_t>(layout.LabelHeight) * 3) / 2;
        const std::int64_t divisions = CheckedIntDiv(plotHeight, gridSpace);
        layout.YGridStep1 = NiceStep(CheckedSingle(CheckedDiv(range1, static_cast<double>(divisions))));
        // Counted again from the step NiceStep returned, and left unrounded. Dividing curve 2's
        // range by it makes a step of either curve cover the same number of pixels, so both scales
        // meet on the same rows: a range of 100 with step 5 has 20 divisions, and a curve 2 range
        // of 360 then steps by 18.
        const double divisions1 = CheckedDiv(range1, layout.YGridStep1);
        // An empty curve-1 range has no divisions to share with curve 2.
        layout.YGridStep2 = divisions1 == 0.0
                                ? 0.0F
                                : CheckedSingle(CheckedDiv(curves.YMax2 - curves.YMin2, divisions1));
    } catch (const FloatFault&) {
        return false;
    }
    return true;
}

// Expects the layout computed for the same width and height. With font size 8 the spin buttons are
// 26 x 21 pixels, in the upper and lower left corners.
ControlPlacement PlaceDiagramControls(const DiagramLayout& layout, int width, int height)
{
    ControlPlacement p;
    p.spinButton1 = {0, 0, (layout.LeftMargin * 2) / 3, (layout.TopMargin * 2) / 3};
    p.spinButton2 = {0, height - (layout.BottomMargin * 2) / 3, (layout.LeftMargin * 2) / 3,
                     (layout.BottomMargin * 2) / 3};
    // The bars start 5 pixels below the row of axis labels and end at the bitmap's bottom edge:
    // for height 600, bottom margin 32 and label height 14 they start at 587 and are 13 high.
    const int barTop = height - layout.BottomMargin + layout.LabelHeight + 5;
    const int barHeight = layout.BottomMargin - layout.LabelHeight - 5;
    // Starts where the spin buttons end, since the lower one occupies the same corner.
    p.scrollBarLF = {p.spinButton1.width, barTop, 26, barHeight};
    p.scrollBarHF = {width - 26, barTop, 26, barHeight};
    return p;
}

// Both modes measure from FreqMin at the plot's left edge. With left 40, FreqMin 20 and a log
// scale of 105.4, 200 Hz lies at 40 + ln(10) * 105.4, about column 282.7.
float FrequencyToX(const DiagramLayout& layout, const CurveData& curves, bool xLog, float f)
{
    const float left = static_cast<float>(layout.PlotRect.left);
    // Zero has no logarithm and cannot be a divisor, so it is settled before either formula; this
    // applies to the linear axis too.
    if (curves.FreqMin == 0 || f == 0.0F)
        return left;
    try {
        // Frequencies below FreqMin have a negative logarithm and land left of the plot. Callers
        // must drop or clamp such columns themselves, as FrequencyTicks and CurvePolyline do.
        if (xLog)
            return CheckedSingle(left + CheckedLn(CheckedDiv(f, curves.FreqMin)) * layout.LogXScale);
        if (f > static_cast<float>(curves.FreqMax))
            return static_cast<float>(layout.PlotRect.right);
        if (f < static_cast<float>(curves.FreqMin))
            return left;
        return CheckedSingle(left + (static_cast<double>(f) - curves.FreqMin) * layout.LinXScale);
    } catch (const FloatFault&) {
        return left;
    }
}

// The column is not held to the plot, so one left of it gives a frequency below FreqMin. On a log
// axis from 20 to 20000 Hz the middle of the plot gives the geometric mean, about 632 Hz, not the
// arithmetic one.
float XToFrequency(const DiagramLayout& layout, const CurveData& curves, bool xLog, int x)
{
    try {
        const double dx = static_cast<double>(x) - layout.PlotRect.left;
        if (xLog)
            return CheckedSingle(curves.FreqMin * CheckedExp(CheckedDiv(dx, layout.LogXScale)));
        return CheckedSingle(curves.FreqMin + CheckedDiv(dx, layout.LinXScale));
    } catch (const FloatFault&) {
        return static_cast<float>(curves.FreqMin);
    }
}

// Rows count downwards, so the offset is taken from the bottom edge. With bottom 568, yMin -100
// and 5.36 pixels per unit, -50 gives 568 - 268 = 300. The offset is rounded before the
// subtraction, as in ScaleRow, so a curve point and a grid line of equal value share a row inside
// the plot.
int ValueToY(const DiagramLayout& layout, float value, float yMin, float yScale)
{
    const double offset = (static_cast<double>(value) - yMin) * static_cast<double>(yScale);
    return static_cast<int>(CheckedRound(static_cast<double>(layout.PlotRect.bottom) - CheckedRound(offset)));
}

namespace {

// The row of a grid value: |round((v - yMin) * scale) - bottom|.
int ScaleRow(const DiagramLayout& layout, float v, float yMin, float yScale)
{
    const std::int64_t offset = CheckedRound((static_cast<double>(v) - yMin) * yScale);
    return static_cast<int>(std::llabs(offset - layout.PlotRect.bottom));
}

// Rounds to the nearest whole count and ignores the sign of the range. The limit is checked here,
// before the caller's loop, so an excessive count yields no lines at all.
std::int64_t DivisionCount(const CurveData& curves, float step)
{
    const std::int64_t n = CheckedRound(CheckedDiv(std::fabs(curves.YMax1 - curves.YMin1), step));
    if (n > MaxScaleLines)
        throw FloatFault{};
    return n;
}

} // namespace

namespace {

// The lines of one scale from yMin up in steps of step, as many divisions as
// curve 1 has; lines before an arithmetic fault are kept.
template <typename LabelOf>
std::vector<ScaleLine> ScaleLines(const DiagramLayout& layout, const CurveData& curves, float yMin,
                                  float step, float yScale, LabelOf labelOf)
{
    std::vector<ScaleLine> lines;
    try {
        const std::int64_t n = DivisionCount(curves, layout.YGridStep1);
        for (std::int64_t i = 0; i <= n; ++i) {
            // Multiplied out from yMin instead of added up line by line, so rounding errors do not
            // accumulate. The first line uses yMin itself.
            const float v = i == 0 ? yMin : CheckedSingle(yMin + static_cast<float>(i) * step);
            const int y = ScaleRow(layout, v, yMin, yScale);
            // The rounded count can put the last line above the range: a range of 110 with step 40
            // counts 3 divisions, and the line at 120 is dropped here.
            if (y >= layout.PlotRect.top)
                lines.push_back({y, labelOf(v)});
        }
    } catch (const FloatFault&) {
    }
    return lines;
}

} // namespace

// The zero step is turned away here because DivisionCount divides by it.
std::vector<ScaleLine> Curve1Scale(const DiagramLayout& layout, const CurveData& curves, bool axis1)
{
    if (curves.PointCount == 0 || curves.YMax1 - curves.YMin1 == 0.0F || !axis1 ||
        layout.YGridStep1 == 0.0F)
        return {};
    return ScaleLines(layout, curves, curves.YMin1, layout.YGridStep1, layout.YScale1,
                      [](float v) { return QString::number(v, 'f', 1); });
}

std::vector<ScaleLine> Curve2Scale(const DiagramLayout& layout, const CurveData& curves, bool axis2,
                                   Curve2Unit unit)
{
    if (curves.PointCount == 0 || curves.YMax2 - curves.YMin2 == 0.0F || !axis2 ||
        layout.YGridStep2 == 0.0F)
        return {};
    // As many divisions as curve 1, so the two scales share the grid.
    if (unit == Curve2Unit::Decibels || unit == Curve2Unit::Milliseconds || unit == Curve2Unit::Ratio) {
        // The fewest decimals (up to 3) that give the ends and the step exactly.
        const auto exact = [](float v, float scale) { return std::round(v * scale) == v * scale; };
        int decimals = 0;
        // Tries scales 1, 10 and 100 in turn and stops at the first that makes both values whole.
        // Testing the minimum and the step is enough, since the lines are the minimum plus
        // multiples of the step. With minimum 0 and step 0.25 the products are 0.25, 2.5 and 25,
        // so two decimals are used.
        for (float scale = 1.0F; decimals < 3 && !(exact(curves.YMin2, scale) && exact(layout.YGridStep2, scale));
             scale *= 10.0F)
            ++decimals;
        if (unit == Curve2Unit::Decibels)
            decimals = std::min(decimals, 1);
        return ScaleLines(layout, curves, curves.YMin2, layout.YGridStep2, layout.YScale2,
                          [decimals](float v) { return QString::number(v, 'f', decimals); });
    }
    return ScaleLines(layout, curves, curves.YMin2, layout.YGridStep2, layout.YScale2, [](float v) {
        // The number is padded on the left to five characters, so 45.0 takes as many as -90.0.
        return QStringLiteral("%1°").arg(QString::number(v, 'f', 1), 5);
    });
}

QString Curve2UnitCaption(Curve2Unit unit)
{
    switch (unit) {
    case Curve2Unit::Decibels: return QStringLiteral("dB");
    case Curve2Unit::Milliseconds: return QStringLiteral("ms");
    // Degree labels carry their own sign and a ratio has no unit, so both leave the caption empty.
    case Curve2Unit::Degrees:
    case Curve2Unit::Ratio: break;
    }
    return {};
}

// The log axis takes its ticks from the fixed tables, the linear axis from multiples of
// XLabelStep. Ticks come out from low to high frequency, and those made before a fault are kept.
std::vector<FrequencyTick> FrequencyTicks(const DiagramLayout& layout, const CurveData& curves, bool xLog)
{
    std::vector<FrequencyTick> ticks;
    const int bottom = layout.PlotRect.bottom;
    try {
        if (xLog) {
            // Clamped so that the do loop, which reads the table before testing its end, starts on
            // a valid entry.
            int i = std::clamp<int>(layout.FirstTickIndex, 0, TickCount - 1);
            do {
                const int x = CheckedRound(FrequencyToX(layout, curves, true,
                                                        static_cast<float>(TickFrequencies[i])));
                if (x >= layout.PlotRect.left) {
                    const QString label = QString::fromLatin1(TickLabels[i].data(),
                                                              static_cast<qsizetype>(TickLabels[i].size()));
                    // Ticks with a label reach 3 pixels further down than those without.
                    ticks.push_back({x, label, label.isEmpty() ? bottom : bottom + 3});
                }
                ++i;
            } while (i < TickCount && TickFrequencies[i] <= curves.FreqMax);
        } else {
            const std::int64_t step = layout.XLabelStep;
            const std::int64_t lo = CheckedIntDiv(curves.FreqMin, step);
            const std::int64_t hi = CheckedIntDiv(curves.FreqMax, step);
            if (hi - lo > MaxScaleLines)
                throw FloatFault{};
            for (std::int64_t k = lo; k <= hi; ++k) {
                // The first tick sits on FreqMin instead of the multiple at or below it, so the
                // axis begins with its real start. From 20 to 20000 Hz with step 2000 the ticks
                // are 20, 2000, 4000 and so on to 20000.
                const std::int64_t f = k == lo ? curves.FreqMin : k * step;
                const QString label = f < 1000 ? QString::number(f)
                                               : QString::number(static_cast<double>(f) / 1000.0, 'f', 2) + u'k';
                const int x = CheckedRound(FrequencyToX(layout, curves, false, static_cast<float>(f)));
                ticks.push_back({x, label, bottom + 3});
            }
        }
    } catch (const FloatFault&) {
    }
    return ticks;
}

// Expects ticks ordered by column. The ends are placed first, then the inner labels from left to
// right, each against the last one kept. Ticks are never removed; only their label texts are
// cleared.
void LeaveOutCrowdedLabels(std::vector<FrequencyTick>& ticks, int diagramWidth, int gap,
                           const std::function<int(const QString&)>& widthOf)
{
    std::vector<std::size_t> labelled;
    for (std::size_t i = 0; i < ticks.size(); ++i)
        if (!ticks[i].label.isEmpty())
            labelled.push_back(i);
    if (labelled.empty())
        return;
    std::vector<int> widths;
    widths.reserve(labelled.size());
    for (const std::size_t i : labelled)
        widths.push_back(widthOf(ticks[i].label));

    // The two ends, moved inwards; a label wider than the diagram goes.
    const auto placeEnd = [&](std::size_t k) {
        FrequencyTick& tick = ticks[labelled[k]];
        const int width = widths[k];
        // Must come before the clamp, whose upper bound would otherwise be negative.
        if (width > diagramWidth) {
            tick.label.clear();
            return false;
        }
        tick.labelLeft = std::clamp(tick.x - width / 2, 0, diagramWidth - width);
        return true;
    };
    const std::size_t lastK = labelled.size() - 1;
    const bool firstKept = placeEnd(0);
    // A lone label is both first and last; it is placed once and not compared with itself.
    bool lastKept = lastK != 0 && placeEnd(lastK);
    const FrequencyTick& first = ticks[labelled[0]];
    FrequencyTick& last = ticks[labelled[lastK]];
    if (firstKept && lastKept && last.labelLeft < first.labelLeft + widths[0] + gap) {
        last.label.clear();
        lastKept = false;
    }

    bool anyKept = firstKept;
    int keptEnd = firstKept ? first.labelLeft + widths[0] : 0; // first column after the last label kept
    const int innerEnd = lastKept ? last.labelLeft - gap : diagramWidth;
    for (std::size_t k = 1; k < lastK; ++k) {
        FrequencyTick& tick = ticks[labelled[k]];
        const int width = widths[k];
        const int left = tick.x - width / 2;
        // The gap applies only between labels, not at the diagram's left edge. With a label kept
        // up to column 130 and a gap of 6, one starting at 134 is emptied, and the next is again
        // measured from 130.
        if (left < 0 || left + width > innerEnd || (anyKept && left < keptEnd + gap)) {
            tick.label.clear();
            continue;
        }
        tick.labelLeft = left;
        anyKept = true;
        keptEnd = left + width;
    }
}

TitleLine PlaceTitleLine(const DiagramLayout& layout, int editHeight, QSize titleSize, QSize tagSize,
                         bool keepTag)
{
    const PixelRect& plot = layout.PlotRect;
    TitleLine line;
    const int titleTop = (layout.TopMargin - editHeight) / 2;
    line.title = {plot.left, titleTop, plot.left + titleSize.width(), titleTop + titleSize.height()};
    const int tagTop = plot.top - 4 * layout.FontSize;
    line.tag = {plot.right - tagSize.width(), tagTop, plot.right, tagTop + tagSize.height()};
    // Half-open rectangles that merely touch do not overlap, and an empty title or tag covers
    // nothing.
    const bool covers = line.title.Width() > 0 && line.title.Height() > 0 && line.tag.Width() > 0 &&
                        line.tag.Height() > 0 && line.title.left < line.tag.right &&
                        line.tag.left < line.title.right && line.title.top < line.tag.bottom &&
                        line.tag.top < line.title.bottom;
    line.showTag = keepTag || !covers;
    // For a plot 728 wide and a tag of 120 the edit gets 600 pixels, or 720 once the tag is gone.
    // It never goes below zero.
    line.editWidth = std::max(0, plot.right - (line.showTag ? tagSize.width() : 0) - plot.left - 8);
    if (covers)
        line.title.right = std::min(line.title.right, plot.left + line.editWidth);
    return line;
}

bool CurvePolyline(const DiagramLayout& layout, const CurveData& curves, bool xLog,
                   const std::vector<float>& values, float yMin, float yScale,
                   std::vector<PixelPoint>& points)
{
    points.clear();
    const PixelRect& plot = layout.PlotRect;
    // A row outside the plot moves to 3 pixels beyond the edge it crossed, so steep lines still
    // run out of the plot while coordinates stay bounded.
    const auto clipY = [&](float v) {
        const int y = ValueToY(layout, v, yMin, yScale);
        if (y > plot.bottom)
            return plot.bottom + 3;
        if (y < plot.top)
            return plot.top - 3;
        return y;
    };
    // The shortest of the three lengths counts, so differing array sizes cannot cause reads past
    // an end; a negative point count becomes zero.
    const std::size_t count = std::min({static_cast<std::size_t>(std::max<int>(curves.PointCount, 0)),
                                        values.size(), curves.XValues.size()});
    if (count == 0)
        return true;
    try {
        // The first point goes to the left edge whatever its frequency, which is not looked at;
        // the stop at frequency 0 below starts with the second point.
        points.push_back({plot.left, clipY(values[0])});
        for (std::size_t i = 1; i < count; ++i) {
            const float f = curves.XValues[i];
            if (f == 0.0F)
                break;
            int x = CheckedRound(FrequencyToX(layout, curves, xLog, f));
            if (x < plot.left)
                x = plot.left;
            // The right edge is the first column outside the plot, and the linear mapping returns
            // exactly that for frequencies above FreqMax.
            if (x >= plot.right)
                x = plot.right - 1;
            points.push_back({x, clipY(values[i])});
        }
    } catch (const FloatFault&) {
        return false;
    }
    return true;
}

// Only neighbouring points with equal x form a run. Rows 5, 9, 9, 2, 7 in one column become 5, 9,
// 2, 7; of equal extremes the earlier one is kept. The write position never passes the read
// position, because a run yields no more points than it had.
void MergePixelColumns(std::vector<PixelPoint>& points)
{
    std::size_t out = 0;
    std::size_t i = 0;
    while (i < points.size()) {
        std::size_t end = i + 1;
        std::size_t top = i;
        std::size_t bottom = i;
        while (end < points.size() && points[end].x == points[i].x) {
            if (points[end].y < points[top].y)
                top = end;
            if (points[end].y > points[bottom].y)
                bottom = end;
            ++end;
        }
        // The run's points to keep, in their order, each once.
        std::size_t keep[4] = {i, std::min(top, bottom), std::max(top, bottom), end - 1};
        // Copied before writing, since the output can land on points of the same run.
        const PixelPoint first = points[keep[0]];
        const PixelPoint second = points[keep[1]];
        const PixelPoint third = points[keep[2]];
        const PixelPoint last = points[keep[3]];
        points[out++] = first;
        // The four indices are in ascending order but may coincide. A single point is written
        // once, and a flat run keeps just its first and last point.
        if (keep[1] != keep[0])
            points[out++] = second;
        if (keep[2] != keep[1] && keep[2] != keep[0])
            points[out++] = third;
        if (keep[3] != keep[2] && keep[3] != keep[1] && keep[3] != keep[0])
            points[out++] = last;
        i = end;
    }
    points.resize(out);
}
