/*
 * Works out the values and the duration of an array before it runs. The lines of values come
 * straight from the arrayed variables; the duration comes from setting point after point on the
 * program itself, timing the listing each point would play, and adding the pauses between points.
 * An UpdateTrial undoes those updates when the calculation returns, early or not. The cache in
 * front of it compares its inputs with those of the last call and repeats the calculation only
 * when they differ.
 */
#include "app/model/array_preview.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "acquisition/array_panel.h"
#include "common/number_format.h"
#include "compiler/instruction_line.h"
#include "sequence/sequence_timing.h"

namespace znmr::app {

namespace {

// Enough values to see the series and where it ends without a line wider than the tab.
constexpr std::size_t shownAtStart = 3;

// A delay stored as 10000 in a variable whose unit is the millisecond is written as 10m.
std::string valueText(const TVariable& v, double value) {
    // The table keeps times in microseconds; they are shown in the variable's own unit.
    if (v.typeOfVar == TType::TimeVariable && v.unitOfTime != TUnitOfTime::noUnit)
        return formatGeneral(fromMicroseconds(value, v.unitOfTime), 6) + unitString(v.unitOfTime);
    // Counts, and times that have no unit, are written as the stored number.
    return formatGeneral(value, 6);
}

std::string valuesLine(const TVariable& v) {
    const auto& values = v.ArrayedValues;
    std::string line = v.Name + ":";
    // A series is cut only if that hides at least two values: five are written in full, six become
    // the first three, the ellipsis and the sixth.
    const bool cut = values.size() > shownAtStart + 2;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (cut && k == shownAtStart) {
            line += " \u2026,";
            // Jumping within the same pass writes the last value right after the ellipsis and then
            // ends the loop.
            k = values.size() - 1;
        }
        line += " " + valueText(v, values[k]);
        if (k + 1 < values.size())
            line += ",";
    }
    return line + " (" + std::to_string(values.size()) + " values)";
}

// Channel 1's listing as the pulser plays it: live updates send loop counts (NA among them)
// to the pulser only, and the listing keeps the counts it was compiled with.
std::vector<std::string> playedListing(const TnmrPPG& program) {
    std::vector<std::string> listing = program.compiledPPG[0];
    for (const TVariable& v : program.Variables.Variable) {
        if (v.typeOfVar != TType::LoopVariable && v.typeOfVar != TType::NAVariable)
            continue;
        // Negative values become 0 before the cast, because converting a negative double to an
        // unsigned type is undefined.
        const auto count = static_cast<std::uint64_t>(std::max(0.0, std::round(v.Value)));
        for (int m = 0; m < v.Count(0); ++m) {
            // A position outside the listing is passed over, so nothing is written beyond its end.
            const int p = v.whereIs(0, m);
            if (p >= 0 && p < static_cast<int>(listing.size()))
                listing[static_cast<std::size_t>(p)] =
                    withOperand(listing[static_cast<std::size_t>(p)], count);
        }
    }
    return listing;
}

} // namespace

std::string formatRunTime(double seconds) {
    // From 59.5 s on, rounding to whole seconds gives 60, which is written as 1 min 00 s.
    if (seconds < 59.5)
        return formatGeneral(seconds, 3) + " s";
    const auto whole = static_cast<long long>(std::llround(seconds));
    const auto two = [](long long x) { return (x < 10 ? "0" : "") + std::to_string(x); };
    if (whole < 3600)
        return std::to_string(whole / 60) + " min " + two(whole % 60) + " s";
    // Rounded to the nearest minute: 7529 s gives 2 h 05 min, 7530 s gives 2 h 06 min.
    const long long minutes = (whole + 30) / 60;
    return std::to_string(minutes / 60) + " h " + two(minutes % 60) + " min";
}

ArrayPreview arrayPreview(TnmrPPG& program, int arrayLength) {
    ArrayPreview preview;
    const auto& arrayed = program.Variables.arrayedVariableIndex;
    if (!program.compiled || arrayed.empty() || arrayLength < 1)
        return preview;
    // Filled before the points are tried, so the values are still listed when the total turns out
    // to be unknown.
    for (const int index : arrayed)
        preview.valueLines.push_back(valuesLine(program.Variables[index]));

    // The points are played on the program as a run plays them, and undone after.
    const acquisition::UpdateTrial undo(program);
    TnmrPPG& trial = program;
    double microseconds = 0;
    for (int n = 1; n <= arrayLength; ++n) {
        for (const int index : arrayed) {
            const TVariable& v = trial.Variables[index];
            // A list that has run out leaves its variable at the last value set: with lists of 3
            // and 5 values, points 4 and 5 keep the third value of the shorter one.
            if (static_cast<std::size_t>(n) > v.ArrayedValues.size())
                continue;
            const double value = v.ArrayedValues[static_cast<std::size_t>(n - 1)];
            const std::string name = v.Name;
            if (!trial.updateVariable(name, value)) {
                preview.totalLine = "Total time of the run: unknown, point " + std::to_string(n) +
                                    " is refused (" + name + " = " + valueText(v, value) + ")";
                return preview;
            }
        }
        if (trial.compiledPPG.empty())
            return preview;
        const std::uint64_t counts = sequence::sequenceTiming(playedListing(trial)).totalCounts;
        // The largest 64-bit count marks an endless sequence and must not enter the sum as a
        // duration.
        if (counts == std::numeric_limits<std::uint64_t>::max()) {
            preview.totalLine = "Total time of the run: unknown, the sequence does not end";
            return preview;
        }
        // CLK is in counts per microsecond: at 100, a sequence of 5,000,000 counts adds 50,000
        // microseconds.
        microseconds += static_cast<double>(counts) / trial.CLK;
    }
    // Each step to the next point pauses once per variable and once more, for the pulser to
    // store the new lines (ArrayPanel::arrayStep).
    const double settle =
        std::chrono::duration<double>(acquisition::ArrayPanel::settleTime).count();
    // Pauses lie between points only: 11 points of one variable have 10 × 2 of them, a single
    // point has none.
    const double seconds =
        microseconds * 1e-6 + (arrayLength - 1) * static_cast<double>(arrayed.size() + 1) * settle;
    preview.totalSeconds = seconds;
    preview.totalLine = "Total time of the run: " + std::to_string(arrayLength) +
                        (arrayLength == 1 ? " point, " : " points, ") + formatRunTime(seconds);
    return preview;
}

// The returned reference is to the stored preview, whose content the next call may replace.
const ArrayPreview& ArrayPreviewCache::preview(TnmrPPG* program,
                                               const std::vector<std::string>& listLines,
                                               int arrayLength) {
    static const std::vector<std::string> none;
    const auto& listing = program && !program->compiledPPG.empty() ? program->compiledPPG[0] : none;
    std::vector<double> values;
    if (program)
        for (const TVariable& v : program->Variables.Variable)
            values.push_back(v.Value);
    if (program == program_ && listLines == listLines_ && arrayLength == arrayLength_ &&
        listing == listing_ && values == values_)
        return preview_;
    program_ = program;
    listLines_ = listLines;
    arrayLength_ = arrayLength;
    listing_ = listing;
    values_ = std::move(values);
    // The keys above were taken before the trial; since the trial is undone, an unchanged program
    // matches them on the next call.
    preview_ = program && !listLines.empty() ? arrayPreview(*program, arrayLength) : ArrayPreview{};
    return preview_;
}

} // namespace znmr::app
