#include "simulator/device_description.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/ascii.h"
#include "common/file_lookup.h"
#include "common/ini_file.h"
#include "common/number_format.h"
#include "simulator/ini_section.h"

namespace znmr::sim {

namespace {

// The largest memories the simulated board can hold: three hexadecimal digits of listing
// address, 16-bit shape addresses plus one data line, the phase memory's 128 entries, and the
// 16 bits the counting pattern keeps for a sample's index.
constexpr int kMostSequenceLines = 4096;
constexpr int kMostShapePoints = 65541;
constexpr int kMostPhaseListEntries = 128;
constexpr int kMostPoints = 65536;
constexpr int kMostBlocks = 1024;
constexpr double kLeastDwellUs = 0.025;
constexpr double kLongestDwellUs = 4294967295.0 * 0.025;
constexpr double kLongestTimeUs = 1e9; // beyond any run: a quarter of an hour and more
constexpr double kFastestLink = 1e10;  // bytes per second

// The device's numbers are bounded on both sides, and the message gives the range.
class SectionReader : public IniSectionReader {
public:
    SectionReader(std::string fileName, const IniFile::Section& section)
        : IniSectionReader(std::move(fileName), section, WrittenValue::shown) {}

    // A number above `lowest` (or at it, when allowed) and at most `highest`.
    void number(const std::string& key, double& field, double lowest, bool lowestAllowed,
                double highest, const char* unit) const {
        IniSectionReader::number(
            key, field,
            [&](double x) { return (lowestAllowed ? x >= lowest : x > lowest) && x <= highest; },
            std::string("not a number ") + (lowestAllowed ? "from " : "above ") +
                formatGeneral(lowest) + (lowestAllowed ? " to " : " up to ") +
                formatGeneral(highest) + (*unit ? std::string(" ") + unit : ""));
    }
};

void readPulser(const SectionReader& r, DeviceDescription& d) {
    r.wholeNumber("SequenceLines", d.sequenceLines, 1, kMostSequenceLines);
    r.wholeNumber("ShapePoints", d.shapePoints, 1, kMostShapePoints);
    r.wholeNumber("PhaseListEntries", d.phaseListEntries, 1, kMostPhaseListEntries);
}

void readReceiver(const SectionReader& r, DeviceDescription& d) {
    r.wholeNumber("MinAL", d.minAL, 1, kMostPoints);
    r.wholeNumber("MaxAL", d.maxAL, 1, kMostPoints);
    if (d.maxAL < d.minAL)
        r.fail("MaxAL", std::to_string(d.maxAL) + " is less than MinAL " + std::to_string(d.minAL));
    r.number("MinDW", d.minDWUs, kLeastDwellUs, true, kLongestDwellUs, "us");
    r.number("MaxDW", d.maxDWUs, kLeastDwellUs, true, kLongestDwellUs, "us");
    if (d.maxDWUs < d.minDWUs)
        r.fail("MaxDW",
               formatGeneral(d.maxDWUs) + " is less than MinDW " + formatGeneral(d.minDWUs));
    r.wholeNumber("BlockBuffer", d.blockBuffer, 1, kMostBlocks);
    r.number("DeadTime", d.deadTimeUs, 0, true, kLongestTimeUs, "us");
}

void readUsb(const SectionReader& r, DeviceDescription& d) {
    r.number("BytesPerSecond", d.usbBytesPerSecond, 0, false, kFastestLink, "bytes/s");
}

GateLimit readGate(const SectionReader& r, std::string gate) {
    GateLimit g;
    g.gate = asciiUpperText(gate);
    r.number("LongestOn", g.longestOnUs, 0, false, kLongestTimeUs, "us");
    r.number("DutyCycle", g.dutyCyclePercent, 0, false, 100, "%");
    r.number("DutyWindow", g.dutyWindowUs, 0, false, kLongestTimeUs, "us");
    if (g.dutyCyclePercent > 0 && g.dutyWindowUs <= 0)
        r.fail("DutyWindow", "missing: a duty cycle needs the window it is taken over");
    r.gateName("Amplitude", g.amplitudeGate, false);
    r.gateList("Requires", g.required);
    return g;
}

// "Gate NAME", in any case.
std::optional<std::string> gateSectionName(const std::string& section) {
    constexpr std::string_view prefix = "gate ";
    if (section.size() <= prefix.size() ||
        !equalIgnoringCase(std::string_view(section).substr(0, prefix.size()), prefix))
        return std::nullopt;
    const auto name = trimBlanks(std::string_view(section).substr(prefix.size()));
    if (name.empty())
        return std::nullopt;
    return std::string(name);
}

} // namespace

std::vector<GateLimit> defaultGateLimits() {
    GateLimit tx;
    tx.gate = "TX";
    tx.longestOnUs = 20000;
    tx.dutyCyclePercent = 10;
    tx.dutyWindowUs = 100000;
    tx.amplitudeGate = "AMP1";
    tx.required = {"BLANK"};
    GateLimit dec;
    dec.gate = "DEC";
    dec.longestOnUs = 10000;
    dec.dutyCyclePercent = 10;
    dec.dutyWindowUs = 1000000;
    dec.amplitudeGate = "AMP2";
    return {tx, dec};
}

const GateLimit* DeviceDescription::gate(const std::string& name) const {
    for (const GateLimit& g : gates)
        if (equalIgnoringCase(g.gate, name))
            return &g;
    return nullptr;
}

DeviceDescription defaultDevice() {
    return DeviceDescription{};
}

std::string deviceFileBeside(const std::string& gateFilePath) {
    if (gateFilePath.empty())
        return {};
    std::filesystem::path device(gateFilePath);
    device.replace_extension(".device");
    const FileLookup found = findFileIgnoringCase(device);
    return found.found() ? found.path.string() : std::string();
}

DeviceDescription readDevice(const std::string& path) {
    const IniFile ini = loadIniFile(path, "the device description");
    const std::string fileName = std::filesystem::path(path).filename().string();
    DeviceDescription device;
    bool gatesRead = false;
    // The first of duplicate sections wins, as everywhere else in INI files.
    std::vector<std::string> seen;
    for (const auto& section : ini.sections()) {
        const std::string key = asciiUpperText(section.name);
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(key);
        const SectionReader reader(fileName, section);
        if (key == "PULSER") {
            readPulser(reader, device);
        } else if (key == "RECEIVER") {
            readReceiver(reader, device);
        } else if (key == "USB") {
            readUsb(reader, device);
        } else if (const auto gate = gateSectionName(section.name)) {
            // A file that limits any gate sets the limits of all: the built-in ones are not
            // merged in, so a gate can be freed by leaving its section out.
            if (!gatesRead)
                device.gates.clear();
            gatesRead = true;
            device.gates.push_back(readGate(reader, *gate));
        }
    }
    return device;
}

DeviceDescription deviceFor(const std::string& gateFilePath) {
    const std::string file = deviceFileBeside(gateFilePath);
    return file.empty() ? defaultDevice() : readDevice(file);
}

} // namespace znmr::sim
