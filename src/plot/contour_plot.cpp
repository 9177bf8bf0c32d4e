#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "data/spectral_axis.h"
#include "plot/axis_ticks.h"
#include "plot/fid_plot_parts.h"
#include "plot/stack_plot.h"

namespace znmr::plot {

namespace {

using namespace detail;

// The map's own margins: room for the F1 labels on the right and the F2 labels below.
struct MapFrame {
    int left, right, top, bottom;
    std::uint32_t records, points; // F2 and F1 sizes
    std::uint32_t first, last;     // the points shown along F1
    double xOf(double record) const {
        return left + record * (right - left) / std::max(1.0, records - 1.0);
    }
    double yOf(double point) const {
        return bottom - (point - first) * (bottom - top) / std::max(1.0, double(last) - first);
    }
};

MapFrame mapFrame(const TFID_2D& set, int width, int height) {
    MapFrame m{};
    m.left = set.lMargin;
    m.right = width - std::max<int>(set.rMargin, 60);
    m.top = std::min<int>(set.tMargin, 20);
    m.bottom = height - set.bMargin;
    m.records = set.length_2D();
    m.points = set.al();
    m.first = std::min(set.Fxini, m.points == 0 ? 0 : m.points - 1);
    m.last = std::min(set.Fxfin, m.points == 0 ? 0 : m.points - 1);
    if (m.last <= m.first) {
        m.first = 0;
        m.last = m.points == 0 ? 0 : m.points - 1;
    }
    return m;
}

// F2 across the records: the indirect axis of the set (ppm where its carrier is known).
bool hasF2Ppm(const TFID_2D& set) {
    return set.indirect.dwellUs > 0 && carrierOf(set) > 0;
}
double f2Ppm(const TFID_2D& set, double record) {
    const double carrier = set.indirect.carrierMHz > 0 ? set.indirect.carrierMHz : carrierOf(set);
    const double reference =
        set.indirect.referenceMHz > 0 ? set.indirect.referenceMHz : referenceOf(set);
    const double n = set.length_2D();
    const double offsetHz = (0.5 - record / n) * 1e6 / set.indirect.dwellUs;
    return ((carrier - reference) * 1e6 + offsetHz) / reference;
}

void useAxisFont(const TFID_2D& set, Canvas& c) {
    c.setFontName(set.style.axisFontName);
    c.setFontStyle(set.style.axisFontStyle);
    c.setFontSize(set.style.axisFontSize);
    c.setFontColor(set.style.axisFontColor);
    c.setBrushColor(set.style.backgroundColor);
}

// Ticks along one side: value(t) for t in 0..1 of the side, drawn at place(t).
template <class Value, class Draw>
void ticksAlong(double from, double to, int room, Value value, Draw draw) {
    const double v0 = value(from);
    const double v1 = value(to);
    const AxisTicks ticks = roundTicks(v0, v1, std::clamp(room, 2, 12));
    if (!(v1 != v0))
        return;
    for (const double v : ticks.values)
        draw(from + (v - v0) / (v1 - v0) * (to - from), tickLabel(v, ticks.step));
}

void drawMapAxes(const TFID_2D& set, const MapFrame& m, Canvas& c) {
    c.setPenWidth(set.style.axisWidth);
    c.setPenColor(set.style.axisColor);
    c.moveTo(m.left, m.top);
    c.lineTo(m.right, m.top);
    c.lineTo(m.right, m.bottom);
    c.lineTo(m.left, m.bottom);
    c.lineTo(m.left, m.top);
    useAxisFont(set, c);
    const bool f2ppm = hasF2Ppm(set);
    const bool f1ppm = hasPpmAxis(set);
    // The F2 labels from the left, so that one too close to its left neighbour is left out.
    std::vector<std::pair<int, std::string>> f2Labels;
    ticksAlong(
        0, m.records - 1.0, (m.right - m.left) / 60,
        [&](double r) { return f2ppm ? f2Ppm(set, r) : r + 1; },
        [&](double r, const std::string& text) {
            const int x = pixel(m.xOf(r));
            c.moveTo(x, m.bottom);
            c.lineTo(x, m.bottom - 6);
            f2Labels.push_back({x, text});
        });
    std::sort(f2Labels.begin(), f2Labels.end());
    int lastRight = -1000;
    for (const auto& [x, text] : f2Labels) {
        const TextExtent e = c.textExtent(text);
        const int left = std::clamp(x - e.width / 2, 0, std::max(0, c.width() - e.width));
        if (left > lastRight + 8) {
            c.textOut(left, m.bottom + 3, text);
            lastRight = left + e.width;
        }
    }
    ticksAlong(
        m.first, m.last, (m.bottom - m.top) / 30,
        [&](double p) { return f1ppm ? pointPpm(set, p) : p + 1; },
        [&](double p, const std::string& text) {
            const int y = pixel(m.yOf(p));
            c.moveTo(m.right, y);
            c.lineTo(m.right - 6, y);
            const TextExtent e = c.textExtent(text);
            c.textOut(m.right + 4, std::clamp(y - e.height / 2, 0, c.height() - e.height), text);
        });
    const std::string f2 = f2ppm ? "F2 (ppm)" : "F2 (record)";
    const std::string f1 = f1ppm ? "F1 (ppm)" : "F1 (point)";
    const TextExtent e2 = c.textExtent(f2);
    c.textOut(std::max(0, m.right - e2.width), m.bottom + 3 + e2.height + 1, f2);
    const TextExtent e1 = c.textExtent(f1);
    c.textOut(std::max(0, c.width() - e1.width - 2), std::max(0, m.top - e1.height - 1) + 0, f1);
}

// One level through the grid by marching squares: in each cell, the edges where the level is
// crossed are joined, the crossing placed by linear interpolation. A cell with two opposite
// corners above takes the centre's mean to decide which pairs join.
void drawLevel(const TFID_2D& set, const MapFrame& m, double level, Canvas& c) {
    const auto v = [&](std::uint32_t r, std::uint32_t p) { return set.FID[r].real.sig[p]; };
    for (std::uint32_t r = 0; r + 1 < m.records; ++r)
        for (std::uint32_t p = m.first; p < m.last; ++p) {
            // Corners counter-clockwise from (r, p): a b c d.
            const std::array<double, 4> z = {v(r, p), v(r + 1, p), v(r + 1, p + 1), v(r, p + 1)};
            int index = 0;
            for (int i = 0; i < 4; ++i)
                if (z[i] > level)
                    index |= 1 << i;
            if (index == 0 || index == 15)
                continue;
            const std::array<std::array<double, 2>, 4> corner = {{{double(r), double(p)},
                                                                  {r + 1.0, double(p)},
                                                                  {r + 1.0, p + 1.0},
                                                                  {double(r), p + 1.0}}};
            // The crossing on edge i (from corner i to corner i+1).
            const auto cross = [&](int i) {
                const int j = (i + 1) % 4;
                const double t = (level - z[i]) / (z[j] - z[i]);
                const double rr = corner[i][0] + t * (corner[j][0] - corner[i][0]);
                const double pp = corner[i][1] + t * (corner[j][1] - corner[i][1]);
                return std::array<int, 2>{pixel(m.xOf(rr)), pixel(m.yOf(pp))};
            };
            const auto segment = [&](int e0, int e1) {
                const auto a = cross(e0);
                const auto b = cross(e1);
                c.moveTo(a[0], a[1]);
                c.lineTo(b[0], b[1]);
            };
            // The edges whose ends differ, in order; two of them, or four at a saddle.
            std::array<int, 4> edges{};
            int n = 0;
            for (int i = 0; i < 4; ++i)
                if (((index >> i) & 1) != ((index >> ((i + 1) % 4)) & 1))
                    edges[n++] = i;
            if (n == 2) {
                segment(edges[0], edges[1]);
            } else {
                const bool centreAbove = (z[0] + z[1] + z[2] + z[3]) / 4 > level;
                // Corner 0 above (index 5) or corner 1 above (index 10): the centre decides
                // whether the high corners join across it.
                if (centreAbove == ((index & 1) != 0)) {
                    segment(0, 1);
                    segment(2, 3);
                } else {
                    segment(3, 0);
                    segment(1, 2);
                }
            }
        }
}

} // namespace

std::vector<double> contourLevels(const TFID_2D& set, const ContourLevels& o) {
    double top = 0;
    for (const TFID& r : set.FID)
        if (r.AL() > 0)
            top = std::max(top, r.real.AbsMax());
    std::vector<double> out;
    if (!(top > 0) || !std::isfinite(top) || o.count < 1 || !(o.factor > 1))
        return out;
    for (int i = o.count - 1; i >= 0; --i) {
        const double level = 0.8 * top / std::pow(o.factor, i);
        if (o.negative)
            out.insert(out.begin(), -level);
        out.push_back(level);
    }
    return out;
}

void drawContour(TFID_2D& set, Canvas& c, const ContourLevels& o) {
    c.setPenMode(PenMode::copy);
    c.setBrushColor(set.style.backgroundColor);
    c.fillRect(0, 0, c.width(), c.height());
    if (set.length_2D() < 2 || set.al() < 2)
        return;
    const MapFrame m = mapFrame(set, c.width(), c.height());
    drawMapAxes(set, m, c);
    c.setPenWidth(1);
    for (const double level : contourLevels(set, o)) {
        c.setPenColor(level > 0 ? set.style.realColor : set.style.imagColor);
        drawLevel(set, m, level, c);
    }
}

std::optional<MapPoint> contourPointAt(const TFID_2D& set, int width, int height, int x, int y) {
    if (set.length_2D() < 2 || set.al() < 2)
        return std::nullopt;
    const MapFrame m = mapFrame(set, width, height);
    if (x < m.left || x > m.right || y < m.top || y > m.bottom || m.right <= m.left ||
        m.bottom <= m.top)
        return std::nullopt;
    const double r = (x - m.left) * (m.records - 1.0) / (m.right - m.left);
    const double p = m.first + (m.bottom - y) * (double(m.last) - m.first) / (m.bottom - m.top);
    return MapPoint{static_cast<std::uint32_t>(std::lround(r)),
                    static_cast<std::uint32_t>(std::lround(p))};
}

} // namespace znmr::plot
