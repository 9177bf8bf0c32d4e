#include "plot/modern_plot.h"

#include <algorithm>
#include <cmath>

#include "data/spectral_axis.h"
#include "plot/axis_ticks.h"
#include "plot/fid_plot_parts.h"

namespace znmr::plot::detail {

namespace {

// A label never closer to its neighbour than this, in pixels.
constexpr int labelGap = 12;
constexpr int tickLength = 6;

bool isSpectrum(const TFID& r) {
    return r.domain == TDomain::dmFrequency;
}

// Half way between the axis colour and the background: the grid stays behind the curves.
TColor gridColor(const PlotStyle& s) {
    const auto mix = [&](int shift) {
        const int a = static_cast<int>((s.axisColor >> shift) & 0xFF);
        const int b = static_cast<int>((s.backgroundColor >> shift) & 0xFF);
        return static_cast<TColor>((a + b) / 2) << shift;
    };
    return mix(16) | mix(8) | mix(0);
}

// The axis value of a point and its unit: ms for a signal, kHz or ppm for a spectrum.
struct AxisUnit {
    std::string unit;
    double (*value)(const TFID_2D&, double);
};

AxisUnit axisUnit(const TFID_2D& set, const TFID& r) {
    if (isSpectrum(r) && ppmShown(set))
        return {"ppm", [](const TFID_2D& s, double p) { return pointPpm(s, p); }};
    if (isSpectrum(r))
        return {"kHz", [](const TFID_2D& s, double p) {
                    return 500 / s.dw() - p * 1000 / (s.al() * s.dw());
                }};
    return {"ms", [](const TFID_2D& s, double p) { return p * s.dw() / 1000; }};
}

// The largest size of the shown channels over the shown range: what autoscale fills the plot
// with, so that a zoomed region is seen at full height.
double shownMaximum(const TFID_2D& set, const TFID& r) {
    if (r.AL() == 0)
        return 0;
    const long long from = set.Fxini;
    const long long to = std::min<long long>(set.Fxfin, r.AL() - 1);
    if (from > to)
        return 0;
    double m = 0;
    const struct {
        bool shown;
        const THalfFID& ch;
    } channels[] = {{set.plotReal, r.real}, {set.plotImag, r.imag}, {set.plotAbs, r.abs}};
    bool any = false;
    for (const auto& c : channels)
        if (c.shown) {
            any = true;
            m = std::max({m, std::abs(c.ch.Max(from, to)), std::abs(c.ch.Min(from, to))});
        }
    if (!any)
        m = std::max(r.real.AbsMax(from, to), r.imag.AbsMax(from, to));
    return std::isfinite(m) ? m : 0;
}

// The vertical scale: autoscale leaves a twentieth of the height free above a spectrum's
// highest point and a twentieth at both edges of a signal.
double modernScale(TFID_2D& set, const TFID& r, const Frame& f) {
    if (!set.autoscale) {
        // The receiver scale and the manual one are the classic ones.
        double s = set.plotScale;
        if (set.receiverScale) {
            const std::int32_t na = r.actualNA;
            s = (na == 0 || set.repeatScan) ? f.hp / 16384.0 : f.hp / (na * 16384.0);
            set.plotScale = static_cast<float>(s);
        }
        return s;
    }
    const double m = shownMaximum(set, r);
    const double room = isSpectrum(r) ? 0.75 * f.hp : 0.45 * f.hp;
    const double s = m > 0 ? room / m : 1;
    set.plotScale = static_cast<float>(s);
    return s;
}

} // namespace

void drawBottomAxis(const TFID_2D& set, const TFID& r, const Frame& f, Canvas& c) {
    const AxisUnit axis = axisUnit(set, r);
    const double v0 = axis.value(set, set.Fxini);
    const double v1 = axis.value(set, set.Fxfin);
    c.setFontName(set.style.axisFontName);
    c.setFontStyle(set.style.axisFontStyle);
    c.setFontSize(set.style.axisFontSize);
    c.setFontColor(set.style.axisFontColor);
    c.setBrushColor(set.style.backgroundColor);
    // As many ticks as labels of the widest kind fit with a gap between them.
    const int widest = std::max(c.textExtent(tickLabel(v0, std::abs(v1 - v0) / 10)).width,
                                c.textExtent(tickLabel(v1, std::abs(v1 - v0) / 10)).width) +
                       labelGap;
    const int count = std::clamp(f.wp / std::max(widest, 1), 2, 12);
    const AxisTicks ticks = roundTicks(v0, v1, count);
    if (!(v1 != v0))
        return;
    const int labelTop = f.bottom + 3;
    int lastRight = -labelGap;
    int labelHeight = 0;
    // From the left, so that overlapping labels are dropped from the right.
    std::vector<std::pair<int, double>> placed;
    for (const double v : ticks.values) {
        const double along = (v - v0) / (v1 - v0);
        placed.push_back({f.left + pixel(along * f.wp), v});
    }
    std::sort(placed.begin(), placed.end());
    for (const auto& [x, v] : placed) {
        c.setPenColor(gridColor(set.style));
        c.moveTo(x, f.top + 1);
        c.lineTo(x, f.bottom - 1);
        c.setPenColor(set.style.axisColor);
        c.moveTo(x, f.bottom);
        c.lineTo(x, f.bottom - tickLength);
        const std::string text = tickLabel(v, ticks.step);
        const TextExtent e = c.textExtent(text);
        labelHeight = std::max(labelHeight, e.height);
        const int left = std::clamp(x - e.width / 2, 0, std::max(0, f.width - e.width));
        if (left < lastRight + labelGap)
            continue;
        c.textOut(left, labelTop, text);
        lastRight = left + e.width;
    }
    // The unit under the right end of the labels.
    const TextExtent e = c.textExtent(axis.unit);
    c.textOut(std::max(0, f.right - e.width), labelTop + labelHeight + 1, axis.unit);
}

namespace {

void drawIntensityTicks(const TFID_2D& set, const Frame& f, Canvas& c) {
    if (!(f.s > 0) || !std::isfinite(f.s))
        return;
    const double offset = static_cast<double>(set.plotOffset);
    const double top = (f.y0 - f.top) / f.s - offset;
    const double bottom = (f.y0 - f.bottom) / f.s - offset;
    const AxisTicks ticks = roundTicks(bottom, top, std::clamp(f.hp / 25, 2, 10));
    const bool labelled = set.style.axisStyle == AxisStyle::modernScaled;
    c.setFontName(set.style.axisFontName);
    c.setFontStyle(set.style.axisFontStyle);
    c.setFontSize(std::max(1, set.style.axisFontSize - 2));
    c.setFontColor(set.style.axisFontColor);
    c.setBrushColor(set.style.backgroundColor);
    for (const double v : ticks.values) {
        const int y = pixel(f.y0 - f.s * (v + offset));
        if (y <= f.top || y >= f.bottom)
            continue;
        c.setPenColor(v == 0 ? set.style.axisColor : gridColor(set.style));
        c.moveTo(f.left + 1, y);
        c.lineTo(f.right - 1, y);
        if (!labelled)
            continue;
        // Inside the frame, just above its line: the margins of the classic geometry have no
        // room for the numbers.
        const std::string text = tickLabel(v, ticks.step);
        const TextExtent e = c.textExtent(text);
        if (y - e.height - 1 > f.top)
            c.textOut(f.left + 3, y - e.height - 1, text);
    }
}

} // namespace

void drawModernNormal(TFID_2D& set, const TFID& r, Canvas& c) {
    Frame f = frameOf(set, c);
    if (isSpectrum(r)) {
        // The baseline in the lower fifth: the lines of a spectrum rise above it.
        const double offset = std::isnan(set.FvOffset) ? 0.0 : static_cast<double>(set.FvOffset);
        f.y0 = set.tMargin + roundEven(0.8 * f.hp) + roundEven(f.hp * offset);
    }
    f.s = modernScale(set, r, f);
    c.setPenMode(PenMode::copy);
    c.setBrushColor(set.style.backgroundColor);
    c.fillRect(0, 0, f.width, f.height);
    c.setPenWidth(1);
    drawIntensityTicks(set, f, c);
    drawBottomAxis(set, r, f, c);
    c.setPenWidth(set.style.axisWidth);
    c.setPenColor(set.style.axisColor);
    c.setBrushColor(set.style.backgroundColor);
    // The outline only: the grid inside stays.
    c.moveTo(f.left, f.top);
    c.lineTo(f.right, f.top);
    c.lineTo(f.right, f.bottom);
    c.lineTo(f.left, f.bottom);
    c.lineTo(f.left, f.top);
    drawChannels(set, r, f, c);
}

void drawModernReadout(const TFID_2D& set, const std::vector<ReadoutText>& texts, Canvas& c) {
    useCanvasFont(set, c);
    c.setBrushColor(set.style.backgroundColor);
    c.fillRect(0, 0, c.width(), std::max<int>(0, set.tMargin - 1));
    constexpr int gap = 14;
    constexpr int edge = 4;
    int x = edge;
    int y = 3;
    for (const ReadoutText& t : texts) {
        const TextExtent e = c.textExtent(t.text);
        if (x > edge && x + e.width > c.width() - edge) {
            x = edge;
            y += e.height + 1;
        }
        c.setFontColor(t.color);
        c.textOut(x, y, t.text);
        x += e.width + gap;
    }
}

} // namespace znmr::plot::detail
