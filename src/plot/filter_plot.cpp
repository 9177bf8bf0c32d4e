#include "plot/filter_plot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace znmr::plot {

namespace {

constexpr int labelGap = 2;   // between a label and the line or edge it belongs to
constexpr int legendGap = 12; // between the two legend entries
constexpr int gridTop = 40;   // dB, the top grid line
constexpr int gridBottom = -100;
constexpr int gridStep = 10;
constexpr int labelStep = 20;

// Halves go to the even neighbour, as ResponseScale rounds.
int pixel(double v) {
    return static_cast<int>(std::lrint(v));
}

// The frame of both plots.
struct Frame {
    int width;
    int height;
    int left = link::plotInsetX;
    int top = link::plotInsetY;
    int right = width - link::plotInsetX;
    int bottom = height - link::plotInsetY;
    int middle = width / 2;
};

Frame frameOf(const Canvas& c) {
    return Frame{c.width(), c.height()};
}

void drawBackground(const Frame& f, Canvas& c) {
    c.setPenMode(PenMode::copy);
    c.setPenWidth(1);
    c.setBrushColor(filterBackgroundColor);
    c.fillRect(0, 0, f.width, f.height);
}

void drawFrameAndColumns(const Frame& f, Canvas& c) {
    c.setPenColor(filterGridColor);
    c.rectangle(f.left, f.top, f.right, f.bottom);
    for (int i = 1; i <= 9; ++i) {
        const int x = f.width * i / 10;
        c.moveTo(x, f.top);
        c.lineTo(x, f.bottom);
    }
}

void drawLevelLine(const Frame& f, int y, Canvas& c) {
    c.moveTo(f.left, y);
    c.lineTo(f.right, y);
}

void useLabelFont(Canvas& c, TColor color) {
    c.setFontName("Tahoma");
    c.setFontStyle(TFontStyles{});
    c.setFontSize(8);
    c.setFontColor(color);
}

// Under the frame, centred on column x.
void bottomLabel(const Frame& f, int x, const std::string& text, Canvas& c) {
    c.textOut(x - c.textExtent(text).width / 2, f.bottom + labelGap, text);
}

// In the left margin, ending short of the frame, centred on row y; a label wider than the
// margin starts at the surface's edge rather than off it.
void marginLabel(const Frame& f, int y, const std::string& text, Canvas& c) {
    const TextExtent e = c.textExtent(text);
    c.textOut(std::max(0, f.left - labelGap - e.width), y - e.height / 2, text);
}

// Inside the frame at its left edge, just above row y: room for the long numbers of the
// impulse plot, where the taps near the ends lie on the zero line.
void levelLabel(const Frame& f, int y, const std::string& text, Canvas& c) {
    c.textOut(f.left + labelGap, y - c.textExtent(text).height - 1, text);
}

// A curve row held inside the frame: the stop band of a sharp filter falls below -100 dB, and
// an exactly zero response is -inf.
int rowInFrame(const Frame& f, double y) {
    if (std::isnan(y))
        return f.bottom;
    return pixel(std::clamp(y, static_cast<double>(f.top), static_cast<double>(f.bottom)));
}

template <class Level>
void drawResponseCurve(const Frame& f, const link::ResponseScale& s,
                       const std::vector<link::ResponsePoint>& points, TColor color, Level level,
                       Canvas& c) {
    c.setPenColor(color);
    c.moveTo(points.front().x, rowInFrame(f, s.y(level(points.front()))));
    for (auto p = points.begin() + 1; p != points.end(); ++p)
        c.lineTo(p->x, rowInFrame(f, s.y(level(*p))));
}

void drawResponseLabels(const Frame& f, const link::ResponseScale& s, Canvas& c) {
    useLabelFont(c, filterLabelColor);
    bottomLabel(f, f.left, "0", c);
    bottomLabel(f, f.middle, "1 M", c);
    bottomLabel(f, f.right, "2 M", c);
    c.textOut(labelGap, labelGap, "dB");
    for (int dB = gridTop; dB >= gridBottom; dB -= labelStep)
        marginLabel(f, pixel(s.y(dB)), dB > 0 ? "+" + std::to_string(dB) : std::to_string(dB), c);
}

// In the top margin, ending at the frame's right edge.
void drawLegend(const Frame& f, Canvas& c) {
    const std::string designed = "Designed";
    const std::string actual = "Actual";
    const int actualX = f.right - c.textExtent(actual).width;
    const int designedX = actualX - legendGap - c.textExtent(designed).width;
    c.setFontColor(filterDesignedColor);
    c.textOut(designedX, labelGap, designed);
    c.setFontColor(filterActualColor);
    c.textOut(actualX, labelGap, actual);
}

} // namespace

void drawFrequencyResponse(const link::TDigitalFilter& filter, Canvas& canvas) {
    const Frame f = frameOf(canvas);
    const link::ResponseScale s(f.height);
    drawBackground(f, canvas);
    drawFrameAndColumns(f, canvas);
    for (int dB = gridTop; dB >= gridBottom; dB -= gridStep)
        drawLevelLine(f, pixel(s.y(dB)), canvas);
    drawResponseLabels(f, s, canvas);
    drawLegend(f, canvas);

    const std::vector<link::ResponsePoint> points = link::responsePlotPoints(filter, f.width);
    if (points.empty())
        return;
    drawResponseCurve(
        f, s, points, filterDesignedColor, [](const link::ResponsePoint& p) { return p.designed; },
        canvas);
    drawResponseCurve(
        f, s, points, filterActualColor, [](const link::ResponsePoint& p) { return p.truncated; },
        canvas);
}

void drawImpulseResponse(const link::TDigitalFilter& filter, Canvas& canvas) {
    const Frame f = frameOf(canvas);
    drawBackground(f, canvas);
    const link::ImpulsePlot p = link::impulsePlot(filter, f.width, f.height);
    if (p.x.empty())
        return;
    drawFrameAndColumns(f, canvas);
    const int zero = pixel(p.zeroY);
    const int centre = pixel(p.centreY);
    const int half = pixel(p.halfY);
    for (const int y : {zero, centre, half})
        drawLevelLine(f, y, canvas);

    useLabelFont(canvas, filterLabelColor);
    bottomLabel(f, f.left, "1", canvas);
    bottomLabel(f, pixel(p.x[(p.x.size() - 1) / 2]), p.centreIndexText, canvas);
    bottomLabel(f, f.right, p.tapsText, canvas);
    levelLabel(f, zero, "0", canvas);
    levelLabel(f, centre, p.centreText, canvas);
    levelLabel(f, half, p.halfText, canvas);

    canvas.setPenColor(filterActualColor);
    canvas.moveTo(pixel(p.x.front()), pixel(p.y.front()));
    for (std::size_t k = 1; k < p.x.size(); ++k)
        canvas.lineTo(pixel(p.x[k]), pixel(p.y[k]));
}

} // namespace znmr::plot
