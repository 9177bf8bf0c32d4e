/*
 * Paints a timing diagram on a canvas and finds the program line under a pixel.
 * layoutTimingDiagram measures the text and stacks the channels, each a header for loops and marks
 * above its gate rows, into pixel boxes. The drawing steps and hitTest read these same boxes and
 * turn times into pixels through TimingLayout::x, so that a click meets what was painted. Painting
 * goes from back to front, and later steps cover earlier ones, so their order matters.
 * drawTimingDiagram returns its layout, which hitTest needs together with the same diagram.
 */
#include "plot/timing_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace znmr::plot {

namespace {

// In pixels, like the other constants here: the space between channels and beside labels.
constexpr int pad = 4;
// Rows shrink no further than this, so on a very low surface the diagram can run past the bottom
// edge.
constexpr int minRowHeight = 6;
// Ticks, labels and grid lines closer than this to the last one drawn are left out, so that a
// burst of short segments does not smear into a block.
constexpr int minTickSpacing = 3;
constexpr int minLabelGap = 6;

// Sets every font property anew, which also turns off the italics that drawAxis uses.
void useFont(Canvas& c, const TimingColors& colors, bool bold, TColor color) {
    c.setFontName(colors.fontName);
    c.setFontSize(colors.fontSize);
    c.setFontStyle({bold, false, false, false});
    c.setFontColor(color);
}

int maxDepthOf(const TimingDiagram& d, int channel) {
    // -1 stands for a channel without loops, so that the result plus one is the number of bracket
    // levels in either case.
    int depth = -1;
    for (const TimingLoop& l : d.loops)
        if (l.channel == channel)
            depth = std::max(depth, l.depth);
    return depth;
}

double channelEnd(const TimingDiagram& d, int channel) {
    const auto c = static_cast<std::size_t>(channel - 1);
    // A channel missing from the table ends at 0, which leaves its base line without length.
    return c < d.channelEndUs.size() ? d.channelEndUs[c] : 0;
}

bool hasMarks(const TimingDiagram& d, int channel) {
    return std::any_of(d.waits.begin(), d.waits.end(),
                       [channel](const TimingWait& w) { return w.channel == channel; }) ||
           std::any_of(d.repeats.begin(), d.repeats.end(),
                       [channel](const TimingRepeat& r) { return r.channel == channel; });
}

// Null for a channel without a gate row, as the layout makes no box for it; callers skip its marks
// then. The pointer leads into layout.channels and lasts only as long as that vector is unchanged.
const ChannelBox* boxOf(const TimingLayout& layout, int channel) {
    for (const ChannelBox& b : layout.channels)
        if (b.channel == channel)
            return &b;
    return nullptr;
}

// The strokes of a break across the axis, with a gap of the background between them.
void breakMark(Canvas& c, const TimingColors& colors, int cx, int y) {
    // Wipes out a short stretch of the axis line, so the axis has to be drawn before the mark.
    c.setBrushColor(colors.background);
    c.fillRect(cx - 1, y - 4, cx + 3, y + 5);
    c.setPenColor(colors.breakMark);
    c.setPenWidth(1);
    for (const int x : {cx - 3, cx + 1}) {
        c.moveTo(x, y + 3);
        c.lineTo(x + 4, y - 5);
    }
}

// A label centred on x, kept on the surface; left out when it would touch the last one.
void label(Canvas& c, int x, int y, const std::string& text, int& lastRight);

void drawEmpty(Canvas& c, const TimingColors& colors) {
    useFont(c, colors, false, colors.text);
    c.setBrushColor(colors.background);
    const std::string text = "No gate is switched on.";
    const TextExtent e = c.textExtent(text);
    c.textOut((c.width() - e.width) / 2, (c.height() - e.height) / 2, text);
}

void drawChannels(Canvas& c, const TimingDiagram& d, const TimingLayout& l,
                  const TimingColors& colors) {
    const int th = c.textExtent("Ag").height;
    for (const ChannelBox& b : l.channels) {
        c.setBrushColor(colors.channelBand);
        c.fillRect(0, b.top, l.width, b.rowsTop);
        useFont(c, colors, true, colors.text);
        c.textOut(pad, b.top + (b.rowsTop - b.top - th) / 2, "CH" + std::to_string(b.channel));
    }
    // Grid lines at the boundaries, through all the rows.
    c.setPenColor(colors.grid);
    c.setPenWidth(1);
    // The lines run from under the first header down to the axis in one stroke, so they also cross
    // the headers of the later channels.
    const int gridTop = l.channels.empty() ? l.axisTop : l.channels.front().rowsTop;
    // Starting at minus the spacing lets even a line at x = 0 through.
    int last = -minTickSpacing;
    for (const AxisPiece& p : d.axis.pieces) {
        const int x = l.x(d.axis, p.startUs);
        if (x - last < minTickSpacing)
            continue;
        c.moveTo(x, gridTop);
        c.lineTo(x, l.axisTop);
        last = x;
    }
}

void drawSelection(Canvas& c, const TimingDiagram& d, const TimingLayout& l,
                   const TimingColors& colors, const TimingSource& selected) {
    const ChannelBox* b = boxOf(l, selected.channel);
    if (b == nullptr)
        return;
    c.setBrushColor(colors.selected);
    // One listing line can have played several segments; each one whose source matches in channel,
    // listing line and program line is lit.
    for (const TimingBar& s : d.segments)
        if (s.source == selected) {
            const int x0 = l.x(d.axis, s.startUs);
            // One pixel wider on both sides than the bar drawn over it later, so that the
            // highlight still shows around a bar that fills the segment: a bar at pixel 100 alone
            // gets the strip from 99 up to 102.
            c.fillRect(x0 - 1, b->rowsTop, std::max(l.x(d.axis, s.endUs), x0 + 1) + 1, b->bottom);
        }
}

void drawRows(Canvas& c, const TimingDiagram& d, const TimingLayout& l,
              const TimingColors& colors) {
    const int th = c.textExtent("Ag").height;
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        const TimingRow& row = d.rows[i];
        // The layout pushes one box per row in the order of d.rows, so the same index serves both.
        const RowBox& box = l.rows[i];
        useFont(c, colors, false, colors.text);
        c.setBrushColor(colors.background);
        c.textOut(2 * pad, box.top + (box.bottom - box.top - th) / 2, row.gate);
        c.setPenColor(colors.grid);
        c.setPenWidth(1);
        // The base line stops where this channel's program ends, which may be before the end of
        // the axis.
        c.moveTo(l.plotLeft, box.bottom - 2);
        c.lineTo(l.x(d.axis, channelEnd(d, row.channel)), box.bottom - 2);
        // The modulo keeps the index inside the colour table.
        c.setBrushColor(colors.bars[(row.channel - 1) % sequence::kChannels]);
        for (const TimingBar& bar : row.bars) {
            const int x0 = l.x(d.axis, bar.startUs);
            // At least one pixel wide, so that a bar too short for the scale does not vanish.
            c.fillRect(x0, box.top + 2, std::max(l.x(d.axis, bar.endUs), x0 + 1), box.bottom - 2);
        }
    }
}

