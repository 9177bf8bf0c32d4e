/*
 * Turns one record of a stored spectrum into a peak table or a list of integrals for the command
 * line. addAnalysisCommands binds each subcommand's options to a struct, and the callback hands
 * that to runPeaks or runIntegrate, whose return value becomes the exit status. Both check their
 * numeric options first, read the set through loadSpectrum and leave the arithmetic to the data
 * functions. Records are 1-based as typed and 0-based as indices. Nothing is printed on out until
 * the work has succeeded, so a refusal is one line on err and status 2.
 */
#include "cli/analysis_commands.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/data_commands.h"
#include "cli/text_columns.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "data/fid.h"
#include "data/integrals.h"
#include "data/peak_list.h"
#include "data/process_recipe.h"
#include "data/spectral_axis.h"

namespace znmr::cli {

namespace {

// Reads the set and checks that the record is a spectrum; 0, or 2 with the one line on err.
int loadSpectrum(const std::string& file, long long record, TFID_2D& set, std::ostream& err) {
    // The record's range is not tested again before record - 1 becomes an index below, so a
    // non-zero status has to leave at once.
    if (const int status = readSetForRecord(file, record, set, err))
        return status;
    // Peaks and ranges are positions on a frequency axis, which a record still in the time domain
    // does not have.
    if (set.FID[static_cast<std::size_t>(record - 1)].domain != TDomain::dmFrequency) {
        err << "znmr: " << file << ": record " << record << " is not a spectrum; apply fft first\n";
        return 2;
    }
    return 0;
}

// An option that was not given passes, since absence selects the default. NaN and infinity are
// stopped here because later tests could not catch them: every ordered comparison with NaN is
// false.
bool finiteOrAbsent(const std::optional<double>& x, const char* option, std::ostream& err) {
    if (!x || std::isfinite(*x))
        return true;
    err << "znmr: " << option << " wants a finite number\n";
    return false;
}

// Both arms are built as json because the conditional operator needs one common type for a double
// and a null.
nlohmann::json ppmOrNull(const std::optional<double>& ppm) {
    return ppm ? nlohmann::json(*ppm) : nlohmann::json(nullptr);
}

// The threshold shown comes from the list, not from the options, which may hold none. A list
// without peaks still prints both header lines.
void printPeaks(const PeakList& list, long long record, std::ostream& out) {
    out << "# record " << record << ": " << list.peaks.size()
        << (list.peaks.size() == 1 ? " peak" : " peaks") << " above "
        << formatGeneral(list.threshold, 6) << "; noise level "
        << formatGeneral(list.noise.sigma, 6) << '\n';
    out << column("ppm", 10) << column("Hz", 12) << column("height", 14) << column("width_Hz", 10)
        << '\n';
    // An unknown ppm, or a width whose widthPoints is not above 0, prints as "-", so each row
    // keeps its four fields.
    for (const Peak& p : list.peaks)
        out << column(p.ppm ? fixed(*p.ppm, 4) : "-", 10) << column(fixed(p.hz, 2), 12)
            << column(formatGeneral(p.height, 6), 14)
            << column(p.widthPoints > 0 ? fixed(p.widthHz, 3) : "-", 10) << '\n';
}

} // namespace

// The text is taken whole or not at all: "10:8,3:1" gives (10, 8) and (3, 1) in the order typed,
// while "10:8,3" gives nothing because its second part has no colon.
std::optional<std::vector<std::pair<double, double>>> parseRanges(const std::string& text) {
    std::vector<std::pair<double, double>> ranges;
    for (const std::string& part : splitAt(text, ',')) {
        const std::size_t colon = part.find(':');
        if (colon == std::string::npos)
            return std::nullopt;
        const auto a = parseNumber(part.substr(0, colon));
        const auto b = parseNumber(part.substr(colon + 1));
        // The parsed numbers are compared, not their spelling, so "1:1.0" is refused as a range
        // without width just as "1:1" is.
        if (!a || !b || *a == *b)
            return std::nullopt;
        ranges.emplace_back(*a, *b);
    }
    return ranges;
}

// The text comes without the "znmr: " prefix and the line end; the caller adds both.
std::string rangesFault(const std::string& text) {
    // The unit depends on the set, which is not read yet: both are named.
    return "--ranges wants FROM:TO[,FROM:TO...] (ppm, or points when the set has no ppm axis), "
           "not \"" +
           text + "\"";
}

// Ranges are appended as they pass, so after a refusal the vector still holds those that came
// before the bad one. A caller must drop it when the status is not 0.
int spectrumRanges(const TFID_2D& set, const std::vector<std::pair<double, double>>& given,
                   std::vector<PointRange>& ranges, std::ostream& err) {
    const bool ppm = hasPpmAxis(set);
    const char* unit = ppm ? " ppm" : " points";
    for (const auto& [a, b] : given) {
        const PointRange r = ppm ? pointRangeOfPpm(set, a, b) : pointRange(a, b);
        if (!withinSpectrum(set, r)) {
            // The cast comes before the subtraction, so an empty spectrum gives -1. With 1024
            // points last is 1023: a range from 1000 to 1100 overlaps and "reaches past the ends",
            // one from 1100 to 1200 "lies outside".
            const double last = static_cast<double>(set.al()) - 1;
            // A range that takes in part or all of the spectrum reaches past it; only one
            // that shares no point with it lies outside.
            const bool overlaps = set.al() > 0 && r.to >= 0 && r.from <= last;
            err << "znmr: range " << formatGeneral(a) << ':' << formatGeneral(b) << unit
                << (overlaps ? " reaches past the ends of the spectrum, "
                             : " lies outside the spectrum, ")
                << formatGeneral(ppm ? pointPpm(set, 0) : 0, 6) << " to "
                << formatGeneral(ppm ? pointPpm(set, last) : last, 6) << unit << '\n';
            return 2;
        }
        ranges.push_back(r);
    }
    return 0;
}

int runPeaks(const PeaksOptions& o, std::ostream& out, std::ostream& err) {
    // Tested before the set is read, so a bad option is reported without touching the file.
    if (!finiteOrAbsent(o.threshold, "--threshold", err))
        return 2;
    TFID_2D set(0, 0);
    if (const int status = loadSpectrum(o.input, o.record, set, err))
        return status;
    // The optional is passed on as it is; when it is empty, pickPeaks sets the threshold itself.
    const PeakList list =
        pickPeaks(set, static_cast<std::uint32_t>(o.record - 1), PeakOptions{o.threshold});
    if (o.json) {
        // Created as an array, so that a spectrum without peaks prints [] and not null. The
        // numbers go in unrounded, unlike the fixed digits of the text table.
        nlohmann::json peaks = nlohmann::json::array();
        for (const Peak& p : list.peaks)
            peaks.push_back({{"point", p.point},
                             {"ppm", ppmOrNull(p.ppm)},
                             {"hz", p.hz},
                             {"height", p.height},
                             {"width_hz", p.widthPoints > 0 ? nlohmann::json(p.widthHz)
                                                            : nlohmann::json(nullptr)}});
        out << peaks.dump(2) << '\n';
    } else {
        printPeaks(list, o.record, out);
    }
    return 0;
}

int runIntegrate(const IntegrateOptions& o, std::ostream& out, std::ostream& err) {
    if (!finiteOrAbsent(o.threshold, "--threshold", err) ||
        !finiteOrAbsent(o.total, "--total", err))
        return 2;
    // Integrals scaled to a total of 0 or less say nothing of the ratios they are for.
    if (o.total && !(*o.total > 0)) {
        err << "znmr: --total wants a positive number, not " << formatGeneral(*o.total) << '\n';
        return 2;
    }
    // Stays empty without --ranges. That later selects the automatic ranges and adds "found from
    // the peaks" to the header. The text is parsed before the set is read, but its unit is settled
    // only once the axis is known.
    std::optional<std::vector<std::pair<double, double>>> given;
    if (o.ranges) {
        given = parseRanges(*o.ranges);
        if (!given) {
            err << "znmr: " << rangesFault(*o.ranges) << '\n';
            return 2;
        }
    }
    TFID_2D set(0, 0);
    if (const int status = loadSpectrum(o.input, o.record, set, err))
        return status;
    // The narrowing cast relies on loadSpectrum having accepted the record just above.
    const auto k = static_cast<std::uint32_t>(o.record - 1);
    const bool ppm = hasPpmAxis(set);

    std::vector<PointRange> ranges;
    if (given) {
        if (const int status = spectrumRanges(set, *given, ranges, err))
            return status;
    } else {
        // The threshold takes effect only on this path, where it decides which peaks get a range.
        ranges = autoRanges(set, k, pickPeaks(set, k, PeakOptions{o.threshold}));
    }

    // Each value stays beside its range, so scaling can change the values in place and the output
    // below can still name the edges.
    std::vector<Integral> integrals;
    for (const PointRange& r : ranges)
        integrals.push_back({r, integrate(set, k, r)});
    // Scaling keeps the ratios: areas of 2 and 6 with --total 100 become 25 and 75. A sum of 0 has
    // no such factor, and this is found before anything is printed.
    if (o.total && !normaliseIntegrals(integrals, *o.total)) {
        err << "znmr: cannot scale the integrals to --total " << formatGeneral(*o.total)
            << ": they add up to 0\n";
        return 2;
    }

    // Gives an edge in the unit of the text table. The JSON lists points in every case and adds
    // ppm values, or null when the set has no ppm axis.
    const auto edge = [&](double point) { return ppm ? pointPpm(set, point) : point; };
    if (o.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const Integral& i : integrals)
            list.push_back({{"from_point", i.range.from},
                            {"to_point", i.range.to},
                            {"from_ppm", ppm ? nlohmann::json(edge(i.range.from)) : nullptr},
                            {"to_ppm", ppm ? nlohmann::json(edge(i.range.to)) : nullptr},
                            {"integral", i.value}});
        out << list.dump(2) << '\n';
        return 0;
    }
    out << "# record " << o.record << ": " << integrals.size()
        << (integrals.size() == 1 ? " range" : " ranges") << (given ? "" : " found from the peaks");
    if (o.total)
        out << ", scaled to a total of " << formatGeneral(*o.total);
    out << '\n';
    // Labels and digits follow the axis: four decimals for ppm, two for points.
    out << column(ppm ? "from_ppm" : "from_point", 12) << column(ppm ? "to_ppm" : "to_point", 12)
        << column("integral", 14) << '\n';
    for (const Integral& i : integrals)
        out << column(fixed(edge(i.range.from), ppm ? 4 : 2), 12)
            << column(fixed(edge(i.range.to), ppm ? 4 : 2), 12)
            << column(formatGeneral(i.value, 6), 14) << '\n';
    return 0;
}

