/*
 * Fits a relaxation curve to each requested range of an arrayed set of spectra and prints the
 * results. runFit checks the options that can be judged from their text before it reads the set,
 * then settles which records are fitted and the delay of each, turns the ranges into points and
 * fits them one by one. The list of RangeFit it builds feeds the table or the JSON, the failure
 * lines and the optional plot. Delays and intensities must stay in the same record order
 * throughout, since they are paired by position alone. addFitCommand binds the options and stores
 * runFit's result in the caller's status.
 */
#include "cli/fit_command.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/analysis_commands.h"
#include "cli/data_commands.h"
#include "cli/image_output.h"
#include "cli/text_columns.h"
#include "common/number_format.h"
#include "data/arrayed_delays.h"
#include "data/fid.h"
#include "data/integrals.h"
#include "data/process_recipe.h"
#include "data/relaxation_fit.h"
#include "data/spectral_axis.h"
#include "plot/fit_plot.h"

namespace znmr::cli {

namespace {

// Pixels of the --plot image; the command has no option for its size.
constexpr int plotWidth = 800;
constexpr int plotHeight = 500;

struct IntensityEntry {
    const char* name;
    IntensityKind kind;
};
// runFit compares --intensity with these names exactly, case included. printJson spells the two
// names out again, so a new kind needs a change there too, or it is printed as "height".
constexpr IntensityEntry intensities[] = {{"integral", IntensityKind::integral},
                                          {"height", IntensityKind::height}};

// The records to fit as a start and a length: --record-range 3:6 becomes first 2, count 4.
struct RecordSpan {
    std::uint32_t first; // 0-based
    std::uint32_t count;
};

// K:L, whole numbers 1 <= K < L.
std::optional<std::pair<long long, long long>> parseRecordRange(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto k = parseInteger(text.substr(0, colon));
    const auto l = parseInteger(text.substr(colon + 1));
    // 4:4 is refused, so an accepted range covers at least two records. The upper limit is left to
    // runFit, because the number of records is unknown until the set has been read.
    if (!k || !l || *k < 1 || *l <= *k)
        return std::nullopt;
    return std::pair{*k, *l};
}

// One part that delaySeconds refuses voids the whole list; skipping it would shift the later
// delays onto the wrong records. The number of delays is checked in runFit.
std::optional<std::vector<double>> parseDelays(const std::string& text) {
    std::vector<double> delays;
    for (const std::string& part : splitAt(text, ',')) {
        const auto seconds = delaySeconds(part);
        if (!seconds)
            return std::nullopt;
        delays.push_back(*seconds);
    }
    return delays;
}

// One range's result, with one intensity per fitted record in the order of the delays. A failed
// fit stays in the list, so the outputs can still show its range.
struct RangeFit {
    PointRange range;
    std::vector<double> intensities;
    RelaxationFit fit;
};

// Both arguments are evaluated before the call, so a false `known` does not shield x. The caller
// has to pass something harmless instead, hence the 0 and value_or(0) fallbacks in printJson.
nlohmann::json numberOrNull(bool known, double x) {
    return known ? nlohmann::json(x) : nlohmann::json(nullptr);
}

void printJson(const TFID_2D& set, RelaxationModel model, IntensityKind kind,
               const std::vector<double>& delays, const std::vector<RangeFit>& fits,
               std::ostream& out) {
    const bool ppm = hasPpmAxis(set);
    nlohmann::json list = nlohmann::json::array();
    for (const RangeFit& f : fits) {
        // A failed fit turns T, M0, their errors and rms into null. A and A_error are null as well
        // when the fit succeeded with a model that has no A.
        const bool ok = f.fit.ok();
        list.push_back(
            {{"from_ppm", numberOrNull(ppm, ppm ? pointPpm(set, f.range.from) : 0)},
             {"to_ppm", numberOrNull(ppm, ppm ? pointPpm(set, f.range.to) : 0)},
             {"from_point", f.range.from},
             {"to_point", f.range.to},
             {"T", numberOrNull(ok, f.fit.T)},
             {"T_error", numberOrNull(ok, f.fit.TError)},
             {"M0", numberOrNull(ok, f.fit.M0)},
             {"M0_error", numberOrNull(ok, f.fit.M0Error)},
             {"A", numberOrNull(ok && f.fit.A.has_value(), f.fit.A.value_or(0))},
             {"A_error", numberOrNull(ok && f.fit.AError.has_value(), f.fit.AError.value_or(0))},
             {"rms", numberOrNull(ok, f.fit.rms)},
             {"intensities", f.intensities},
             {"failure", ok ? nlohmann::json(nullptr) : nlohmann::json(f.fit.failure)}});
    }
    // nlohmann::json keeps object keys sorted, so the printed order is alphabetical and not the
    // order written here.
    const nlohmann::json j{{"model", relaxationModelName(model)},
                           {"intensity", kind == IntensityKind::integral ? "integral" : "height"},
                           {"delays", delays},
                           {"fits", list}};
    out << j.dump(2) << '\n';
}

// The heading and the rows state the same widths separately (12, 12, 13, 12, 13, 12, then 9 and 9
// for A, then 12), so a change in one has to be made in the other.
void printTable(const TFID_2D& set, RelaxationModel model, const std::string& delaySource,
                const std::vector<double>& delays, const std::vector<RangeFit>& fits,
                std::ostream& out) {
    const bool ppm = hasPpmAxis(set);
    const bool depth = model == RelaxationModel::inversion3;
    const std::string t = relaxationTimeName(model);
    out << "# " << relaxationModelName(model) << ": " << relaxationModelFormula(model) << " over "
        << recordsText(delays.size()) << "; delays (s) from " << delaySource << ":";
    for (const double d : delays)
        out << ' ' << formatGeneral(d, 6);
    out << '\n';
    out << column(ppm ? "from_ppm" : "from_point", 12) << column(ppm ? "to_ppm" : "to_point", 12)
        << column(t + "_s", 13) << column("+-_s", 12) << column("M0", 13) << column("+-", 12);
    if (depth)
        out << column("A", 9) << column("+-", 9);
    out << column("rms", 12) << '\n';
    for (const RangeFit& f : fits) {
        const auto edge = [&](double point) {
            return ppm ? fixed(pointPpm(set, point), 4) : fixed(point, 2);
        };
        out << column(edge(f.range.from), 12) << column(edge(f.range.to), 12);
        // The row of a failed fit keeps its two edges and gives the reason in place of the
        // numbers.
        if (!f.fit.ok()) {
            out << "  failed: " << f.fit.failure << '\n';
            continue;
        }
        out << column(formatGeneral(f.fit.T, 6), 13) << column(formatGeneral(f.fit.TError, 3), 12)
            << column(formatGeneral(f.fit.M0, 6), 13)
            << column(formatGeneral(f.fit.M0Error, 3), 12);
        // A successful inversion3 fit must have set both A and AError, since they are read without
        // a test. The same flag controls the heading, which keeps the columns aligned.
        if (depth)
            out << column(formatGeneral(*f.fit.A, 4), 9)
                << column(formatGeneral(*f.fit.AError, 2), 9);
        out << column(formatGeneral(f.fit.rms, 3), 12) << '\n';
    }
}

// Makes one series per range, failed fits included, labelled by its edges: ppm with three
// decimals, or points with one when the set has no ppm axis.
std::vector<plot::FitPlotSeries> plotSeries(const TFID_2D& set, RelaxationModel model,
                                            const std::vector<double>& delays,
                                            const std::vector<RangeFit>& fits) {
    const bool ppm = hasPpmAxis(set);
    std::vector<plot::FitPlotSeries> series;
    for (const RangeFit& f : fits)
        series.push_back(plot::relaxationSeries(
            ppm ? fixed(pointPpm(set, f.range.from), 3) + " to " +
                      fixed(pointPpm(set, f.range.to), 3) + " ppm"
                : fixed(f.range.from, 1) + " to " + fixed(f.range.to, 1) + " points",
            model, delays, f.intensities, f.fit));
    return series;
}

std::optional<std::string> writePlot(const std::vector<plot::FitPlotSeries>& series,
                                     const std::string& file) {
    // Holds the series by reference, so the drawing can be used only while this call lasts.
    const auto drawFits = [&](plot::Canvas& canvas) {
        plot::drawRelaxationFits(series, "intensity / M0", canvas);
    };
    return writePng({plotWidth, plotHeight}, drawFits, file);
}

} // namespace

int runFit(const FitOptions& o, std::ostream& out, std::ostream& err) {
    const auto model = relaxationModelNamed(o.model);
    if (!model) {
        err << "znmr: --model wants inversion, inversion3, saturation or decay, not \"" << o.model
            << "\"\n";
        return 2;
    }
    // Points into the static table, so it stays valid to the end; null after the loop means that
    // no name matched.
    const IntensityEntry* intensity = nullptr;
    for (const IntensityEntry& e : intensities)
        if (o.intensity == e.name)
            intensity = &e;
    if (intensity == nullptr) {
        err << "znmr: --intensity wants integral or height, not \"" << o.intensity << "\"\n";
        return 2;
    }
    // Only the text is parsed here. spectrumRanges makes points of it later, because ppm values
    // need the axis of the set.
    const auto given = parseRanges(o.ranges);
    if (!given) {
        err << "znmr: " << rangesFault(o.ranges) << '\n';
        return 2;
    }
    // Empty means that --delays was not given. The set's own delays then fill it further down, so
    // it holds a value by the time of the fits.
    std::optional<std::vector<double>> delays;
    if (o.delays) {
        delays = parseDelays(*o.delays);
        if (!delays) {
            err << "znmr: --delays wants V1,V2,... each 0 or more, in seconds or with a unit "
                   "letter s, m, u or n, not \""
                << *o.delays << "\"\n";
            return 2;
        }
    }
    std::optional<std::pair<long long, long long>> span;
    if (o.recordRange) {
        span = parseRecordRange(*o.recordRange);
        if (!span) {
            err << "znmr: --record-range wants K:L, records counted from 1 with K < L, not \""
                << *o.recordRange << "\"\n";
            return 2;
        }
    }

    TFID_2D set(0, 0);
    if (const int status = readSetForRecord(o.input, 1, set, err))
        return status;
    const std::uint32_t records = set.length_2D();
    // Testing L is enough because K is below it. The test has to come before the casts below: a K
    // of 4294967297, less 1, would wrap to 0 in 32 bits and select the first record.
    if (span && span->second > records) {
        err << "znmr: --record-range " << *o.recordRange << " is out of range: \"" << o.input
            << "\" holds " << recordsText(records) << '\n';
        return 2;
    }
    const RecordSpan fitted =
        span ? RecordSpan{static_cast<std::uint32_t>(span->first - 1),
                          static_cast<std::uint32_t>(span->second - span->first + 1)}
             : RecordSpan{0, records};
    // Only the fitted records have to be spectra, so --record-range can leave the others out. The
    // message counts records from 1, as the option does.
    for (std::uint32_t k = fitted.first; k < fitted.first + fitted.count; ++k)
        if (set.FID[k].domain != TDomain::dmFrequency) {
            err << "znmr: " << o.input << ": record " << k + 1
                << " is not a spectrum; apply fft first\n";
            return 2;
        }

    std::string delaySource = "--delays";
    if (delays) {
        // Typed delays are counted against the fitted records, not the whole set: 3:6 takes four
        // of them even when the set holds eight records.
        if (delays->size() != fitted.count) {
            err << "znmr: --delays gives " << delays->size() << " delays for the "
                << recordsText(fitted.count) << " fitted\n";
            return 2;
        }
    } else {
        const std::vector<double>& own = set.arrayedDelaysSeconds;
        if (own.empty()) {
            err << "znmr: \"" << o.input
                << "\" carries no delays for its records; give them with --delays\n";
            return 2;
        }
        // The set's own delays belong to all its records, so here the count is compared with the
        // whole set. The slice below relies on that: with eight delays and 3:6 it takes indexes 2
        // to 5, which are the records fitted.
        if (own.size() != records) {
            err << "znmr: \"" << o.input << "\" carries " << own.size() << " delays ("
                << set.arrayedDelayName << ") for its " << recordsText(records)
                << "; give the delays with --delays\n";
            return 2;
        }
        delays.emplace(own.begin() + fitted.first, own.begin() + fitted.first + fitted.count);
        delaySource = set.arrayedDelayName.empty() ? std::string("the set") : set.arrayedDelayName;
    }
    const int parameters = relaxationParameterCount(*model);
    // A model with three parameters needs at least four records. With equal numbers the curve
    // could pass through every point and leave no residual from which to estimate the errors.
    if (fitted.count <= static_cast<std::uint32_t>(parameters)) {
        err << "znmr: --model " << o.model << " fits " << parameters
            << " parameters and needs more records than that; " << recordsText(fitted.count)
            << " are fitted\n";
        return 2;
    }

    std::vector<PointRange> ranges;
    if (const int status = spectrumRanges(set, *given, ranges, err))
        return status;

    std::vector<RangeFit> fits;
    for (const PointRange& r : ranges) {
        // The fit starts out empty because fitRelaxation reads the intensities already stored in
        // f. The start and count passed here are the ones the delays were checked or cut against,
        // so value k belongs to delay k.
        RangeFit f{r, recordIntensities(set, r, intensity->kind, fitted.first, fitted.count), {}};
        f.fit = fitRelaxation(*model, *delays, f.intensities);
        fits.push_back(std::move(f));
    }

    // The results go out before the failures are reported and the plot is drawn, so a plot that
    // cannot be written still leaves them on `out`.
    if (o.json)
        printJson(set, *model, intensity->kind, *delays, fits, out);
    else
        printTable(set, *model, delaySource, *delays, fits, out);
    int status = 0;
    const bool ppm = hasPpmAxis(set);
    // Continues past the first failure, so that each failed range gets its own line.
    for (const RangeFit& f : fits)
        if (!f.fit.ok()) {
            const auto edge = [&](double point) {
                return formatGeneral(ppm ? pointPpm(set, point) : point, 6);
            };
            err << "znmr: range " << edge(f.range.from) << ':' << edge(f.range.to)
                << (ppm ? " ppm" : " points") << ": the fit failed: " << f.fit.failure << '\n';
            status = 1;
        }
    // The plot receives the failed fits too. A plot fault returns 2 even when a failed fit has
    // already set the status to 1.
    if (o.plot)
        if (const auto fault = writePlot(plotSeries(set, *model, *delays, fits), *o.plot)) {
            err << *fault << '\n';
            return 2;
        }
    return status;
}

// CLI11 fills the options and runs the callback during app.parse, after this function has
// returned. The callback's copy of the shared pointer keeps the options alive until then; status
// is held by reference and must outlive the parse.
void addFitCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<FitOptions>();
    CLI::App* cmd = app.add_subcommand(
        "fit", "a relaxation time per range, from the records of an array against their delays");
    cmd->add_option("FILE", o->input, ".sm2p file of spectra (its .sm2d beside it)")->required();
    // No check of the value is attached here: a wrong word reaches runFit, which answers with its
    // own message and status 2.
    cmd->add_option("--model", o->model,
                    "inversion: M0 (1 - 2 exp(-t/T1)); inversion3: M0 (1 - A exp(-t/T1)); "
                    "saturation: M0 (1 - exp(-t/T1)); decay: M0 exp(-t/T2)")
        ->required();
    cmd->add_option("--ranges", o->ranges,
                    "FROM:TO[,FROM:TO...] in ppm (in points when the set has no ppm axis), "
                    "either order, '.' the decimal point")
        ->required();
    // The target is a std::optional that stays empty when the option is absent, which is how
    // runFit knows to use the set's delays.
    cmd->add_option("--delays", o->delays,
                    "V1,V2,...: one delay per record fitted, in seconds or with a unit letter s, "
                    "m, u or n (default: the delays the set carries)");
    cmd->add_option("--intensity", o->intensity,
                    "integral (default) or height: the real part at the point where the record "
                    "with the most signal peaks in the range");
    cmd->add_option("--record-range", o->recordRange,
                    "K:L, fit records K to L only, counted from 1");
    cmd->add_option("--plot", o->plot, "a PNG of the intensities and the fitted curves");
    cmd->add_flag("--json", o->json,
                  "print {model, intensity, delays, fits: [{from_ppm, to_ppm, from_point, "
                  "to_point, T, T_error, M0, M0_error, A, A_error, rms, intensities, failure}]}");
    cmd->callback([o, &status] { status = runFit(*o, std::cout, std::cerr); });
}

} // namespace znmr::cli