// The waits shaded through their channel's rows, behind the bars, with a line where they begin.
void drawWaitBands(Canvas& c, const TimingDiagram& d, const TimingLayout& l,
                   const TimingColors& colors) {
    for (const TimingWait& w : d.waits) {
        const ChannelBox* b = boxOf(l, w.channel);
        if (b == nullptr)
            continue;
        const int x0 = l.x(d.axis, w.startUs);
        const int x1 = l.x(d.axis, w.endUs);
        // A wait that passes at once, or whose length is unknown, has no band and shows only the
        // line at its start.
        if (x1 > x0) {
            c.setBrushColor(colors.waitBand);
            c.fillRect(x0, b->rowsTop, x1, b->bottom);
        }
        c.setPenColor(colors.wait);
        c.setPenWidth(1);
        c.moveTo(x0, b->rowsTop);
        c.lineTo(x0, b->bottom);
    }
}

// The window outlined on the receiver row, from the gate's rising edge for AL × DW.
void drawWindows(Canvas& c, const TimingDiagram& d, const TimingLayout& l,
                 const TimingColors& colors) {
    const int th = c.textExtent("Ag").height;
    for (const TimingWindow& w : d.windows)
        for (std::size_t i = 0; i < d.rows.size() && i < l.rows.size(); ++i) {
            if (d.rows[i].channel != w.channel || d.rows[i].gate != w.gate)
                continue;
            const RowBox& box = l.rows[i];
            const int x0 = l.x(d.axis, w.startUs);
            // The window's end is no boundary of the axis and may lie past the last piece, in
            // which case position goes on at that piece's scale.
            const int x1 = std::max(l.x(d.axis, w.endUs), x0 + 2);
            c.setPenColor(colors.window);
            c.setPenWidth(1);
            // Three sides only: top, right and bottom. The left one is left open at the gate's
            // rising edge.
            c.moveTo(x0, box.top + 1);
            c.lineTo(x1, box.top + 1);
            c.lineTo(x1, box.bottom - 2);
            c.lineTo(x0, box.bottom - 2);
            const int w0 = c.textExtent(w.label).width;
            // A row too low for the text keeps the outline without its label. Rows of th + 2, on
            // which minimumHeight is reckoned, are just high enough.
            if (box.bottom - box.top < th + 2)
                continue;
            // Inside the window at its end, or after it when a broken delay squeezes it.
            const bool inside = x1 - x0 > w0 + 2 * pad + 8;
            useFont(c, colors, false, colors.window);
            c.setBrushColor(colors.background);
            c.textOut(inside ? x1 - pad - w0 : x1 + pad, box.top + (box.bottom - box.top - th) / 2,
                      w.label);
        }
}

