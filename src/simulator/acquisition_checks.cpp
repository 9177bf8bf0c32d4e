// The receiver's side of a program: settings it refuses, no acquisition at all, more
// acquisitions per scan than records, windows that run into what follows, and the repetition
// and data rate as the receiver's busy line makes them.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "common/number_format.h"
#include "simulator/check_context.h"

namespace znmr::sim::checks {

namespace {

// A stretch shorter than this is the rounding of the window to clock counts, not a stretch.
constexpr double kStretchToleranceUs = 0.01;

std::string lineList(const std::vector<int>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += i + 1 == lines.size() ? " and " : ", ";
        text += std::to_string(lines[i]);
    }
    return text;
}

// The acquisitions of the first scan (all of them when there is no scan loop).
std::vector<PlayedAcquisition> firstScan(const Context& c) {
    const PlayedProgram& p = c.played;
    if (p.scanStarts.empty())
        return p.acquisitions;
    const std::uint64_t from = p.scanStarts[0];
    const std::uint64_t to = p.scanStarts.size() > 1 ? p.scanStarts[1] : UINT64_MAX;
    std::vector<PlayedAcquisition> scan;
    for (const PlayedAcquisition& a : p.acquisitions)
        if (a.start >= from && a.start < to)
            scan.push_back(a);
    return scan;
}

void checkAcquisitionsPerScan(const Context& c, std::vector<Finding>& out) {
    const std::vector<PlayedAcquisition> scan = firstScan(c);
    const int count = static_cast<int>(scan.size());
    if (count <= 1 || count == c.options.nst)
        return;
    // A loop's acquisitions come from one line: each line once, in order.
    std::vector<int> lines;
    for (const PlayedAcquisition& a : scan)
        if (const int line = c.line(c.receiver.channel, a.line);
            std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    const std::string nst = "NST " + std::to_string(c.options.nst);
    const int second = c.line(c.receiver.channel, scan[1].line);
    out.push_back({second, "acquisitions-per-scan",
                   std::to_string(count) + " acquisitions in each scan, from line" +
                       (lines.size() > 1 ? "s " : " ") + lineList(lines) + ", with " + nst +
                       ": the receiver takes each for a scan of its own (--nst " +
                       std::to_string(count) + " keeps them apart)"});
}

// Each window against the next transmitter pulse and the next acquisition, in the full play:
// a loop's later passes are where a window longer than its spacing shows.
void checkWindows(const Context& c, std::vector<Finding>& out) {
    const std::uint64_t window = c.counts(c.windowUs());
    std::vector<std::pair<std::uint64_t, int>> pulses; // start, program line
    for (const PlayedSegment& s : c.played.segments)
        if (c.transmitterOn(s))
            pulses.emplace_back(s.start, c.line(s));
    const auto& acqs = c.played.acquisitions;
    std::set<std::pair<int, int>> reported;
    for (std::size_t i = 0; i < acqs.size(); ++i) {
        const PlayedAcquisition& a = acqs[i];
        const int line = c.line(c.receiver.channel, a.line);
        const auto pulse =
            std::lower_bound(pulses.begin(), pulses.end(), std::make_pair(a.start, 0),
                             [](const auto& x, const auto& y) { return x.first < y.first; });
        std::uint64_t into = UINT64_MAX;
        std::string what;
        int target = 0;
        if (pulse != pulses.end()) {
            into = pulse->first;
            target = pulse->second;
            what = "the pulse at line " + std::to_string(target);
        }
        if (i + 1 < acqs.size() && acqs[i + 1].start < into) {
            into = acqs[i + 1].start;
            target = c.line(c.receiver.channel, acqs[i + 1].line);
            what = "the next acquisition at line " + std::to_string(target);
        }
        if (into == UINT64_MAX || into - a.start >= window)
            continue;
        if (!reported.insert({line, target}).second)
            continue;
        out.push_back({line, "acquisition-window",
                       "acquisition of " + duration(c.windowUs()) + " from line " +
                           std::to_string(line) + " runs into " + what + ", " +
                           duration(c.us(into - a.start)) + " later"});
    }
}

// RCVR_BUSY holds every scan until the receiver is done: a window longer than the rest of the
// scan lengthens the repetition rather than running into the next pulse. A wait the program
// itself places inside the scan holds it too, but that is what it was written for.
void noteStretchedRepetition(const Context& c, std::vector<Finding>& out) {
    const std::optional<std::uint64_t> real = c.played.repetition();
    if (!real || c.loopsOnceScanUs <= 0 || c.played.scanStarts.empty())
        return;
    const double realUs = c.us(*real);
    if (realUs <= c.loopsOnceScanUs + kStretchToleranceUs)
        return;
    const std::vector<PlayedAcquisition> scan = firstScan(c);
    const std::uint64_t scanStart = c.played.scanStarts[0];
    const auto outlasting = std::find_if(scan.begin(), scan.end(), [&](const PlayedAcquisition& a) {
        return c.us(a.start - scanStart) + c.windowUs() > c.loopsOnceScanUs + kStretchToleranceUs;
    });
    if (outlasting == scan.end())
        return;
    out.push_back({c.relaxLine, "stretched-repetition",
                   "the acquisition of " + duration(c.windowUs()) + " from line " +
                       std::to_string(c.line(c.receiver.channel, outlasting->line)) +
                       " outlasts the scan of " + duration(c.loopsOnceScanUs) +
                       ": the wait for the receiver stretches each scan to " + duration(realUs),
                   true});
}

void checkDataRate(const Context& c, int rxLine, std::vector<Finding>& out) {
    if (c.scanLoop == nullptr)
        return;
    const double periodUs = c.repetitionUs();
    if (periodUs <= 0)
        return;
    const double bytes = double(c.ppg.auxParams.AL()) * DeviceDescription::bytesPerPoint;
    const int step = std::max(c.options.step, 1);
    const double rate = bytes / (periodUs * 1e-6 * step);
    const double link = c.device().usbBytesPerSecond;
    if (rate <= link)
        return;
    const std::string every =
        step == 1 ? "every scan of " : "every " + std::to_string(step) + " scans of ";
    out.push_back({c.relaxLine != 0 ? c.relaxLine : rxLine, "data-rate",
                   "receiver blocks of " + number(bytes) + " bytes " + every + duration(periodUs) +
                       " need " + formatGeneral(std::round(rate)) +
                       " bytes/s, more than the link's " + number(link) + " bytes/s"});
}

} // namespace

void checkReceiverSettings(const Context& c, std::vector<Finding>& out) {
    const DeviceDescription& d = c.device();
    const auto al = static_cast<long long>(c.ppg.auxParams.AL());
    if (al > d.maxAL || al < d.minAL)
        out.push_back({variableLine(c.ppg, "AL", 0), "receiver-setting",
                       "AL of " + std::to_string(al) + " points is " +
                           (al > d.maxAL ? "more than the receiver's " + std::to_string(d.maxAL)
                                         : "less than the receiver's " + std::to_string(d.minAL)) +
                           " points"});
    const double dw = c.ppg.auxParams.DW();
    constexpr double slack = 1e-12; // a DW the description names exactly is within it
    if (dw > d.maxDWUs * (1 + slack) || dw < d.minDWUs * (1 - slack))
        out.push_back(
            {variableLine(c.ppg, "DW", 0), "receiver-setting",
             "DW of " + duration(dw) + " is " +
                 (dw > d.maxDWUs ? "longer than the receiver's " + duration(d.maxDWUs)
                                 : "shorter than the receiver's " + duration(d.minDWUs))});
    if (!c.receiver.defined()) {
        out.push_back({c.relaxLine, "no-acquisition",
                       "the receiver gate " + c.probe.receiverGate +
                           " is not in the gate file: no scan is acquired"});
    } else if (c.played.acquisitions.empty() &&
               (c.played.complete || c.played.scanStarts.size() >= 2)) {
        // Only a whole scan played shows that none comes.
        out.push_back({c.relaxLine, "no-acquisition",
                       "the program never raises the receiver gate " + c.probe.receiverGate +
                           ": no scan is acquired"});
    }
}

void checkAcquisitions(const Context& c, std::vector<Finding>& out) {
    const int rxLine = c.played.acquisitions.empty()
                           ? 0
                           : c.line(c.receiver.channel, c.played.acquisitions.front().line);
    checkDataRate(c, rxLine, out);
    checkWindows(c, out);
    checkAcquisitionsPerScan(c, out);
    noteStretchedRepetition(c, out);
}

} // namespace znmr::sim::checks
