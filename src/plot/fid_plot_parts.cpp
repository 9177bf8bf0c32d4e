#include "plot/fid_plot_parts.h"

#include <algorithm>
#include <cmath>

#include "data/spectral_axis.h"

namespace znmr::plot::detail {

// Half-way values go to the even neighbour: the rounding the plot's pixel rules were made with
// (nearbyint under the default rounding mode).
double roundEven(double v) {
    return std::nearbyint(v);
}

// A pixel coordinate. A value far outside any surface (a huge scale, a point far off the polar
// plot) is held where the surface cannot show it rather than overflowing an int; NaN, from a
// record full of NaNs, goes to the origin.
int pixel(double v) {
    if (std::isnan(v))
        return 0;
    constexpr double far = 1e8;
    return static_cast<int>(std::clamp(roundEven(v), -far, far));
}

// The displayed range as a count of steps; a range of no steps (a one-point record) is drawn
// as one, so that the scale stays finite.
double rangeSteps(const TFID_2D& set) {
    const double steps = static_cast<double>(set.Fxfin) - static_cast<double>(set.Fxini);
    return steps > 0 ? steps : 1;
}

void useCanvasFont(const TFID_2D& set, Canvas& c) {
    c.setFontName(set.style.canvasFontName);
    c.setFontStyle(set.style.canvasFontStyle);
    c.setFontSize(set.style.canvasFontSize);
    c.setFontColor(set.style.canvasFontColor);
}

// A spectrum's axis is labelled in ppm when the set asks for it and has the axis.
bool ppmShown(const TFID_2D& set) {
    return set.ppmAxisShown && hasPpmAxis(set);
}

Frame frameOf(const TFID_2D& set, const Canvas& c) {
    Frame f{};
    f.width = c.width();
    f.height = c.height();
    f.wp = f.width - set.lMargin - set.rMargin;
    f.hp = f.height - set.tMargin - set.bMargin;
    f.top = set.tMargin;
    f.bottom = f.height - set.bMargin;
    f.left = set.lMargin;
    f.right = f.width - set.rMargin;
    f.xs = f.wp / rangeSteps(set);
    const double offset = std::isnan(set.FvOffset) ? 0.0 : static_cast<double>(set.FvOffset);
    f.y0 = set.tMargin + roundEven(f.hp / 2.0) + roundEven(f.hp * offset);
    return f;
}

double levelOf(const TFID_2D& set, const Frame& f, double v) {
    return roundEven(f.y0 - f.s * (v + static_cast<double>(set.plotOffset)));
}

// A curve point kept inside the frame: above it at the top edge, below it one pixel over the
// lower edge. The columns of many points keep their top one pixel lower, inside the outline.
int clipped(double y, const Frame& f, bool column) {
    if (y <= f.top)
        return column ? f.top + 1 : f.top;
    if (y >= f.bottom)
        return f.bottom - 1;
    return pixel(y);
}

// One channel from Fxini to Fxfin. Where points are closer than 0.4 pixel, a column from the
// smallest to the largest value of each group stands for the group, so that a long record
// shows its envelope and costs no more lines than the plot has pixels.
void drawCurve(const TFID_2D& set, const THalfFID& ch, const Frame& f, Canvas& c) {
    if (!(f.xs > 0) || !std::isfinite(f.xs))
        return; // no room between the margins
    if (ch.AL() == 0)
        return;
    const std::uint32_t last = std::min(set.Fxfin, ch.AL() - 1);
    if (set.Fxini > last)
        return;
    double x = f.left;
    c.moveTo(f.left, clipped(levelOf(set, f, ch.sig[set.Fxini]), f, false));
    long long i = std::max(1LL, static_cast<long long>(std::ceil(0.4 / f.xs)));
    while (i > 1 && (i - 1) * f.xs >= 0.4)
        --i;
    while (i * f.xs < 0.4)
        ++i;
    long long r = ch.AL() < 2 ? set.Fxini : set.Fxini + 1LL;
    for (; r <= last; r += i) {
        if (i == 1) {
            x += f.xs;
            c.lineTo(pixel(x),
                     clipped(levelOf(set, f, ch.sig[static_cast<std::size_t>(r)]), f, false));
        } else {
            const long long e = std::min<long long>(r + i, last);
            x += static_cast<double>(i) * f.xs;
            c.lineTo(pixel(x), clipped(levelOf(set, f, ch.Min(r, e)), f, true));
            c.lineTo(pixel(x), clipped(levelOf(set, f, ch.Max(r, e)), f, true));
        }
    }
}

void drawChannels(const TFID_2D& set, const TFID& r, const Frame& f, Canvas& c) {
    c.setPenWidth(set.style.penWidth);
    const struct {
        bool shown;
        TColor color;
        const THalfFID& channel;
    } channels[] = {{set.plotReal, set.style.realColor, r.real},
                    {set.plotImag, set.style.imagColor, r.imag},
                    {set.plotAbs, set.style.absColor, r.abs}};
    for (const auto& ch : channels) {
        if (!ch.shown)
            continue;
        c.setPenColor(ch.color);
        drawCurve(set, ch.channel, f, c);
    }
}

} // namespace znmr::plot::detail