// The passes after the first of a repeating sequence, pale, wherever a copy still lands on a
// pixel of its own.
void drawRepeatedBars(Canvas& c, const TimingDiagram& d, const TimingLayout& l,
                      const TimingColors& colors) {
    // Bounds the work per bar when a very short pass repeats over a long time.
    constexpr int maxCopies = 512;
    for (const TimingRepeat& r : d.repeats) {
        const double pass = r.passEndUs - r.startUs;
        // A pass without length would put each copy on top of the bar itself.
        if (pass <= 0)
            continue;
        c.setBrushColor(colors.repeatBars[(r.channel - 1) % sequence::kChannels]);
        for (std::size_t i = 0; i < d.rows.size() && i < l.rows.size(); ++i) {
            if (d.rows[i].channel != r.channel)
                continue;
            const RowBox& box = l.rows[i];
            for (const TimingBar& bar : d.rows[i].bars) {
                // Bars outside the drawn pass, such as those before the repeat begins, are not
                // copied.
                if (bar.startUs < r.startUs || bar.endUs > r.passEndUs)
                    continue;
                int last = -1;
                // The copy k lies k passes later. With a pass from 0 to 10 µs repeated until 25, a
                // bar from 4 to 6 is copied to 14 to 16 and to 24 to 25, cut off at the end; the
                // third copy would start at 34 and ends the loop.
                for (int k = 1; k <= maxCopies; ++k) {
                    const double s = bar.startUs + k * pass;
                    if (s >= r.untilUs)
                        break;
                    const int x0 = l.x(d.axis, s);
                    // Copies that would touch the last one painted are skipped, not ended with a
                    // break, because a later piece of the axis may have a wider scale where they
                    // separate again.
                    if (x0 <= last)
                        continue;
                    const int x1 =
                        std::max(l.x(d.axis, std::min(bar.endUs + k * pass, r.untilUs)), x0 + 1);
                    c.fillRect(x0, box.top + 2, x1, box.bottom - 2);
                    last = x1;
                }
            }
        }
    }
}