// The callbacks hold the option structs by shared pointer, because CLI11 runs them while parsing,
// after this function has returned. status is held by reference and must outlive the parse.
void addAnalysisCommands(CLI::App& app, int& status) {
    auto p = std::make_shared<PeaksOptions>();
    CLI::App* peaks =
        app.add_subcommand("peaks", "the peaks of the real part of one spectrum record");
    peaks->add_option("FILE", p->input, ".sm2p file (its .sm2d beside it)")->required();
    peaks->add_option("--record", p->record, "the record, 1 for the first (default)");
    peaks->add_option("--threshold", p->threshold,
                      "the least height of a peak, in the units of the data (default: the "
                      "median plus 8 noise levels)");
    peaks->add_flag("--json", p->json, "print a JSON array of {point, ppm, hz, height, width_hz}");
    peaks->callback([p, &status] { status = runPeaks(*p, std::cout, std::cerr); });

    auto i = std::make_shared<IntegrateOptions>();
    CLI::App* integrate =
        app.add_subcommand("integrate", "integrals of the real part of one spectrum record");
    integrate->add_option("FILE", i->input, ".sm2p file (its .sm2d beside it)")->required();
    integrate->add_option("--record", i->record, "the record, 1 for the first (default)");
    CLI::Option* ranges = integrate->add_option(
        "--ranges", i->ranges,
        "FROM:TO[,FROM:TO...] in ppm (in points when the set has no ppm axis), either "
        "order, '.' the decimal point");
    CLI::Option* automatic =
        integrate->add_flag("--auto", i->automatic,
                            "ranges found from the peaks, each reaching 5 half-height "
                            "widths to either side (the default)");
    // CLI11 then rejects a command line that gives both, so the two sources of ranges cannot
    // compete.
    ranges->excludes(automatic);
    integrate->add_option("--threshold", i->threshold,
                          "the least height of the peaks --auto finds its ranges from");
    integrate->add_option("--total", i->total, "scale the integrals to add up to this");
    integrate->add_flag("--json", i->json,
                        "print a JSON array of {from_point, to_point, from_ppm, to_ppm, integral}");
    integrate->callback([i, &status] { status = runIntegrate(*i, std::cout, std::cerr); });
}

} // namespace znmr::cli
