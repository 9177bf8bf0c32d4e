/*
 * Holds a compiled program against a device description and returns what does not fit as findings
 * tied to program lines. Memory sizes are compared first, straight from the compiled tables. The
 * listings are then played once to find the scan loop, and again for the checks with the receiver
 * window and the time span to cover. Both results go into one Context, which must be filled before
 * the receiver, acquisition and gate checks read it. The text and line helpers at the top serve
 * those checks too, and turn 0-based compiler positions into 1-based program lines.
 */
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
#include "simulator/check_context.h"

namespace znmr::sim {

namespace checks {

namespace {
constexpr int messageDigits = 6;
} // namespace

std::string number(double x) {
    return formatGeneral(x, messageDigits);
}

// The unit is chosen by magnitude before rounding, so a negative time gets the same unit as its
// positive twin. 1500 is given in ms, as is exactly 1000, while 999 stays in us.
std::string duration(double us) {
    if (std::abs(us) < 1000)
        return number(us) + " us";
    if (std::abs(us) < 1000000)
        return number(us / 1000) + " ms";
    return number(us / 1000000) + " s";
}

int programLine(const TnmrPPG& ppg, int channel, std::size_t i) {
    const auto c = static_cast<std::size_t>(channel - 1);
    if (c >= ppg.sourceLines.size() || i >= ppg.sourceLines[c].size())
        return 0;
    const int index = ppg.sourceLines[c][i];
    return index < 0 ? 0 : index + 1;
}

namespace {
// Drops blanks and tabs and raises the case, so spacing and case in a declaration do not matter
// when declarationLine compares. The cast to unsigned char is needed because toupper is undefined
// for negative values.
std::string compactUpper(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (ch != ' ' && ch != '\t')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

} // namespace

// Takes the first line that contains the compacted text. The closing "=" keeps ph1 from matching
// ph10, and an empty name leaves just the keyword, as the acquisition phase list needs.
int declarationLine(const TnmrPPG& ppg, const std::string& keyword, const std::string& name) {
    const std::string wanted = compactUpper(keyword + name + "=");
    for (std::size_t i = 0; i < ppg.ppgLines.size(); ++i)
        if (compactUpper(ppg.ppgLines[i]).find(wanted) != std::string::npos)
            return static_cast<int>(i) + 1;
    return 0;
}

// A variable added by default has no line in the program, so it gets the fallback just as an
// unknown name does.
int variableLine(const TnmrPPG& ppg, const std::string& name, int fallback) {
    if (const int v = ppg.Variables.index(name); v >= 0 && !ppg.Variables[v].addedByDefault)
        return ppg.Variables[v].declarationPosition + 1;
    return fallback;
}

// Rounds up, so a window in counts is not shorter than the time asked for: at 40 counts per
// microsecond, 0.03 us is 1.2 and becomes 2. Zero and negative times give 0, since a negative
// double must not be cast to unsigned.
std::uint64_t Context::counts(double us) const {
    const double c = std::ceil(us * ppg.CLK);
    return c <= 0 ? 0 : static_cast<std::uint64_t>(c);
}

// A segment's word carries the gates of its own channel, so a field is read from it only when the
// channels agree. Otherwise the same bits would be taken for another channel's gate.
bool Context::transmitterOn(const PlayedSegment& s) const {
    return s.counts > 0 &&
           std::any_of(transmitter.begin(), transmitter.end(), [&](const sequence::GateField& f) {
               return f.channel == s.channel && f.on(s.word);
           });
}

double Context::repetitionUs() const {
    if (const auto r = played.repetition())
        return us(*r);
    return loopsOnceScanUs;
}

} // namespace checks

namespace {

using namespace checks;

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

void checkSequenceMemory(const TnmrPPG& ppg, const DeviceDescription& limits,
                         std::vector<Finding>& out) {
    for (std::size_t c = 0; c < ppg.compiledPPG.size(); ++c) {
        const auto used = ppg.compiledPPG[c].size();
        // A negative limit is raised to 0 first, as the cast would turn it into a huge capacity
        // that nothing exceeds.
        const auto capacity = static_cast<std::size_t>(std::max(limits.sequenceLines, 0));
        if (used <= capacity)
            continue;
        const int channel = static_cast<int>(c) + 1;
        // The first statement that no longer fits is the one to move or shorten.
        int line = 0;
        // Lines the compiler made map to 0, so the search goes on to the next listing line with a
        // program line of its own. The result stays 0 when there is none.
        for (std::size_t i = capacity; i < used && line == 0; ++i)
            line = programLine(ppg, channel, i);
        out.push_back({line, "sequence-memory",
                       "channel " + std::to_string(channel) + " uses " + std::to_string(used) +
                           " of " + std::to_string(limits.sequenceLines) + " sequence lines"});
    }
}

// A channel's shapes share one memory, so their points are added up in Order. The first shape to
// pass the limit is named, but adding continues so the message shows the full need: with room for
// 65541, shapes of 40000, 20000 and 10000 points blame the third and report 70000.
void checkShapeMemory(const TnmrPPG& ppg, const DeviceDescription& limits,
                      std::vector<Finding>& out) {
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

// Unlike shapes, phase lists are not added together: each is held against the limit alone, and one
// that exactly fills it passes.
void checkPhaseListMemory(const TnmrPPG& ppg, const DeviceDescription& limits,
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

// The scan loop: LOOP0, channel 1's when it has one.
std::optional<std::size_t> findScanLoop(const sequence::ProgramShape& shape) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < shape.loops.size(); ++i) {
        const sequence::LoopMark& mark = shape.loops[i];
        if (mark.unit != 0)
            continue;
        // A mark on channel 1 replaces one found on another channel, but not an earlier one on
        // channel 1. Marks on channels 2, 1, 1 give the second.
        if (!found || (mark.channel == 1 && shape.loops[*found].channel != 1))
            found = i;
    }
    return found;
}

// PD is in microseconds and T1 in seconds, hence the 1e6. A T1 of 2 s asks for 10 s, so a PD of 5
// s is reported. When the program does not declare PD, the finding points to the line closing the
// scan loop.
void checkRelaxationDelay(const TnmrPPG& ppg, const SampleDescription& sample, int relaxLine,
                          std::vector<Finding>& out) {
    constexpr double relaxationT1s = 5; // PD should be at least this many T1
    const double t1 = sample.longestT1();
    const double neededUs = relaxationT1s * t1 * 1e6;
    const double pd = ppg.auxParams.PD;
    if (pd >= neededUs)
        return;
    out.push_back({variableLine(ppg, "PD", relaxLine), "relaxation-delay",
                   "PD of " + duration(pd) + " is shorter than " + number(relaxationT1s) +
                       " times the longest T1 of the sample, " + number(relaxationT1s) + " x " +
                       duration(t1 * 1e6) + " = " + duration(neededUs)});
}

// The longest time a check looks across: its duty windows, and at least one repetition.
double spanUs(const DeviceDescription& device) {
    double span = 0;
    for (const GateLimit& g : device.gates)
        span = std::max(span, g.dutyWindowUs);
    return span;
}

} // namespace

std::vector<Finding> checkProgram(const TnmrPPG& ppg,
                                  const std::optional<SampleDescription>& sample,
                                  const CheckOptions& options) {
    std::vector<Finding> findings;
    const DeviceDescription& device = options.device;
    checkSequenceMemory(ppg, device, findings);
    checkShapeMemory(ppg, device, findings);
    checkPhaseListMemory(ppg, device, findings);

    std::array<std::vector<std::string>, sequence::kChannels> listings;
    // Channels the compiler did not fill keep an empty listing, so later code can index the whole
    // array.
    for (std::size_t c = 0; c < listings.size() && c < ppg.compiledPPG.size(); ++c)
        listings[c] = ppg.compiledPPG[c];
    const sequence::GateMap gates(ppg.gates);
    const sequence::ProgramShape shape = sequence::playOnce(listings, gates);
    const SampleDescription probe = sample ? *sample : SampleDescription{};

    // The initialisers follow the member order of Context. It keeps references to probe, gates and
    // shape, so these locals must outlive it; the empty and zero members are filled in below.
    Context c{ppg, options, probe,   gates, listings, gates.field(probe.receiverGate),
              {},  shape,   nullptr, 0,     0,        {}};
    for (const std::string& name : probe.transmitterGates)
        if (sequence::GateField f = gates.field(name); f.defined())
            c.transmitter.push_back(f);
    // Stays -1 when the scan loop is missing or on another channel, because the line handed to
    // playForChecks is meant for channel 1's listing.
    int scanLoopLine = -1;
    if (const std::optional<std::size_t> scan = findScanLoop(shape)) {
        c.scanLoop = &shape.loops[*scan];
        c.loopsOnceScanUs = c.us(sequence::passCounts(shape, *scan));
        c.relaxLine = c.line(c.scanLoop->channel, c.scanLoop->endLine);
        if (c.scanLoop->channel == 1)
            scanLoopLine = c.scanLoop->beginLine;
    }
    const std::uint64_t windowCounts = c.counts(c.windowUs());
    // Must come before the checks below, which read c.played, and after the scan loop and the
    // window are known.
    c.played = playForChecks(listings, gates, c.receiver, windowCounts, scanLoopLine,
                             c.counts(spanUs(device)));

    checkReceiverSettings(c, findings);
    checkAcquisitions(c, findings);
    checkGates(c, findings);
    if (sample)
        checkRelaxationDelay(ppg, *sample, c.relaxLine, findings);
    return findings;
}

} // namespace znmr::sim