// The line of marks under the loop brackets: the waits' labels and the repeats' brackets.
void drawMarks(Canvas& c, const TimingDiagram& d, const TimingLayout& l,
               const TimingColors& colors) {
    const int th = c.textExtent("Ag").height;
    for (const ChannelBox& b : l.channels) {
        // marksTop is -1 when the channel has neither waits nor repeats.
        if (b.marksTop < 0)
            continue;
        useFont(c, colors, false, colors.repeat);
        c.setPenColor(colors.repeat);
        c.setPenWidth(1);
        c.setBrushColor(colors.channelBand);
        // Shared by the repeats and the waits, which write on the same line. The repeats come
        // first, so a wait's label gives way to theirs.
        int lastRight = -minLabelGap;
        for (const TimingRepeat& r : d.repeats) {
            if (r.channel != b.channel)
                continue;
            const int x0 = l.x(d.axis, r.startUs);
            const int x1 = l.x(d.axis, r.untilUs);
            const int lineY = b.marksTop + th + 3;
            c.moveTo(x0, lineY + 3);
            c.lineTo(x0, lineY);
            c.lineTo(x1, lineY);
            c.lineTo(x1, lineY + 3);
            label(c, (x0 + x1) / 2, b.marksTop + 1, r.label, lastRight);
        }
        useFont(c, colors, false, colors.wait);
        c.setPenColor(colors.wait);
        for (const TimingWait& w : d.waits) {
            if (w.channel != b.channel)
                continue;
            const int x0 = l.x(d.axis, w.startUs);
            c.moveTo(x0, b.marksTop + th + 1);
            c.lineTo(x0, b.rowsTop);
            const int width = c.textExtent(w.label).width;
            // The label is dropped when it would come too close to the last one, but the mark
            // above is already drawn, so the wait can still be seen and clicked.
            if (x0 + 2 < lastRight + minLabelGap)
                continue;
            c.textOut(x0 + 2, b.marksTop + 1, w.label);
            lastRight = x0 + 2 + width;
        }
    }
}

void drawLoops(Canvas& c, const TimingDiagram& d, const TimingLayout& l,
               const TimingColors& colors) {
    const int th = c.textExtent("Ag").height;
    useFont(c, colors, false, colors.loop);
    c.setPenColor(colors.loop);
    c.setPenWidth(1);
    for (const TimingLoop& loop : d.loops) {
        const ChannelBox* b = boxOf(l, loop.channel);
        if (b == nullptr)
            continue;
        const int x0 = l.x(d.axis, loop.startUs);
        const int x1 = l.x(d.axis, loop.endUs);
        // The outermost loop has the top level and each deeper one the next below. Text at 1,
        // bracket line at th + 3 and its ends at th + 6 fill one level exactly.
        const int levelTop = b->top + loop.depth * l.loopLevelHeight;
        const int lineY = levelTop + th + 3;
        c.moveTo(x0, lineY + 3);
        c.lineTo(x0, lineY);
        c.lineTo(x1, lineY);
        c.lineTo(x1, lineY + 3);
        const int w = c.textExtent(loop.label).width;
        // A label wider than its bracket goes after it.
        const int lx = w + 2 * pad > x1 - x0 ? x1 + pad : (x0 + x1 - w) / 2;
        c.setBrushColor(colors.channelBand);
        c.textOut(lx, levelTop + 1, loop.label);
        // The length of one pass: at the bracket's right end when it fits there, else after the
        // count.
        if (loop.passLabel.empty())
            continue;
        const int pw = c.textExtent(loop.passLabel).width;
        // A bracket from 100 to 300 with a count 20 wide puts the count at 190; a pass label 30
        // wide then fits at 300 - 4 - 30 = 266, past 190 + 20 + 6 = 216. With the bracket ending
        // at 160 the count is at 120 and the same place, 126, is short of 146, so the pass label
        // goes to 144.
        const int inside = x1 - pad - pw;
        c.textOut(inside >= lx + w + minLabelGap ? inside : lx + w + pad, levelTop + 1,
                  loop.passLabel);
    }
}

