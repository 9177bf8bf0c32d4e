#include "plot/fid_plot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/number_format.h"
#include "data/spectral_axis.h"
#include "plot/fid_plot_parts.h"
#include "plot/modern_plot.h"

namespace znmr::plot {

namespace {

using namespace detail;

void useAxisPen(const TFID_2D& set, Canvas& c) {
    c.setPenWidth(set.style.axisWidth);
    c.setPenColor(set.style.axisColor);
}

// ------------------------------------------------------------------------------ normal plot

// The vertical scale of the normal plot; the automatic ones are remembered in plotScale, so
// that switching autoscale off keeps the picture as it was.
double normalScale(TFID_2D& set, const TFID& r, int hp) {
    double s = set.plotScale;
    if (set.autoscale) {
        if (set.plotAbs) {
            const double m = r.abs.Max();
            s = m == 0 ? 1 : hp / (2 * m);
        } else {
            const double m = r.AbsMax();
            s = m <= 0 ? 1 : hp / (2 * m);
        }
        set.plotScale = static_cast<float>(s);
    } else if (set.receiverScale) {
        const std::int32_t na = r.actualNA;
        s = (na == 0 || set.repeatScan) ? hp / 16384.0 : hp / (na * 16384.0);
        set.plotScale = static_cast<float>(s);
    }
    return s;
}

void drawFrame(const TFID_2D& set, const Frame& f, Canvas& c) {
    useAxisPen(set, c);
    c.rectangle(f.left, f.top, f.right, f.bottom);
    for (const int x : {f.left + f.wp / 2, f.left + f.wp / 4, f.left + 3 * f.wp / 4}) {
        c.moveTo(x, f.bottom);
        c.lineTo(x, f.bottom - 10);
    }
}

// The five labels under the frame, from the left end's value l to the right end's value r.
void drawLabels(const Frame& f, double l, double r, std::string (*format)(double), Canvas& c) {
    c.textOut(f.left - 5, f.bottom, format(l));
    c.textOut(f.right - 20, f.bottom, format(r));
    c.textOut(f.left + f.wp / 2 - 15, f.bottom, format((l + r) / 2));
    c.textOut(f.left + f.wp / 4 - 15, f.bottom, format(0.75 * l + 0.25 * r));
    c.textOut(f.left + 3 * f.wp / 4 - 15, f.bottom, format(0.25 * l + 0.75 * r));
}

// One line of the bit grid: the level 2^n above (or below) y0, labelled with the number of
// receiver bits a signal of that size fills.
void drawBitLine(const Frame& f, int n, double sign, Canvas& c) {
    const double y = f.y0 + sign * std::ldexp(1.0, n) * f.s;
    c.moveTo(f.left, pixel(y));
    c.lineTo(f.right - 1, pixel(y));
    c.textOut(f.right - 50, pixel(y - 14), std::to_string(n + 1) + " bit");
}

void drawBitGrid(const TFID_2D& set, const Frame& f, Canvas& c) {
    c.setFontSize(9);
    c.setFontColor(set.style.axisColor);
    const double t = (f.y0 - f.top) / f.s;
    // No grid when the top half has no room or the scale is not a usable number.
    if (!(t > 0) || !std::isfinite(t))
        return;
    int n = static_cast<int>(roundEven(std::log2(t)));
    drawBitLine(f, n, -1, c);
    for (int more = 0; more < 3 && n > 0; ++more) {
        --n;
        drawBitLine(f, n, -1, c);
    }
    // Below the centre each line doubles the last, so a few dozen reach any surface.
    for (int lines = 0; lines < 2100; ++lines, ++n) {
        if (!(f.y0 + std::ldexp(1.0, n) * f.s < f.bottom))
            break;
        drawBitLine(f, n, 1, c);
    }
}

void drawAxis(const TFID_2D& set, const TFID& r, const Frame& f, Canvas& c) {
    c.setFontName(set.style.axisFontName);
    c.setFontStyle(set.style.axisFontStyle);
    c.setFontSize(set.style.axisFontSize);
    c.setFontColor(set.style.axisFontColor);
    const double al = set.al();
    const double dw = set.dw();
    const double xini = set.Fxini;
    const double xfin = set.Fxfin;
    const int labelTop = f.height - set.style.axisFontSize - 15;
    if (r.domain == TDomain::dmFrequency && ppmShown(set)) {
        // Decreasing to the right, as the frequency does.
        c.textOut(f.left + f.wp / 2 - pixel(1.5 * set.style.axisFontSize), labelTop, "ppm");
        drawLabels(f, pointPpm(set, xini), pointPpm(set, xfin), formatGeneral4, c);
        return;
    }
    if (r.domain == TDomain::dmFrequency) {
        // The spectrum runs from +1/(2 DW) on the left to -1/(2 DW) on the right; DW in us
        // gives kHz.
        c.textOut(f.left + f.wp / 2 - pixel(1.5 * set.style.axisFontSize), labelTop, "kHz");
        const double l = 500 / dw - xini * 1000 / (al * dw);
        const double rr = -500 / dw + (al - xfin - 1) * 1000 / (al * dw);
        drawLabels(f, l, rr, formatGeneral4, c);
        return;
    }
    c.textOut(f.left + f.wp / 2 - set.style.axisFontSize, labelTop, "ms");
    drawLabels(f, xini * dw / 1000, xfin * dw / 1000, formatGeneral5, c);
    // The axis pen of the frame is still set.
    const int zero = pixel(f.y0 - f.s * static_cast<double>(set.plotOffset));
    c.moveTo(f.left, zero);
    c.lineTo(f.right - 1, zero);
    drawBitGrid(set, f, c);
}

void drawNormal(TFID_2D& set, const TFID& r, Canvas& c) {
    if (set.style.axisStyle != AxisStyle::classic) {
        drawModernNormal(set, r, c);
        return;
    }
    Frame f = frameOf(set, c);
    f.s = normalScale(set, r, f.hp);
    c.setPenMode(PenMode::copy);
    c.setBrushColor(set.style.backgroundColor);
    c.fillRect(0, 0, f.width, f.height);
    drawFrame(set, f, c);
    drawAxis(set, r, f, c);
    drawChannels(set, r, f, c);
}

// ------------------------------------------------------------------------------- polar plot

void polarMark(int x, int y, int radius, Canvas& c) {
    c.ellipse(x - radius, y - radius, x + radius, y + radius);
}

// A point of the polar curve held on the surface: a value at or before the first pixel goes to
// it, one past the last pixel to the last.
int onSurface(double v, int size) {
    const int p = pixel(v);
    if (p <= 0)
        return 0;
    return p > size - 1 ? size - 1 : p;
}

void drawPolar(TFID_2D& set, const TFID& r, Canvas& c) {
    const int w = c.width();
    const int h = c.height();
    const double xo = h < w ? (w - h) / 2.0 : 0.0;
    double s = set.plotScale;
    if (set.autoscale) {
        double m = r.abs.Max();
        if (m == 0)
            m = 1;
        s = h / (2 * m);
        set.plotScale = static_cast<float>(s);
    } else if (set.receiverScale) {
        s = h / 16384.0;
        set.plotScale = static_cast<float>(s);
    }

    c.setPenMode(PenMode::copy);
    c.setBrushColor(set.style.backgroundColor);
    c.fillRect(0, 0, w, h);
    useAxisPen(set, c);
    const int rho = pixel(h / 2.0);
    const double cx = rho + xo;
    c.ellipse(pixel(cx) - rho, 0, pixel(cx) + rho, h);
    c.moveTo(pixel(xo), rho);
    c.lineTo(pixel(2 * rho + xo - 1), rho);
    c.moveTo(pixel(cx), 0);
    c.lineTo(pixel(cx), 2 * rho);

    if (r.AL() == 0)
        return;
    const std::uint32_t last = std::min(set.Fxfin, r.AL() - 1);
    if (set.Fxini > last)
        return;
    const auto xOf = [&](std::uint32_t i) { return s * r.real.sig[i] + rho + xo; };
    const auto yOf = [&](std::uint32_t i) { return rho - s * r.imag.sig[i]; };

    // The curve starts green and ends red, so that its direction can be read.
    c.setBrushColor(0x00FF00);
    polarMark(pixel(xOf(set.Fxini)), pixel(yOf(set.Fxini)), 5, c);

    c.setPenColor(set.style.polarPlotColor);
    c.setBrushColor(set.style.polarPlotColor);
    c.setPenWidth(set.style.penWidth);
    c.moveTo(onSurface(xOf(set.Fxini), w), onSurface(yOf(set.Fxini), h));
    for (std::uint32_t i = set.Fxini + 1; i <= last && i > set.Fxini; ++i) {
        const int x = onSurface(xOf(i), w);
        const int y = onSurface(yOf(i), h);
        if (set.penStyle == FpenStyle::circle)
            polarMark(x, y, set.style.penWidth, c);
        else
            c.lineTo(x, y);
    }

    c.setBrushColor(0xFF0000);
    polarMark(pixel(xOf(last)), pixel(yOf(last)), 5, c);
}

// ----------------------------------------------------------------------------------- cursor

bool cursorShown(const TFID_2D& set) {
    return set.length_2D() > 0 && set.plotMode == TplotMode::pmNormal && set.cursorOn;
}

int cursorX(const TFID_2D& set, const Canvas& c) {
    const int wp = c.width() - set.lMargin - set.rMargin;
    const double along = static_cast<double>(set.xPointLeft) - static_cast<double>(set.Fxini);
    return set.lMargin + pixel(wp * along / rangeSteps(set));
}

void cursorLine(const TFID_2D& set, int x, Canvas& c) {
    c.moveTo(x, set.tMargin);
    c.lineTo(x, c.height() - set.bMargin);
}

void useCursorPen(const TFID_2D& set, PenMode mode, Canvas& c) {
    c.setPenMode(mode);
    c.setPenWidth(set.style.cursorPenWidth);
    c.setPenColor(set.style.cursorColor);
}

// The values of record currentFID under the cursor. Every text ends in blanks that wipe the
// rest of a longer text drawn there before.
void drawReadout(const TFID_2D& set, Canvas& c) {
    if (set.currentFID >= set.length_2D())
        return;
    const TFID& r = set.FID[set.currentFID];
    const std::uint32_t p = set.xPointLeft;
    if (p >= r.AL())
        return;
    const double al = set.al();
    const double dw = set.dw();
    const double fromClick =
        static_cast<double>(p) - static_cast<double>(set.latestClickedXPosition);
    std::string unit;
    double position = 0;
    double distance = 0;
    if (r.domain == TDomain::dmFrequency && ppmShown(set)) {
        unit = " ppm        ";
        position = pointPpm(set, p);
        distance = pointsToPpm(set, fromClick);
    } else if (r.domain == TDomain::dmFrequency) {
        unit = " kHz        ";
        position = 500 / dw - static_cast<double>(p) * 1000 / (dw * al);
        distance = fromClick * 1000 / (al * dw);
    } else {
        unit = " ms        ";
        position = dw * 0.001 * p;
        distance = dw * 0.001 * fromClick;
    }
    // The readout shows the values as the data files keep them, in single precision.
    const float re = static_cast<float>(r.real.sig[p]);
    const float im = static_cast<float>(r.imag.sig[p]);
    const float magnitude = static_cast<float>(r.abs.sig[p]);
    const double phase =
        std::atan2(static_cast<double>(im), static_cast<double>(re)) * 180 / 3.1415926535;
    const std::string blanks(16, ' ');

    if (set.style.axisStyle != AxisStyle::classic) {
        const std::string shortUnit = unit.substr(0, unit.find_last_not_of(' ') + 1);
        drawModernReadout(
            set,
            {{set.style.canvasFontColor, "Cursor: " + std::to_string(p)},
             {set.style.canvasFontColor, formatGeneral5(position) + shortUnit},
             {set.style.canvasFontColor, "DeltaX = " + formatGeneral5(distance) + shortUnit},
             {set.style.realColor, "Real: " + formatGeneral5(re)},
             {set.style.imagColor, "Imag: " + formatGeneral5(im)},
             {set.style.absColor, "Abs: " + formatGeneral5(magnitude)},
             {set.style.canvasFontColor, "Phase: " + formatGeneral5(phase)}},
            c);
        return;
    }
    c.setBrushColor(set.style.backgroundColor);
    useCanvasFont(set, c);
    c.textOut(20, 3, "Cursor Position: " + std::to_string(p) + "      ");
    c.textOut(20, 25, formatGeneral5(position) + unit);
    c.textOut(150, 25, "DeltaX = " + formatGeneral5(distance) + unit);
    c.setFontColor(set.style.realColor);
    c.textOut(300, 3, "Real: " + formatGeneral5(re) + blanks);
    c.setFontColor(set.style.imagColor);
    c.textOut(300, 25, "Imag: " + formatGeneral5(im) + blanks);
    c.setFontColor(set.style.absColor);
    c.textOut(450, 3, "Abs: " + formatGeneral5(magnitude) + blanks);
    c.setFontColor(set.style.canvasFontColor);
    c.textOut(450, 25, "Phase: " + formatGeneral5(phase) + blanks);
}

} // namespace

void draw(TFID_2D& set, Canvas& canvas, std::uint32_t k) {
    if (k >= set.length_2D())
        return;
    const TFID& r = set.FID[k];
    if (set.plotMode == TplotMode::pmPolar)
        drawPolar(set, r, canvas);
    else
        drawNormal(set, r, canvas);
}

void drawCursor(TFID_2D& set, Canvas& canvas) {
    if (!cursorShown(set))
        return;
    useCursorPen(set, PenMode::copy, canvas);
    const int x = cursorX(set, canvas);
    cursorLine(set, x, canvas);
    set.oldx = x;
    set.cursorWasOff = false;
    drawReadout(set, canvas);
}

void overWriteCursor(TFID_2D& set, Canvas& canvas) {
    if (!cursorShown(set))
        return;
    canvas.setPenWidth(set.style.cursorPenWidth);
    canvas.setPenColor(set.style.cursorColor);
    canvas.setPenMode(PenMode::invert);
    if (!set.cursorWasOff)
        cursorLine(set, set.oldx, canvas);
    const int x = cursorX(set, canvas);
    if (x != set.oldx || set.cursorWasOff) {
        cursorLine(set, x, canvas);
        set.oldx = x;
        set.cursorWasOff = false;
        canvas.setPenMode(PenMode::copy);
        drawReadout(set, canvas);
    } else {
        // A second click on the same place takes the cursor away.
        set.cursorOn = false;
        set.cursorWasOff = true;
        canvas.setPenMode(PenMode::copy);
    }
}

void setXini(TFID_2D& set, std::uint32_t x) {
    if (x > set.al() - 2)
        set.Fxini = set.al() - 2;
    else if (x >= set.Fxfin)
        set.Fxini = set.Fxfin - 1;
    else
        set.Fxini = x;
    set.FxRange = static_cast<std::int32_t>(set.Fxfin - set.Fxini);
}

void setXfin(TFID_2D& set, std::uint32_t x) {
    if (x > set.al() - 1)
        set.Fxfin = set.al() - 1;
    else if (x <= set.Fxini)
        set.Fxfin = set.Fxini + 1;
    else
        set.Fxfin = x;
    set.FxRange = static_cast<std::int32_t>(set.Fxfin - set.Fxini);
}

void setVoffset(TFID_2D& set, float v) {
    set.FvOffset = std::isnan(v) ? 0.0f : std::clamp(v, -0.5f, 0.5f);
}

void setAxisFontSize(TFID_2D& set, std::int32_t k) {
    // The set keeps its own copy of the size (axisFonrSize) private, and the drawing does not
    // read it; the margin is what the size changes here.
    set.bMargin = static_cast<std::uint16_t>(5 * k);
}

} // namespace znmr::plot
