/*
 * Runs a chain of checks on the control texts and the data set, and hands delays and intensities
 * to the fit only when all of them pass. Each check that does not pass returns at once through one
 * helper, which fills just the refusal. The checks build on each other: the unit of the range is
 * settled before its text is read, and the delays are settled before they are counted against the
 * records. A fit that runs but does not succeed is reported in the result lines, not as a refusal.
 */
#include "app/model/relaxation_fit_panel.h"

#include <cstdio>

#include "common/number_format.h"
#include "data/arrayed_delays.h"
#include "data/integrals.h"
#include "data/process_recipe.h"
#include "data/relaxation_fit.h"
#include "data/spectral_axis.h"

namespace znmr::app {

namespace {

RelaxationFitOutcome refused(std::string why) {
    RelaxationFitOutcome outcome;
    outcome.refusal = std::move(why);
    return outcome;
}

// Fixed-point text for the range caption. The buffer size bounds the write, so a number with more
// digits than fit is cut off.
std::string fixed(double x, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    return text;
}

// Splits at the first colon and keeps the two ends in the order typed, so 7.5:7.1 gives the pair
// 7.5, 7.1. Equal ends are turned down, since they would span no width.
std::optional<std::pair<double, double>> parseRange(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto a = parseNumber(text.substr(0, colon));
    const auto b = parseNumber(text.substr(colon + 1));
    if (!a || !b || *a == *b)
        return std::nullopt;
    return std::pair{*a, *b};
}

} // namespace

std::vector<std::string> relaxationModelChoices() {
    return relaxationModelNames();
}

RelaxationFitOutcome fitChosenRange(const TFID_2D& set, const RelaxationFitTexts& texts) {
    // Has to come first: the code below indexes the records and takes al() - 1 as the last point.
    if (set.length_2D() == 0 || set.al() == 0)
        return refused("No data to fit.");
    const auto model = relaxationModelNamed(texts.model);
    if (!model)
        return refused("No such model: \"" + texts.model + "\".");
    const bool ppm = hasPpmAxis(set);
    const auto given = parseRange(texts.range);
    if (!given)
        return refused(std::string("The range is not FROM:TO in ") + (ppm ? "ppm" : "points") +
                       " ('.' the decimal point): \"" + texts.range + "\".");
    // All records are checked, not just the first, because the fit takes an intensity from each.
    // The message counts from 1 while k counts from 0.
    for (std::uint32_t k = 0; k < set.length_2D(); ++k)
        if (set.FID[k].domain != TDomain::dmFrequency)
            return refused("Record " + std::to_string(k + 1) +
                           " is not a spectrum: apply FFT first.");
    const PointRange range = ppm ? pointRangeOfPpm(set, given->first, given->second)
                                 : pointRange(given->first, given->second);
    if (!withinSpectrum(set, range)) {
        // Points count from 0, so 1024 points end at 1023. A range from 1000 to 1100 then overlaps
        // and reaches past the end, while one from 1100 to 1200 lies outside.
        const double last = static_cast<double>(set.al()) - 1;
        // As znmr says it: only a range that shares no point with the spectrum lies outside.
        const bool overlaps = set.al() > 0 && range.to >= 0 && range.from <= last;
        return refused(std::string(overlaps ? "The range reaches past the ends of the spectrum, "
                                            : "The range lies outside the spectrum, ") +
                       formatGeneral(ppm ? pointPpm(set, 0) : 0, 6) + " to " +
                       formatGeneral(ppm ? pointPpm(set, last) : last, 6) +
                       (ppm ? " ppm." : " points."));
    }

    std::vector<double> delays;
    // A text of nothing but spaces counts as empty. Typed delays replace the set's own list as a
    // whole; the two are not merged.
    if (texts.delays.find_first_not_of(' ') == std::string::npos) {
        delays = set.arrayedDelaysSeconds;
        if (delays.empty())
            return refused("The data carry no delays: type one for each record.");
    } else {
        for (const std::string& part : splitAt(texts.delays, ',')) {
            const auto seconds = delaySeconds(part);
            if (!seconds)
                return refused("\"" + part +
                               "\" is not a delay (seconds, or a unit letter s, m, u or n).");
            delays.push_back(*seconds);
        }
    }
    // Applies to both sources of delays. Delays and intensities are paired by position, so the
    // counts have to agree before the fit.
    if (delays.size() != set.length_2D())
        return refused(std::to_string(delays.size()) + " delays for " +
                       std::to_string(set.length_2D()) + " records.");
    const int parameters = relaxationParameterCount(*model);
    // The comparison is strict in the fit's favour: with 3 parameters, 3 records are refused and 4
    // accepted, which leaves at least one point beyond what the curve can match exactly.
    if (set.length_2D() <= static_cast<std::uint32_t>(parameters))
        return refused("The " + texts.model + " fit needs more than " + std::to_string(parameters) +
                       " records.");

    const std::vector<double> intensities = recordIntensities(
        set, range, texts.height ? IntensityKind::height : IntensityKind::integral, 0,
        set.length_2D());
    const RelaxationFit fit = fitRelaxation(*model, delays, intensities);
    RelaxationFitOutcome outcome;
    // The caption is built from the converted range, so it shows the points really used and not
    // the text as typed.
    const std::string where = ppm ? fixed(pointPpm(set, range.from), 3) + " to " +
                                        fixed(pointPpm(set, range.to), 3) + " ppm"
                                  : fixed(range.from, 1) + " to " + fixed(range.to, 1) + " points";
    // Filled before the outcome of the fit is looked at, so that the plot gets its series after a
    // failed fit too.
    outcome.series = plot::relaxationSeries(where, *model, delays, intensities, fit);
    outcome.fitted = fit.ok();
    if (!fit.ok()) {
        outcome.lines = {where, "The fit failed: " + fit.failure + "."};
        return outcome;
    }
    const std::string t = relaxationTimeName(*model);
    outcome.lines = {
        where, t + " = " + formatGeneral(fit.T, 6) + " +- " + formatGeneral(fit.TError, 3) + " s",
        "M0 = " + formatGeneral(fit.M0, 6) + " +- " + formatGeneral(fit.M0Error, 3)};
    // A is present only for models that have it. AError is read without a test of its own, so the
    // fit must set the two together.
    if (fit.A)
        outcome.lines.push_back("A = " + formatGeneral(*fit.A, 4) + " +- " +
                                formatGeneral(*fit.AError, 2));
    outcome.lines.push_back("rms = " + formatGeneral(fit.rms, 3));
    return outcome;
}

} // namespace znmr::app