// The broken pieces shaded behind each channel's rows.
void drawBrokenBands(Canvas& c, const TimingDiagram& d, const TimingLayout& l,
                     const TimingColors& colors) {
    c.setBrushColor(colors.brokenBand);
    // The shading begins one pixel in, so that the grid line at the start of the piece is not
    // painted over.
    for (const AxisPiece& p : d.axis.pieces)
        if (p.broken)
            for (const ChannelBox& b : l.channels)
                c.fillRect(l.x(d.axis, p.startUs) + 1, b.rowsTop, l.x(d.axis, p.endUs), b.bottom);
}

void drawBreaks(Canvas& c, const TimingDiagram& d, const TimingLayout& l,
                const TimingColors& colors) {
    // Inside a piece the scale is linear, so the middle of its time is also the middle of its
    // width.
    for (const AxisPiece& p : d.axis.pieces)
        if (p.broken)
            breakMark(c, colors, l.x(d.axis, (p.startUs + p.endUs) / 2), l.axisTop);
}

void label(Canvas& c, int x, int y, const std::string& text, int& lastRight) {
    const int w = c.textExtent(text).width;
    // On a surface 400 wide, a label of 40 centred on 395 is pushed back from 375 to 360. The
    // inner max keeps the upper limit from falling below 0, as clamp is undefined with crossed
    // limits; a label wider than the surface starts at 0.
    const int lx = std::clamp(x - w / 2, 0, std::max(0, c.width() - w));
    // A label left out does not move lastRight, so the next one is measured against the last label
    // really written.
    if (lx < lastRight + minLabelGap)
        return;
    c.textOut(lx, y, text);
    lastRight = lx + w;
}

void drawAxis(Canvas& c, const TimingDiagram& d, const TimingLayout& l,
              const TimingColors& colors) {
    const int th = c.textExtent("Ag").height;
    c.setPenColor(colors.text);
    c.setPenWidth(1);
    c.moveTo(l.plotLeft, l.axisTop);
    c.lineTo(l.plotRight, l.axisTop);
    useFont(c, colors, false, colors.text);
    c.setBrushColor(colors.background);
    // The start of each piece and the end of the last one give each boundary once.
    std::vector<double> times;
    for (const AxisPiece& p : d.axis.pieces)
        times.push_back(p.startUs);
    if (!d.axis.pieces.empty())
        times.push_back(d.axis.pieces.back().endUs);
    int lastTick = -minTickSpacing;
    int lastRight = -minLabelGap;
    for (const double t : times) {
        const int x = l.x(d.axis, t);
        // A tick left out takes its label with it.
        if (x - lastTick < minTickSpacing)
            continue;
        c.moveTo(x, l.axisTop);
        c.lineTo(x, l.axisTop + 4);
        lastTick = x;
        // The place comes from the time as drawn, the text from the real time with the loops'
        // other passes counted in.
        label(c, x, l.axisTop + 5, formatDuration(d.realUs(t)), lastRight);
    }
    // The true durations of the broken pieces, on their own line in italics.
    useFont(c, colors, false, colors.breakMark);
    // Must follow useFont, which switches the italics off.
    c.setFontStyle({false, true, false, false});
    // Starts afresh, as this second line of text cannot collide with the tick labels above it.
    lastRight = -minLabelGap;
    for (const AxisPiece& p : d.axis.pieces)
        if (p.broken)
            label(c, l.x(d.axis, (p.startUs + p.endUs) / 2), l.axisTop + 7 + th,
                  formatDuration(p.endUs - p.startUs), lastRight);
}

} // namespace

int TimingLayout::x(const TimeAxis& axis, double us) const {
    // The single conversion from time to pixel; drawing and hit testing both round here and so
    // agree on each edge.
    return plotLeft + static_cast<int>(std::lround(axis.position(us) * pixelsPerUnit));
}

