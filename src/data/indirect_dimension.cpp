#include "data/indirect_dimension.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <string_view>

#include "common/ascii.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_file.h"

namespace znmr {

namespace {

namespace fs = std::filesystem;

std::string trimmed(std::string_view s) {
    return trimBlanks(std::string(s));
}

// ------------------------------------------------------------------------- this program's arrays

// The common step of values that rise by equal steps (to a part in 1e6 of the step, the
// precision the values are written with), at least two of them.
std::optional<double> equalStep(const std::vector<double>& values) {
    if (values.size() < 2)
        return std::nullopt;
    const double step = (values.back() - values.front()) / static_cast<double>(values.size() - 1);
    if (!(step > 0) || !std::isfinite(step))
        return std::nullopt;
    for (std::size_t i = 1; i < values.size(); ++i)
        if (std::fabs(values[i] - values[i - 1] - step) > 1e-6 * step)
            return std::nullopt;
    return step;
}

// ------------------------------------------------------------------------------ JCAMP values

// The "##$NAME=" values of a Bruker parameter file; an array "(0..63)" gives its first element,
// on the next line.
std::map<std::string, std::pair<std::string, std::size_t>>
jcampValues(const std::vector<std::string>& lines) {
    std::map<std::string, std::pair<std::string, std::size_t>> values;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line.rfind("##$", 0) != 0)
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string value = trimmed(std::string_view(line).substr(equals + 1));
        std::size_t at = i;
        if (!value.empty() && value.front() == '(' && i + 1 < lines.size()) {
            std::istringstream next(lines[i + 1]);
            next >> value;
            at = i + 1;
        }
        values[line.substr(3, equals - 3)] = {value, at};
    }
    return values;
}

struct JcampFile {
    std::string path;
    std::map<std::string, std::pair<std::string, std::size_t>> values;

    // The named value as a number; nothing when absent. Throws ConversionError when it is there
    // and not a number.
    std::optional<double> number(const std::string& name) const {
        const auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        const auto x = parseNumber(found->second.first);
        if (!x || !std::isfinite(*x))
            throw ConversionError("Cannot read \"" + printableText(path) + "\": line " +
                                  std::to_string(found->second.second + 1) + ": " + name + " (\"" +
                                  printableText(found->second.first) + "\") is not a number.");
        return x;
    }
};

std::optional<JcampFile> readJcamp(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    return JcampFile{path.string(), jcampValues(readLines(path))};
}

bool anyBeside(const fs::path& folder, std::initializer_list<const char*> names) {
    std::error_code ec;
    for (const char* name : names)
        if (fs::exists(folder / name, ec))
            return true;
    return false;
}

// ------------------------------------------------------------------------------ procpar values

// The first value of a procpar parameter: the line after "name ..." is "count value ...".
std::optional<double> procparNumber(const std::vector<std::string>& lines,
                                    const std::string& name) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        std::istringstream head(lines[i]);
        std::string first;
        if (!(head >> first) || first != name)
            continue;
        std::istringstream value(lines[i + 1]);
        std::string count, text;
        if (!(value >> count >> text))
            return std::nullopt;
        return parseNumber(text);
    }
    return std::nullopt;
}

} // namespace

std::optional<float> arrayedTimeIncrementUs(const std::vector<ArrayedDelays>& timeArrays) {
    std::optional<double> increment;
    for (const ArrayedDelays& array : timeArrays) {
        std::vector<double> us;
        for (const double seconds : array.seconds)
            us.push_back(seconds * 1e6);
        const auto step = equalStep(us);
        if (!step)
            continue;
        // Two time variables stepping differently leave the dwell time open.
        if (increment && std::fabs(*increment - *step) > 1e-6 * *step)
            return std::nullopt;
        increment = step;
    }
    if (!increment)
        return std::nullopt;
    return static_cast<float>(*increment);
}

