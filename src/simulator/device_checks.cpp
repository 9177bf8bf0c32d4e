#include "simulator/device_checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "common/number_format.h"
#include "sequence/gate_map.h"
#include "sequence/pulser_executor.h"
#include "sequence/sequence_timing.h"

namespace znmr::sim {

namespace {

// Derived figures (rates, durations) carry rounding noise beyond what anyone acts on.
constexpr int messageDigits = 6;

std::string number(double x) {
    return formatGeneral(x, messageDigits);
}

// A duration in the unit a reader expects for its size.
std::string duration(double us) {
    if (std::abs(us) < 1000)
        return number(us) + " us";
    if (std::abs(us) < 1000000)
        return number(us / 1000) + " ms";
    return number(us / 1000000) + " s";
}

// The 1-based program line of channel c's listing line i; 0 for a line the compiler made.
int programLine(const TnmrPPG& ppg, int channel, std::size_t i) {
    const auto c = static_cast<std::size_t>(channel - 1);
    if (c >= ppg.sourceLines.size() || i >= ppg.sourceLines[c].size())
        return 0;
    const int index = ppg.sourceLines[c][i];
    return index < 0 ? 0 : index + 1;
}

std::string compactUpper(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (ch != ' ' && ch != '\t')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// The line declaring "<KEYWORD> <name> =": the lists and shapes keep no line of their own.
int declarationLine(const TnmrPPG& ppg, const std::string& keyword, const std::string& name) {
    const std::string wanted = compactUpper(keyword + name + "=");
    for (std::size_t i = 0; i < ppg.ppgLines.size(); ++i)
        if (compactUpper(ppg.ppgLines[i]).find(wanted) != std::string::npos)
            return static_cast<int>(i) + 1;
    return 0;
}

const char* shapeKeyword(TKindOfShape kind) {
    switch (kind) {
    case TKindOfShape::shAmplitude:
        return "AMPSHAPE";
    case TKindOfShape::shPhase:
        return "PHASESHAPE";
    case TKindOfShape::shAP:
        return "APSHAPE";
    }
    return "";
}

// --- memories

void checkSequenceMemory(const TnmrPPG& ppg, const DeviceLimits& limits,
                         std::vector<Finding>& out) {
    for (std::size_t c = 0; c < ppg.compiledPPG.size(); ++c) {
        const auto used = ppg.compiledPPG[c].size();
        const auto capacity = static_cast<std::size_t>(std::max(limits.sequenceLines, 0));
        if (used <= capacity)
            continue;
        const int channel = static_cast<int>(c) + 1;
        // The first statement that no longer fits is the one to move or shorten.
        int line = 0;
        for (std::size_t i = capacity; i < used && line == 0; ++i)
            line = programLine(ppg, channel, i);
        out.push_back({line, "sequence-memory",
                       "channel " + std::to_string(channel) + " uses " + std::to_string(used) +
                           " of " + std::to_string(limits.sequenceLines) + " sequence lines"});
    }
}

void checkShapeMemory(const TnmrPPG& ppg, const DeviceLimits& limits, std::vector<Finding>& out) {
    for (int channel = 1; channel <= ppg.NOFChannels(); ++channel) {
        std::vector<const TShapedPulse*> shapes;
        for (const TShapedPulse& s : ppg.shapedPulseArray.Shape)
            if (s.Channel() == channel)
                shapes.push_back(&s);
        std::stable_sort(shapes.begin(), shapes.end(),
                         [](const auto* a, const auto* b) { return a->Order() < b->Order(); });
        int total = 0;
        const TShapedPulse* overflowing = nullptr;
        for (const TShapedPulse* s : shapes) {
            total += s->Count();
            if (total > limits.shapePoints && overflowing == nullptr)
                overflowing = s;
        }
        if (overflowing == nullptr)
            continue;
        out.push_back(
            {declarationLine(ppg, shapeKeyword(overflowing->KindOfShape()), overflowing->Name()),
             "shape-memory",
             "channel " + std::to_string(channel) + " shapes hold " + std::to_string(total) +
                 " of " + std::to_string(limits.shapePoints) + " points; " + overflowing->Name() +
                 " does not fit"});
    }
}

void checkPhaseListMemory(const TnmrPPG& ppg, const DeviceLimits& limits,
                          std::vector<Finding>& out) {
    const std::string ofLimit = " of " + std::to_string(limits.phaseListEntries) + " entries";
    for (const TPhaseList& list : ppg.phListArray.phaseList)
        if (list.Count() > limits.phaseListEntries)
            out.push_back(
                {declarationLine(ppg, "PHASELIST", list.Name()), "phase-list-memory",
                 "phase list " + list.Name() + " has " + std::to_string(list.Count()) + ofLimit});
    if (ppg.acqPhaseList.count() > limits.phaseListEntries)
        out.push_back(
            {declarationLine(ppg, "ACQPHASE", ""), "phase-list-memory",
             "acquisition phase list has " + std::to_string(ppg.acqPhaseList.count()) + ofLimit});
}

// --- timing, from one pass of the program

// The scan loop: LOOP0, channel 1's when it has one.
std::optional<std::size_t> findScanLoop(const sequence::ProgramShape& shape) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < shape.loops.size(); ++i) {
        const sequence::LoopMark& mark = shape.loops[i];
        if (mark.unit != 0)
            continue;
        if (!found || (mark.channel == 1 && shape.loops[*found].channel != 1))
            found = i;
    }
    return found;
}

struct Timing {
    const TnmrPPG& ppg;
    const sequence::ProgramShape& shape;
    const sequence::LoopMark* scanLoop = nullptr;
    double scanPeriodUs = 0;
    int relaxLine = 0; // where the scan loop closes: what sets the repetition
};

struct Pulse {
    std::uint64_t start = 0;
    int line = 0;
};

std::vector<Pulse> transmitterPulses(const Timing& t, const sequence::GateMap& gates,
                                     const SampleDescription& sample) {
    std::vector<sequence::GateField> fields;
    for (const std::string& name : sample.transmitterGates)
        if (sequence::GateField f = gates.field(name); f.defined())
            fields.push_back(f);
    std::vector<Pulse> pulses;
    for (const sequence::Segment& s : t.shape.segments) {
        const bool on =
            std::any_of(fields.begin(), fields.end(), [&](const sequence::GateField& f) {
                return f.channel == s.channel && f.on(s.word);
            });
        if (on && s.counts > 0)
            pulses.push_back(
                {s.start, programLine(t.ppg, s.channel, static_cast<std::size_t>(s.line))});
    }
    return pulses;
}

struct Acquisition {
    std::uint64_t start = 0;
    int line = 0;
};

std::vector<Acquisition> acquisitions(const Timing& t, const sequence::GateField& receiver) {
    std::vector<Acquisition> starts;
    bool wasOn = false;
    for (const sequence::Segment& s : t.shape.segments) {
        if (s.channel != receiver.channel)
            continue;
        const bool on = receiver.on(s.word) && s.counts > 0;
        if (on && !wasOn)
            starts.push_back(
                {s.start, programLine(t.ppg, s.channel, static_cast<std::size_t>(s.line))});
        wasOn = on;
    }
    return starts;
}

void checkDataRate(const Timing& t, const CheckOptions& options, int rxLine,
                   std::vector<Finding>& out) {
    if (t.scanLoop == nullptr || t.scanPeriodUs <= 0)
        return;
    const double bytes = double(t.ppg.auxParams.AL()) * DeviceLimits::bytesPerPoint;
    const int step = std::max(options.step, 1);
    const double rate = bytes / (t.scanPeriodUs * 1e-6 * step);
    if (rate <= options.limits.linkBytesPerSecond)
        return;
    const std::string every =
        step == 1 ? "every scan of " : "every " + std::to_string(step) + " scans of ";
    out.push_back({t.relaxLine != 0 ? t.relaxLine : rxLine, "data-rate",
                   "receiver blocks of " + number(bytes) + " bytes " + every +
                       duration(t.scanPeriodUs) + " need " + formatGeneral(std::round(rate)) +
                       " bytes/s, more than the link's " +
                       number(options.limits.linkBytesPerSecond) + " bytes/s"});
}

void checkAcquisitionWindow(const Timing& t, const std::vector<Acquisition>& starts,
                            const std::vector<Pulse>& pulses, std::vector<Finding>& out) {
    const double clk = t.ppg.CLK;
    const double windowUs = t.ppg.auxParams.AL() * t.ppg.auxParams.DW();
    for (const Acquisition& a : starts) {
        const auto next = std::find_if(pulses.begin(), pulses.end(),
                                       [&](const Pulse& p) { return p.start >= a.start; });
        double gapUs = 0;
        int pulseLine = 0;
        bool nextScan = false;
        if (next != pulses.end()) {
            gapUs = double(next->start - a.start) / clk;
            pulseLine = next->line;
        } else if (t.scanLoop != nullptr) {
            // Nothing more in this scan: the next scan's first pulse follows a period on.
            const auto first = std::find_if(pulses.begin(), pulses.end(), [&](const Pulse& p) {
                return p.start >= t.scanLoop->start && p.start < t.scanLoop->end;
            });
            if (first == pulses.end())
                continue;
            gapUs = (double(first->start) - double(a.start)) / clk + t.scanPeriodUs;
            pulseLine = first->line;
            nextScan = true;
        } else {
            continue;
        }
        if (windowUs <= gapUs)
            continue;
        out.push_back({a.line, "acquisition-window",
                       "acquisition of " + duration(windowUs) + " from line " +
                           std::to_string(a.line) + " runs into the pulse at line " +
                           std::to_string(pulseLine) + (nextScan ? " of the next scan, " : ", ") +
                           duration(gapUs) + " later"});
    }
}

void checkRelaxationDelay(const TnmrPPG& ppg, const SampleDescription& sample, int relaxLine,
                          std::vector<Finding>& out) {
    const double t1 = sample.longestT1();
    const double neededUs = DeviceLimits::relaxationT1s * t1 * 1e6;
    const double pd = ppg.auxParams.PD;
    if (pd >= neededUs)
        return;
    int line = relaxLine;
    if (const int v = ppg.Variables.index("PD"); v >= 0 && !ppg.Variables[v].addedByDefault)
        line = ppg.Variables[v].declarationPosition + 1;
    out.push_back(
        {line, "relaxation-delay",
         "PD of " + duration(pd) + " is shorter than " + number(DeviceLimits::relaxationT1s) +
             " times the longest T1 of the sample, " + number(DeviceLimits::relaxationT1s) + " x " +
             duration(t1 * 1e6) + " = " + duration(neededUs)});
}

} // namespace