TimingLayout layoutTimingDiagram(const TimingDiagram& d, Canvas& c, const TimingColors& colors) {
    TimingLayout l;
    l.width = c.width();
    l.height = c.height();
    // The channel names are drawn bold and the gate names regular, so each is measured in its own
    // font.
    useFont(c, colors, true, colors.text);
    int labelWidth = c.textExtent("CH0").width;
    const int th = c.textExtent("Ag").height;
    useFont(c, colors, false, colors.text);
    for (const TimingRow& row : d.rows)
        labelWidth = std::max(labelWidth, c.textExtent(row.gate).width);
    // Gate names start at 2 · pad, which leaves one pad between the longest of them and the plot.
    l.plotLeft = 3 * pad + labelWidth;
    // The room on the right is for the label of the last tick. On a narrow surface the plot keeps
    // a width of at least one pixel.
    l.plotRight = std::max(l.plotLeft + 1, l.width - 2 * th);
    l.loopLevelHeight = th + 6;
    const int axisHeight = 2 * th + 12;

    std::vector<int> channels;
    // Compares with the last channel alone, which relies on the rows being sorted by channel.
    // Channels without rows get no box.
    for (const TimingRow& row : d.rows)
        if (channels.empty() || channels.back() != row.channel)
            channels.push_back(row.channel);
    int fixed = pad + axisHeight;
    std::vector<int> headers;
    for (const int ch : channels) {
        // The loop levels, plus one line for marks if there are any; the header never gets lower
        // than the channel's name needs.
        const int levels = maxDepthOf(d, ch) + 1 + (hasMarks(d, ch) ? 1 : 0);
        headers.push_back(std::max(th + 4, levels * l.loopLevelHeight));
        fixed += headers.back() + pad;
    }
    const int rowCount = static_cast<int>(d.rows.size());
    // Rows share the height left over, within limits. With th = 12, two rows and one header of 18,
    // fixed is 4 + 36 + 18 + 4 = 62; a height of 300 would give 119 per row, which is cut to 22. A
    // negative remainder ends at minRowHeight.
    l.rowHeight =
        rowCount == 0 ? th + 10 : std::clamp((l.height - fixed) / rowCount, minRowHeight, th + 10);
    // The height at which the rows still have room for their text, here 62 + 2 · 14 = 90.
    l.minimumHeight = fixed + rowCount * (th + 2);

    int y = pad;
    std::size_t r = 0;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        ChannelBox b{channels[k], y, -1, y + headers[k], 0};
        // The line of marks lies below the deepest loop level, directly above the rows.
        if (hasMarks(d, b.channel))
            b.marksTop = b.top + (maxDepthOf(d, b.channel) + 1) * l.loopLevelHeight;
        y = b.rowsTop;
        // r runs on across the channels, so each row is placed once, under its own channel.
        for (; r < d.rows.size() && d.rows[r].channel == b.channel; ++r) {
            l.rows.push_back({y, y + l.rowHeight});
            y += l.rowHeight;
        }
        b.bottom = y;
        l.channels.push_back(b);
        y += pad;
    }
    l.axisTop = y + 2;
    const double total = d.axis.totalWidth();
    // An axis without length puts all times at plotLeft instead of dividing by zero.
    l.pixelsPerUnit = total > 0 ? (l.plotRight - l.plotLeft) / total : 0;
    return l;
}