void readBrukerIndirectAxis(TFID_2D& set, const std::string& acqusPath) {
    set.indirect = {};
    const fs::path folder = fs::path(acqusPath).parent_path();
    // A pseudo-2-D's records are no time increments; its acqu2s is read for its TD alone, by
    // the delay list's reader.
    if (anyBeside(folder, {"vdlist", "vclist", "vplist"}))
        return;
    const auto acqu2s = readJcamp(folder / "acqu2s");
    if (!acqu2s)
        return;
    const auto td = acqu2s->number("TD");
    const auto mode = acqu2s->number("FnMODE");
    if (!td || *td < 2 || (mode && *mode != 0 && *mode != 1))
        return;
    // An undefined FnMODE leaves the mode to the processing's MC2, where 0 is QF.
    const auto proc2s = readJcamp(folder / "pdata" / "1" / "proc2s");
    if ((!mode || *mode == 0) && proc2s)
        if (const auto mc2 = proc2s->number("MC2"); mc2 && *mc2 != 0)
            return;
    const auto sfo1 = acqu2s->number("SFO1");
    const auto bf1 = acqu2s->number("BF1");
    const auto sw = acqu2s->number("SW");
    const auto inF = acqu2s->number("IN_F");
    // SW in ppm times SFO1 in MHz is the width in Hz.
    double dwellUs = 0;
    if (sw && *sw > 0 && sfo1 && *sfo1 > 0)
        dwellUs = 1e6 / (*sw * *sfo1);
    else if (inF && *inF > 0)
        dwellUs = *inF;
    if (dwellUs > 0 && std::isfinite(dwellUs))
        set.indirect.dwellUs = static_cast<float>(dwellUs);
    if (sfo1 && *sfo1 > 0)
        set.indirect.carrierMHz = *sfo1;
    if (bf1 && *bf1 > 0)
        set.indirect.referenceMHz = *bf1;
    if (proc2s)
        if (const auto sf = proc2s->number("SF"); sf && *sf > 0)
            set.indirect.referenceMHz = *sf;
}

void readVnmrIndirectAxis(TFID_2D& set, const std::vector<std::string>& lines) {
    set.indirect = {};
    const auto ni = procparNumber(lines, "ni");
    const auto sw1 = procparNumber(lines, "sw1");
    if (ni && *ni > 1 && sw1 && *sw1 > 0 && std::isfinite(*sw1))
        set.indirect.dwellUs = static_cast<float>(1e6 / *sw1);
}

std::string domainLine(const TFID_2D& set) {
    const auto spectrum = [&](std::size_t k) { return set.FID[k].domain == TDomain::dmFrequency; };
    const std::size_t n = set.FID.size();
    std::string runs;
    std::size_t count = 0;
    for (std::size_t k = 0; k < n;) {
        if (!spectrum(k)) {
            ++k;
            continue;
        }
        std::size_t last = k;
        while (last + 1 < n && spectrum(last + 1))
            ++last;
        runs += (runs.empty() ? "" : ",") + std::to_string(k + 1) +
                (last > k ? "-" + std::to_string(last + 1) : "");
        count += last - k + 1;
        k = last + 1;
    }
    if (n > 0 && count == n)
        return "domain=frequency";
    return runs.empty() ? "" : "domain=frequency:" + runs;
}

std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>>
parseSpectrumRuns(std::string_view text) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    long long next = 1; // the first record the next run may start at: runs that touch are one
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const std::size_t dash = part.find('-');
        const auto first = parseInteger(part.substr(0, dash));
        const auto last =
            dash == std::string_view::npos ? first : parseInteger(part.substr(dash + 1));
        if (!first || !last || *first < next || *last < *first ||
            *last > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        runs.emplace_back(static_cast<std::uint32_t>(*first), static_cast<std::uint32_t>(*last));
        next = *last + 2;
        if (comma == std::string_view::npos)
            return runs;
        text.remove_prefix(comma + 1);
    }
}

// Records past the end of a run (a file cut short) are left as time signals.
void TFID_2D::applySavedDomains() {
    for (TFID& r : FID)
        r.domain = savedAsSpectra ? TDomain::dmFrequency : TDomain::dmTime;
    for (const auto& [first, last] : savedSpectrumRuns)
        for (std::uint64_t k = first; k <= last && k <= FID.size(); ++k)
            FID[static_cast<std::size_t>(k - 1)].domain = TDomain::dmFrequency;
}

} // namespace znmr
