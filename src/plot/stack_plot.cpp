/*
 * Draws the records of a data set above one another over a shared horizontal axis, and finds the
 * record nearest to a height on the surface. Both take their layout from stackGeometry, which
 * derives one scale and a baseline for each record, so a picked height matches the picture as long
 * as the size, margins, shown range and channels are the same.
 */
#include "plot/stack_plot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/number_format.h"
#include "plot/fid_plot_parts.h"
#include "plot/modern_plot.h"

namespace znmr::plot {

namespace {

using namespace detail;

// Only one channel is drawn per record: real wins over imaginary, imaginary over absolute, and
// real also serves when none is switched on.
const THalfFID& shownChannel(const TFID_2D& set, const TFID& r) {
    if (set.plotReal || (!set.plotImag && !set.plotAbs))
        return r.real;
    return set.plotImag ? r.imag : r.abs;
}

struct StackGeometry {
    Frame frame{};
    std::vector<double> baselines; // of each record, from the bottom up
};

StackGeometry stackGeometry(const TFID_2D& set, int width, int height) {
    StackGeometry g;
    Frame& f = g.frame;
    f.width = width;
    f.height = height;
    f.left = set.lMargin;
    f.right = width - set.rMargin;
    f.top = set.tMargin;
    f.bottom = height - set.bMargin;
    f.wp = f.right - f.left;
    f.hp = f.bottom - f.top;
    f.xs = f.wp / rangeSteps(set);
    const std::uint32_t n = set.length_2D();
    if (n == 0 || set.al() == 0)
        return g;
    // One scale for all: the largest excursion either way over the shown points.
    const long long from = set.Fxini;
    const long long to = std::min<long long>(set.Fxfin, set.al() - 1);
    // Starting from 0 keeps both excursions from going negative: a trace wholly above zero has
    // down 0, and its baseline may sit on the frame's bottom.
    double up = 0;
    double down = 0;
    for (const TFID& r : set.FID) {
        // A record too short for the range has no say in the scale, but still gets a baseline
        // below.
        if (r.AL() == 0 || from > to || to >= r.AL())
            continue;
        const THalfFID& ch = shownChannel(set, r);
        up = std::max(up, ch.Max(from, to));
        down = std::max(down, -ch.Min(from, to));
    }
    const double top = std::max(up, down);
    if (!(top > 0) || !std::isfinite(top)) {
        f.s = 1;
    } else {
        // A trace may rise into the next ones: the height of a full one is 40% of the plot (90%
        // alone), and the records share what is left.
        const double trace = f.hp * (n > 1 ? 0.4 : 0.9);
        f.s = trace / top;
    }
    const double below = down * f.s;
    const double above = up * f.s;
    // With hp 400, five records, up 100 and down 20, the scale is 160 / 100 = 1.6, so below is 32,
    // above 160 and the spacing (400 - 192) / 4 = 52. The top baseline is then 32 + 4 * 52 = 240
    // above the bottom, and its highest point just reaches the frame's top.
    const double spacing = n > 1 ? std::max(0.0, (f.hp - below - above) / (n - 1)) : 0;
    for (std::uint32_t k = 0; k < n; ++k)
        g.baselines.push_back(f.bottom - below - k * spacing);
    return g;
}

// k counts from 0, so a record without a delay of its own is labelled one higher: k = 4 reads "5".
std::string recordLabel(const TFID_2D& set, std::uint32_t k) {
    if (k < set.arrayedDelaysSeconds.size())
        return (set.arrayedDelayName.empty() ? std::string() : set.arrayedDelayName + " ") +
               formatGeneral4(set.arrayedDelaysSeconds[k]) + " s";
    return std::to_string(k + 1);
}

} // namespace

void drawStack(TFID_2D& set, Canvas& c) {
    if (set.length_2D() == 0)
        return;
    StackGeometry g = stackGeometry(set, c.width(), c.height());
    // A reference, so setting y0 in the loop moves the curve that drawCurve draws next.
    Frame& f = g.frame;
    c.setPenMode(PenMode::copy);
    c.setBrushColor(set.style.backgroundColor);
    c.fillRect(0, 0, f.width, f.height);
    c.setPenWidth(1);
    drawBottomAxis(set, set.FID[0], f, c);
    c.setPenWidth(set.style.axisWidth);
    c.setPenColor(set.style.axisColor);
    c.moveTo(f.left, f.top);
    c.lineTo(f.right, f.top);
    c.lineTo(f.right, f.bottom);
    c.lineTo(f.left, f.bottom);
    c.lineTo(f.left, f.top);
    // From the top record down, so that the lower ones are drawn over those behind them.
    c.setFontSize(std::max(1, set.style.axisFontSize - 2));
    // Font name and style are still those drawBottomAxis set; only size and colour are set again.
    c.setFontColor(set.style.axisFontColor);
    // The test comes before the decrement, so the body sees n - 1 down to 0 and the unsigned
    // counter ends the loop properly.
    for (std::uint32_t k = set.length_2D(); k-- > 0;) {
        f.y0 = g.baselines[k];
        c.setPenWidth(1);
        c.setPenColor(set.style.axisColor);
        c.moveTo(f.left + 1, pixel(f.y0));
        c.lineTo(f.right - 1, pixel(f.y0));
        c.setPenWidth(std::max(1, set.style.penWidth - 1));
        c.setPenColor(set.style.realColor);
        drawCurve(set, shownChannel(set, set.FID[k]), f, c);
        const std::string label = recordLabel(set, k);
        const TextExtent e = c.textExtent(label);
        c.textOut(std::max(0, f.right - e.width - 3), pixel(f.y0) - e.height - 1, label);
    }
    set.plotScale = static_cast<float>(f.s);
}

std::optional<std::uint32_t> stackRecordAt(const TFID_2D& set, int width, int height, int y) {
    const StackGeometry g = stackGeometry(set, width, height);
    if (g.baselines.empty())
        return std::nullopt;
    std::uint32_t best = 0;
    // The strict comparison leaves a tie with the lower record: between baselines 368 and 316, y =
    // 342 gives record 0 and y = 340 record 1. A height outside the frame still gives the nearest
    // record.
    for (std::uint32_t k = 1; k < g.baselines.size(); ++k)
        if (std::abs(g.baselines[k] - y) < std::abs(g.baselines[best] - y))
            best = k;
    return best;
}

} // namespace znmr::plot
