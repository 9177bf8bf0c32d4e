/*
 * Scales relaxation measurements to a common height and draws them as points with their fitted
 * curves, in one frame with axes and a legend. Data passes through in two stages: relaxationSeries
 * turns one measurement and its fit into a scaled series, sampling the curve at the delays from
 * fitPlotDelays, and drawRelaxationFits takes the finished series and finds one range that holds
 * them all. An Axes value built from that range then maps ticks, points and curves alike to
 * pixels. Nothing is kept between calls, but the canvas is left with the last pen, brush and font
 * set here.
 */
#include "plot/fit_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/number_format.h"

namespace znmr::plot {

namespace {

constexpr TColor background = 0x000000;
constexpr TColor frameColor = 0x555555;
constexpr TColor labelColor = 0x00FFFF;
constexpr std::array<TColor, 6> seriesColors{0xFF5555, 0x55FF55, 0xFFFF55,
                                             0x55AAFF, 0xFF55FF, 0xFFAA00};
// The bottom margin has to hold the tick labels, 6 pixels under the frame, and the axis title, 24
// pixels under it.
constexpr int marginLeft = 80, marginRight = 20, marginTop = 20, marginBottom = 45;
constexpr int pointRadius = 3;
constexpr int ticks = 5;

// The callers test for an empty list first, so the 0 never enters a range.
double smallest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double largest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Delays from 0.01 to 1 span a factor of 100 and go logarithmic; 0.1 to 2 is a factor of 20 and
// stays linear. A delay of zero forces the linear axis, as it has no logarithm.
bool logarithmic(double from, double to) {
    return from > 0 && to / from >= 30;
}

// Pixel coordinates of the frame for delay and value ranges.
struct Axes {
    double x0, x1, y0, y1;
    bool logX;
    int left, top, right, bottom;