TimingLayout drawTimingDiagram(Canvas& c, const TimingDiagram& d, const TimingColors& colors,
                               const std::optional<TimingSource>& selected) {
    const TimingLayout l = layoutTimingDiagram(d, c, colors);
    c.setPenMode(PenMode::copy);
    c.setBrushColor(colors.background);
    c.fillRect(0, 0, l.width, l.height);
    // Without rows the layout holds no boxes either, so hitTest finds nothing in it.
    if (d.rows.empty()) {
        drawEmpty(c, colors);
        return l;
    }
    drawChannels(c, d, l, colors);
    // The bands and the selection are filled areas and come before the bars, which they would
    // otherwise cover.
    drawBrokenBands(c, d, l, colors);
    drawWaitBands(c, d, l, colors);
    if (selected)
        drawSelection(c, d, l, colors, *selected);
    drawRows(c, d, l, colors);
    drawRepeatedBars(c, d, l, colors);
    drawWindows(c, d, l, colors);
    drawLoops(c, d, l, colors);
    drawMarks(c, d, l, colors);
    drawAxis(c, d, l, colors);
    // After drawAxis, as the marks cut gaps into its line.
    drawBreaks(c, d, l, colors);
    return l;
}

std::optional<TimingSource> hitTest(const TimingDiagram& d, const TimingLayout& l, int x, int y) {
    constexpr int slack = 2; // a bar of one pixel is still hit a little beside it
    for (std::size_t i = 0; i < d.rows.size() && i < l.rows.size(); ++i) {
        if (y < l.rows[i].top || y >= l.rows[i].bottom)
            continue;
        const TimingBar* best = nullptr;
        // Starts one past the slack, so that a bar farther away than 2 pixels is never taken; of
        // two equally near bars the first one wins.
        int bestDistance = slack + 1;
        for (const TimingBar& bar : d.rows[i].bars) {
            const int x0 = l.x(d.axis, bar.startUs);
            const int x1 = std::max(l.x(d.axis, bar.endUs), x0 + 1);
            // x1 itself is outside the bar, hence the + 1 on the right. A bar on pixel 100 alone
            // has x0 = 100 and x1 = 101, so 98 and 102 both lie at distance 2 and hit, while 97
            // and 103 miss.
            const int distance = x < x0 ? x0 - x : x >= x1 ? x - x1 + 1 : 0;
            if (distance < bestDistance) {
                best = &bar;
                bestDistance = distance;
            }
        }
        if (best != nullptr)
            return best->source;
        // No bar near in this row: the search goes on with the channel's segments below, which
        // cover the times when the gate is off.
        break;
    }
    for (const ChannelBox& b : l.channels) {
        if (y < b.top || y >= b.bottom)
            continue;
        if (y >= b.rowsTop) {
            for (const TimingBar& s : d.segments)
                if (s.source.channel == b.channel && x >= l.x(d.axis, s.startUs) &&
                    x < l.x(d.axis, s.endUs))
                    return s.source;
            return std::nullopt;
        }
        // The line of marks: the wait whose mark is nearest, else the repeat under the pixel.
        if (b.marksTop >= 0 && y >= b.marksTop) {
            const TimingSource* best = nullptr;
            int bestDistance = slack + 1;
            for (const TimingWait& w : d.waits)
                if (w.channel == b.channel) {
                    // A wait is hit only close to the line at its start, not along its band or its
                    // label.
                    const int distance = std::abs(x - l.x(d.axis, w.startUs));
                    if (distance < bestDistance) {
                        best = &w.source;
                        bestDistance = distance;
                    }
                }
            if (best != nullptr)
                return *best;
            for (const TimingRepeat& r : d.repeats)
                if (r.channel == b.channel && x >= l.x(d.axis, r.startUs) &&
                    x <= l.x(d.axis, r.untilUs))
                    return r.source;
            return std::nullopt;
        }
        // Reverses the levels of drawLoops: with levels 18 high, 20 pixels below the top is depth
        // 1. The max guards against a layout that was never filled in.
        const int depth = (y - b.top) / std::max(1, l.loopLevelHeight);
        // The whole width of the bracket at that level counts, both ends included, but a label
        // written beside it does not.
        for (const TimingLoop& loop : d.loops)
            if (loop.channel == b.channel && loop.depth == depth &&
                x >= l.x(d.axis, loop.startUs) && x <= l.x(d.axis, loop.endUs))
                return loop.source;
    }
    return std::nullopt;
}

} // namespace znmr::plot
