#include "plot/timing_diagram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace znmr::plot {

namespace {

int sourceLineOf(const std::vector<std::vector<int>>& sourceLines, int channel, int line) {
    const auto c = static_cast<std::size_t>(channel - 1);
    if (channel < 1 || c >= sourceLines.size() || line < 0)
        return -1;
    const auto& lines = sourceLines[c];
    return static_cast<std::size_t>(line) < lines.size() ? lines[static_cast<std::size_t>(line)]
                                                         : -1;
}

// Gate-file order within a channel: every gate of the channel has a line set in a word of all
// ones, and gatesOn names them in file order.
int gateRank(const std::vector<std::string>& order, const std::string& gate) {
    const auto it = std::find(order.begin(), order.end(), gate);
    return static_cast<int>(it - order.begin());
}

// The lower median of the distinct values: a burst of equal strobes (phase-list loading, pointer
// steps) counts once, so that it does not pull the scale down to its own length.
double distinctMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values.empty() ? 0 : values[(values.size() - 1) / 2];
}

TimeAxis axisFor(std::vector<std::uint64_t> boundaries, double clockMHz) {
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
    TimeAxis axis;
    std::vector<double> durations;
    for (std::size_t i = 1; i < boundaries.size(); ++i) {
        AxisPiece p;
        p.startUs = static_cast<double>(boundaries[i - 1]) / clockMHz;
        p.endUs = static_cast<double>(boundaries[i]) / clockMHz;
        durations.push_back(p.endUs - p.startUs);
        axis.pieces.push_back(p);
    }
    const double m = distinctMedian(durations);
    const double threshold = kBreakFactor * m;
    double offset = 0;
    for (AxisPiece& p : axis.pieces) {
        const double d = p.endUs - p.startUs;
        p.broken = d > threshold;
        p.width = p.broken
                      ? std::min(threshold * (1 + kBreakWidthPerDecade * std::log10(d / threshold)),
                                 kMaxBreakWidths * threshold)
                      : std::max(d, m / 8);
        p.offset = offset;
        offset += p.width;
    }
    return axis;
}

} // namespace

double TimeAxis::position(double us) const {
    if (pieces.empty())
        return 0;
    auto it = std::upper_bound(pieces.begin(), pieces.end(), us,
                               [](double t, const AxisPiece& p) { return t < p.startUs; });
    const AxisPiece& p = it == pieces.begin() ? pieces.front() : *std::prev(it);
    const double span = p.endUs - p.startUs;
    return p.offset + (span > 0 ? (us - p.startUs) / span * p.width : 0);
}

double TimeAxis::totalWidth() const {
    return pieces.empty() ? 0 : pieces.back().offset + pieces.back().width;
}

TimingDiagram buildTimingDiagram(const sequence::ProgramShape& shape, const GateNamer& gatesOn,
                                 double clockMHz,
                                 const std::vector<std::vector<int>>& sourceLines) {
    TimingDiagram d;
    d.faults = shape.faults;
    const auto us = [clockMHz](std::uint64_t counts) {
        return static_cast<double>(counts) / clockMHz;
    };
    std::vector<std::uint64_t> boundaries{0};
    std::map<std::pair<int, std::string>, TimingRow> rows;
    for (const sequence::Segment& s : shape.segments) {
        if (s.counts == 0)
            continue;
        const TimingBar bar{us(s.start),
                            us(s.start + s.counts),
                            {s.channel, s.line, sourceLineOf(sourceLines, s.channel, s.line)}};
        d.segments.push_back(bar);
        boundaries.push_back(s.start);
        boundaries.push_back(s.start + s.counts);
        for (const std::string& gate : gatesOn(s.channel, s.word)) {
            TimingRow& row = rows[{s.channel, gate}];
            row.channel = s.channel;
            row.gate = gate;
            row.bars.push_back(bar);
        }
    }
    for (const sequence::LoopMark& m : shape.loops) {
        d.loops.push_back(
            {m.channel,
             us(m.start),
             us(m.end),
             "×" + std::to_string(m.count),
             m.depth,
             {m.channel, m.beginLine, sourceLineOf(sourceLines, m.channel, m.beginLine)}});
        boundaries.push_back(m.start);
        boundaries.push_back(m.end);
    }
    for (const std::uint64_t end : shape.end) {
        d.channelEndUs.push_back(us(end));
        boundaries.push_back(end);
    }

    std::map<int, std::vector<std::string>> order;
    for (auto& [key, row] : rows) {
        if (!order.contains(key.first))
            order[key.first] = gatesOn(key.first, ~std::uint64_t{0});
        d.rows.push_back(std::move(row));
    }
    std::stable_sort(
        d.rows.begin(), d.rows.end(), [&order](const TimingRow& a, const TimingRow& b) {
            if (a.channel != b.channel)
                return a.channel < b.channel;
            return gateRank(order[a.channel], a.gate) < gateRank(order[b.channel], b.gate);
        });
    d.axis = axisFor(std::move(boundaries), clockMHz);
    return d;
}

std::string formatDuration(double us) {
    struct Unit {
        double scale; // µs per unit
        const char* name;
    };
    static constexpr Unit units[] = {{1e6, "s"}, {1e3, "ms"}, {1, "µs"}, {1e-3, "ns"}};
    if (us == 0)
        return "0";
    const Unit* unit = &units[3];
    // A value that rounds up to the next unit is written in it: 999.9999 ms is "1 s".
    for (const Unit& u : units)
        if (std::fabs(us) >= u.scale * (1 - 5e-7)) {
            unit = &u;
            break;
        }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", us / unit->scale);
    return std::string(buffer) + ' ' + unit->name;
}

} // namespace znmr::plot