std::vector<Finding> checkProgram(const TnmrPPG& ppg,
                                  const std::optional<SampleDescription>& sample,
                                  const CheckOptions& options) {
    std::vector<Finding> findings;
    checkSequenceMemory(ppg, options.limits, findings);
    checkShapeMemory(ppg, options.limits, findings);
    checkPhaseListMemory(ppg, options.limits, findings);

    std::array<std::vector<std::string>, sequence::kChannels> listings;
    for (std::size_t c = 0; c < listings.size() && c < ppg.compiledPPG.size(); ++c)
        listings[c] = ppg.compiledPPG[c];
    const sequence::GateMap gates(ppg.gates);
    const sequence::ProgramShape shape = sequence::playOnce(listings, gates);

    Timing timing{ppg, shape};
    if (const std::optional<std::size_t> scan = findScanLoop(shape)) {
        timing.scanLoop = &shape.loops[*scan];
        timing.scanPeriodUs = double(sequence::passCounts(shape, *scan)) / ppg.CLK;
        timing.relaxLine = programLine(ppg, timing.scanLoop->channel,
                                       static_cast<std::size_t>(timing.scanLoop->endLine));
    }

    const SampleDescription probe = sample ? *sample : SampleDescription{};
    const sequence::GateField receiver = gates.field(probe.receiverGate);
    const std::vector<Acquisition> starts =
        receiver.defined() ? acquisitions(timing, receiver) : std::vector<Acquisition>{};
    const int rxLine = starts.empty() ? 0 : starts.front().line;

    checkDataRate(timing, options, rxLine, findings);
    checkAcquisitionWindow(timing, starts, transmitterPulses(timing, gates, probe), findings);
    if (sample)
        checkRelaxationDelay(ppg, *sample, timing.relaxLine, findings);
    return findings;
}

} // namespace znmr::sim
