#include "simulator/sample.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/ascii.h"
#include "common/ini_file.h"
#include "common/number_format.h"
#include "sequence/gate_map.h"
#include "simulator/ini_section.h"

namespace znmr::sim {

std::string SampleDescription::gateFilePath() const {
    const std::filesystem::path gates(gateFile);
    // With an empty folder the name stays relative to the working folder; a folder of "/data" and
    // a name of "a.gates" give "/data/a.gates".
    if (gates.is_absolute() || folder.empty())
        return gateFile;
    return (std::filesystem::path(folder) / gates).string();
}

double SampleDescription::longestT1() const {
    double longest = 0.0;
    for (const auto& spin : spins)
        longest = std::max(longest, spin.t1Seconds);
    return longest;
}

SampleDescription defaultSample() {
    // As if examples/sample.ini were read: its gate file is the examples' own.
    SampleDescription s;
    s.folder = ZNMR_EXAMPLES_DIR;
    return s;
}

namespace {

// The largest magnitude a value may have, in its unit, and why.
struct Bound {
    double largest;
    bool signedRange; // from -largest to largest
    const char* unit;
    const char* why;
};

// Beyond these the simulation holds no meaning: a line or a nutation faster than the receiver
// or the pulser can follow, counts beyond the single precision of the data files, a relaxation
// longer than any run.
constexpr Bound offsetBound{20e6, true, "Hz", "half the widest spectral width, DW 25 ns"};
constexpr Bound linewidthBound{1e6, false, "Hz", "a line wider than that is no line"};
constexpr Bound nutationBound{10e6, false, "Hz", "a 90 degree pulse of 25 ns"};
constexpr Bound relaxationBound{1e6, false, "s", "longer than any run"};
constexpr Bound amplitudeBound{1e6, false, "", "relative to the other spins"};
constexpr Bound countsBound{1e9, true, "counts", "far above any receiver's full scale"};
constexpr Bound noiseBound{1e9, false, "counts", "far above any receiver's full scale"};

// The sample's keys beside the shared ones: numbers of a sign, the bounds past which the
// simulation means nothing, and names from a table.
class SectionReader : public IniSectionReader {
public:
    SectionReader(std::string fileName, const IniFile::Section& section)
        : IniSectionReader(std::move(fileName), section, WrittenValue::left) {}

    void positive(const std::string& key, double& field) const {
        number(
            key, field, [](double x) { return x > 0; }, "not a positive number");
    }
    void nonNegative(const std::string& key, double& field) const {
        number(
            key, field, [](double x) { return x >= 0; }, "not a number of at least 0");
    }
    void any(const std::string& key, double& field) const {
        number(
            key, field, [](double) { return true; }, "not a number");
    }

    // After the checks above: a value beyond the largest the simulation means anything at is
    // refused with the value as written, so that a typing slip does not run into a record of
    // zeros or NaN.
    void atMost(const std::string& key, double field, const Bound& bound) const {
        if (std::fabs(field) <= bound.largest)
            return;
        const std::string largest = formatGeneral(bound.largest);
        const std::string unit = *bound.unit ? std::string(" ") + bound.unit : std::string();
        const std::string range = bound.signedRange ? "is not from -" + largest + " to " + largest
                                                    : "is more than " + largest;
        fail(key, *value(key) + " " + range + unit + " (" + bound.why + ")");
    }