    // Needs x1 above x0 and, with logX, positive delays. On a logarithmic axis from 0.01 to 1, a
    // delay of 0.1 gives u = 0.5, the middle of the frame.
    double xOf(double t) const {
        const double u = logX ? (std::log10(t) - std::log10(x0)) / (std::log10(x1) - std::log10(x0))
                              : (t - x0) / (x1 - x0);
        return left + u * (right - left);
    }
    // Subtracted from bottom because pixel rows grow downwards.
    double yOf(double v) const { return bottom - (v - y0) / (y1 - y0) * (bottom - top); }
};

// 1, 2 or 5 times a power of ten, the nearest at or above `rough`.
double niceStep(double rough) {
    const double decade = std::pow(10, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * decade >= rough)
            return m * decade;
    return 10 * decade;
}

int pixel(double v) {
    return static_cast<int>(std::lrint(std::clamp(v, -1e6, 1e6)));
}

} // namespace

// Both ends are included, which is why fewer than two points are refused: count - 1 is the
// divisor. Three points over 0.01 to 1 are 0.01, 0.1 and 1, equally spaced on the logarithmic
// axis.
std::vector<double> fitPlotDelays(const std::vector<double>& delays, int count) {
    std::vector<double> out;
    if (delays.empty() || count < 2)
        return out;
    const double from = smallest(delays), to = largest(delays);
    const bool logX = logarithmic(from, to);
    for (int i = 0; i < count; ++i) {
        const double u = static_cast<double>(i) / (count - 1);
        out.push_back(logX ? from * std::pow(to / from, u) : from + u * (to - from));
    }
    return out;
}

FitPlotSeries relaxationSeries(std::string label, RelaxationModel model,
                               const std::vector<double>& delays,
                               const std::vector<double>& intensities, const RelaxationFit& fit) {
    FitPlotSeries s;
    s.label = std::move(label);
    double scale = 0;
    if (fit.ok()) {
        // Dividing by the magnitude keeps the sign of the data: with M0 = -200, an intensity of
        // -100 plots at -0.5.
        scale = std::fabs(fit.M0);
        s.label +=
            std::string(": ") + relaxationTimeName(model) + " " + formatGeneral(fit.T, 4) + " s";
    } else {
        for (const double v : intensities)
            scale = std::max(scale, std::fabs(v));
        s.label += ": fit failed";
    }
    // Covers all-zero intensities, and a NaN too, which fails the comparison.
    if (!(scale > 0))
        scale = 1;
    s.delays = delays;
    for (const double v : intensities)
        s.values.push_back(v / scale);
    // After a failed fit the curve lists stay empty, so the series is drawn as points only.
    if (fit.ok()) {
        s.curveDelays = fitPlotDelays(delays);
        for (const double d : s.curveDelays)
            s.curveValues.push_back(relaxationCurve(model, fit, d) / scale);
    }
    return s;
}

void drawRelaxationFits(const std::vector<FitPlotSeries>& series, const std::string& valueLabel,
                        Canvas& canvas) {
    canvas.setPenMode(PenMode::copy);
    canvas.setPenWidth(1);
    canvas.setBrushColor(background);
    canvas.fillRect(0, 0, canvas.width(), canvas.height());

    // The inverted infinite range lets the first value set both ends; if it is still infinite
    // after the loop, there is nothing to plot and only the background remains.
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    for (const FitPlotSeries& s : series) {
        for (const auto* v : {&s.delays, &s.curveDelays})
            if (!v->empty()) {
                x0 = std::min(x0, smallest(*v));
                x1 = std::max(x1, largest(*v));
            }
        for (const auto* v : {&s.values, &s.curveValues})
            if (!v->empty()) {
                y0 = std::min(y0, smallest(*v));
                y1 = std::max(y1, largest(*v));
            }
    }
    if (!std::isfinite(x0) || !std::isfinite(y0))
        return;
    // Zero is always taken in, so the zero line lies inside the frame. Values from 0 to 1 become
    // -0.05 to 1.05; if all are zero, the fallback of 1 still gives the range a height to divide
    // by.
    y0 = std::min(y0, 0.0);
    y1 = std::max(y1, 0.0);
    const double pad = 0.05 * (y1 - y0 > 0 ? y1 - y0 : 1);
    y0 -= pad;
    y1 += pad;
    const bool logX = logarithmic(x0, x1);
    // Equal delays have a ratio of 1 and so a linear axis: a lone delay of 3 gets the range 2 to
    // 4. This must come before Axes is built, since xOf divides by the width.
    if (!(x1 > x0)) {
        x0 = logX ? x0 / 2 : x0 - 1;
        x1 = logX ? x1 * 2 : x1 + 1;
    }
    const Axes a{x0,
                 x1,
                 y0,
                 y1,
                 logX,
                 marginLeft,
                 marginTop,
                 canvas.width() - marginRight,
                 canvas.height() - marginBottom};

    canvas.setPenColor(frameColor);
    canvas.rectangle(a.left, a.top, a.right, a.bottom);
    canvas.setFontName("Tahoma");
    canvas.setFontStyle(TFontStyles{});
    canvas.setFontSize(8);
    canvas.setFontColor(labelColor);
    const int zero = pixel(a.yOf(0));
    canvas.moveTo(a.left, zero);
    canvas.lineTo(a.right, zero);

    // Delay ticks: every decade on a logarithmic axis, evenly otherwise.
    std::vector<double> xTicks;
    if (logX) {
        // The small tolerances keep a decade that falls exactly on an end of the range from being
        // lost to rounding. A range of 0.002 to 5 gets ticks at 0.01, 0.1 and 1.
        for (double d = std::pow(10, std::ceil(std::log10(x0) - 1e-9)); d <= x1 * (1 + 1e-9);
             d *= 10)
            xTicks.push_back(d);
    } else {
        for (int i = 0; i <= ticks; ++i)
            xTicks.push_back(x0 + (x1 - x0) * i / ticks);
    }
    for (const double t : xTicks) {
        const int x = pixel(a.xOf(t));
        canvas.moveTo(x, a.bottom);
        canvas.lineTo(x, a.bottom + 4);
        const std::string text = formatGeneral(t, 4);
        canvas.textOut(x - canvas.textExtent(text).width / 2, a.bottom + 6, text);
    }
    const std::string xLabel = logX ? "delay / s (logarithmic)" : "delay / s";
    canvas.textOut((a.left + a.right - canvas.textExtent(xLabel).width) / 2, a.bottom + 24, xLabel);
    // For -0.05 to 1.05 the rough step of 0.22 becomes 0.5, with ticks at 0, 0.5 and 1.
    const double step = niceStep((y1 - y0) / ticks);
    for (double v = std::ceil(y0 / step) * step; v <= y1; v += step) {
        const int y = pixel(a.yOf(v));
        canvas.moveTo(a.left - 4, y);
        canvas.lineTo(a.left, y);
        // Rounded to the step, so that the tick at 0 reads 0 rather than 1E-17.
        const std::string text = formatGeneral(std::round(v / step) * step, 3);
        const TextExtent e = canvas.textExtent(text);
        canvas.textOut(std::max(0, a.left - 6 - e.width), y - e.height / 2, text);
    }
    canvas.textOut(4, 2, valueLabel);

    int legendY = a.top + 4;
    for (std::size_t k = 0; k < series.size(); ++k) {
        const FitPlotSeries& s = series[k];
        // One colour ties a series' points, curve and legend line together; the seventh series
        // starts the colours again.
        const TColor color = seriesColors[k % seriesColors.size()];
        canvas.setPenColor(color);
        canvas.setBrushColor(color);
        for (std::size_t i = 0; i < s.delays.size() && i < s.values.size(); ++i) {
            const int x = pixel(a.xOf(s.delays[i]));
            const int y = pixel(a.yOf(s.values[i]));
            canvas.ellipse(x - pointRadius, y - pointRadius, x + pointRadius + 1,
                           y + pointRadius + 1);
        }
        for (std::size_t i = 0; i < s.curveDelays.size() && i < s.curveValues.size(); ++i) {
            const int x = pixel(a.xOf(s.curveDelays[i]));
            const int y = pixel(a.yOf(s.curveValues[i]));
            if (i == 0)
                canvas.moveTo(x, y);
            else
                canvas.lineTo(x, y);
        }
        canvas.setBrushColor(background);
        canvas.setFontColor(color);
        canvas.textOut(a.left + 8, legendY, s.label);
        legendY += canvas.textExtent(s.label).height + 2;
    }
}

} // namespace znmr::plot