    // One of the names of a table, in any case.
    template <typename Value, std::size_t N>
    void choice(const std::string& key, Value& field,
                const std::pair<const char*, Value> (&names)[N]) const {
        const auto text = value(key);
        if (!text)
            return;
        std::string all;
        for (const auto& [name, v] : names) {
            if (equalIgnoringCase(*text, name)) {
                field = v;
                return;
            }
            all += (all.empty() ? "" : " or ") + std::string(name);
        }
        fail(key, *text + " is not " + all);
    }
};

constexpr int kMostIsochromats = 1000;

constexpr std::pair<const char*, Equilibrium> equilibriumNames[] = {
    {"Never", Equilibrium::never},
    {"EachRun", Equilibrium::eachRun},
};
// Each isochromat is followed through every step of every scan: a hundred thousand already take
// about 20 MB and a second of computing a scan.
constexpr std::size_t kMostIsochromatsInAll = 100000;

// "Spin" followed by digits only, in any case: Spin1, SPIN12.
bool isSpinSection(const std::string& name) {
    constexpr std::string_view prefix = "spin";
    if (name.size() <= prefix.size() ||
        !equalIgnoringCase(std::string_view(name).substr(0, prefix.size()), prefix))
        return false;
    // The digits are only checked, not read as a number, so they don't affect the order of the
    // spins.
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

void readProbe(const SectionReader& probe, SampleDescription& sample) {
    if (const auto gates = probe.value("Gates")) {
        if (gates->empty())
            probe.fail("Gates", "no file name");
        sample.gateFile = *gates;
    }
    probe.gateList("Transmitter", sample.transmitterGates);
    probe.gateName("Amplitude", sample.amplitudeGate, true);
    probe.gateName("Phase", sample.phaseGate, true);
    probe.gateName("Receiver", sample.receiverGate, false);
    probe.positive("NutationHz", sample.nutationHz);
    probe.atMost("NutationHz", sample.nutationHz, nutationBound);
    probe.nonNegative("Noise", sample.noise);
    probe.atMost("Noise", sample.noise, noiseBound);
    probe.any("DCOffsetReal", sample.dcOffsetReal);
    probe.atMost("DCOffsetReal", sample.dcOffsetReal, countsBound);
    probe.any("DCOffsetImag", sample.dcOffsetImag);
    probe.atMost("DCOffsetImag", sample.dcOffsetImag, countsBound);
    probe.positive("Gain", sample.gain);
    probe.atMost("Gain", sample.gain, noiseBound);
    probe.wholeNumber("Isochromats", sample.isochromats, 1, kMostIsochromats);
    probe.choice("Equilibrium", sample.equilibrium, equilibriumNames);
}

Spin readSpin(const SectionReader& section) {
    Spin spin;
    section.any("Offset", spin.offsetHz);
    section.atMost("Offset", spin.offsetHz, offsetBound);
    section.positive("T1", spin.t1Seconds);
    section.atMost("T1", spin.t1Seconds, relaxationBound);
    section.positive("T2", spin.t2Seconds);
    section.atMost("T2", spin.t2Seconds, relaxationBound);
    section.nonNegative("Amplitude", spin.amplitude);
    section.atMost("Amplitude", spin.amplitude, amplitudeBound);
    section.nonNegative("Linewidth", spin.linewidthHz);
    section.atMost("Linewidth", spin.linewidthHz, linewidthBound);
    // The transverse magnetisation decays at least half as fast as the longitudinal one
    // recovers; a sample beyond that would show more signal than it holds.
    if (spin.t2Seconds > 2.0 * spin.t1Seconds) {
        const auto written = section.value("T2");
        const std::string t2 = written ? *written : formatGeneral(spin.t2Seconds) + " (not given)";
        section.fail("T2", t2 + " is more than 2 T1 = " + formatGeneral(2.0 * spin.t1Seconds) +
                               " s (no spin keeps its transverse magnetisation longer)");
    }
    return spin;
}

// The gate file must be there and hold every gate the probe names: without it the simulator
// has no receiver to start and no transmitter to nutate, and a run would save zeros or noise.
void checkGates(const std::string& fileName, const SampleDescription& sample) {
    auto fail = [&](const std::string& key, const std::string& problem) {
        throw std::runtime_error(fileName + ": [Probe] " + key + ": " + problem);
    };
    std::string error;
    const std::optional<sequence::GateMap> gates =
        sequence::GateMap::fromFile(sample.gateFilePath(), error);
    if (!gates)
        fail("Gates", error);
    auto need = [&](const std::string& key, const std::string& name) {
        if (!gates->field(name).defined())
            fail(key, name + " is not a gate of " + sample.gateFile);
    };
    for (const std::string& name : sample.transmitterGates)
        need("Transmitter", name);
    if (!sample.amplitudeGate.empty())
        need("Amplitude", sample.amplitudeGate);
    if (!sample.phaseGate.empty())
        need("Phase", sample.phaseGate);
    need("Receiver", sample.receiverGate);
}

} // namespace

SampleDescription readSample(const std::string& path) {
    const IniFile ini = loadIniFile(path, "the sample file");
    const std::string fileName = std::filesystem::path(path).filename().string();

    SampleDescription sample;
    sample.folder = std::filesystem::path(path).parent_path().string();
    sample.spins.clear();
    bool probeRead = false;
    for (const auto& section : ini.sections()) {
        const SectionReader reader(fileName, section);
        if (isSpinSection(section.name)) {
            sample.spins.push_back(readSpin(reader));
        } else if (!probeRead && equalIgnoringCase(section.name, "Probe")) {
            // The first [Probe] wins, as the first matching section does everywhere else.
            readProbe(reader, sample);
            probeRead = true;
        }
    }
    if (sample.spins.empty())
        throw std::runtime_error(fileName + ": no [Spin] section");
    if (sample.spins.size() * static_cast<std::size_t>(sample.isochromats) > kMostIsochromatsInAll)
        throw std::runtime_error(
            fileName + ": " + std::to_string(sample.spins.size()) + " spins of " +
            std::to_string(sample.isochromats) + " isochromats are more than the " +
            std::to_string(kMostIsochromatsInAll) +
            " isochromats in all the simulator follows: fewer spins or [Probe] Isochromats");
    checkGates(fileName, sample);
    return sample;
}

} // namespace znmr::sim
