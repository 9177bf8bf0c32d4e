// Applying a recipe to a data set as the data-process page applies its operations.
#include "data/memory_limit.h"
#include "data/process_array.h"
#include "data/process_matrix.h"
#include "data/process_recipe.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace znmr {

namespace {

// Nobody watches a recipe's long matrix operations: no progress to show.
class NoProgress : public ProgressIndicator {
public:
    void show(std::uint32_t) override {}
    void position(std::uint32_t) override {}
    void hide() override {}
};

// The lines of the list as the steps make them, with the unlisted operations among them (a step
// that folds into the last element changes that element's line), and the warnings of the steps.
class StepLines {
public:
    explicit StepLines(RecipeLog* log) : log_(log) {}

    void listed(const ProcessList& list, bool folded) {
        if (!log_)
            return;
        if (folded) {
            log_->lines[lastListed_] = list.lines().back();
        } else {
            lastListed_ = log_->lines.size();
            log_->lines.push_back(list.lines().back());
        }
    }
    void unlisted(std::string line) {
        if (log_)
            log_->lines.push_back(std::move(line));
    }
    void warning(std::string text) {
        if (log_)
            log_->warnings.push_back(std::move(text));
    }

private:
    RecipeLog* log_;
    std::size_t lastListed_ = 0;
};

// Applies one step; 0, or 1 with the fault in `fault`.
int applyStep(RecipeStep& step, TFID_2D& set, ProcessList& list, StepLines& lines,
              std::string& fault) {
    using K = RecipeStep::Kind;
    if (step.kind == K::nothing || set.length_2D() == 0)
        return 0;
    // Skipping is what the page does too, but a recipe run unattended should say so.
    if (step.arrayedOnly && set.length_2D() < 2) {
        lines.warning(step.text + ": skipped: it needs at least two records, and the data set "
                                  "holds one.");
        return 0;
    }
    switch (step.kind) {
    case K::element: {
        TProcessElement& e = *step.element;
        if (e.Process(set) != 0) {
            fault = e.errorMessage;
            return 1;
        }
        lines.listed(list, list.list(e));
        return 0;
    }
    case K::rootMatrix:
    case K::sqr: {
        THausholder h;
        NoProgress progress;
        const int result = step.kind == K::rootMatrix ? h.hausholder_2(set, progress) : h.sqr(set);
        if (result != 0) {
            fault = h.errorMessage;
            return 1;
        }
        lines.unlisted(step.kind == K::rootMatrix ? "Root Matrix" : "sqr test");
        return 0;
    }
    case K::longZeroFill: {
        // Refused before anything is allocated: the records asked for are checked against the
        // memory limit (memory_limit.h), three channels of doubles each.
        const std::uint64_t bytes = std::uint64_t{step.records} * set.al() * 24;
        if (std::string refusal = memoryRefusal("2D zero fill", "The new records", bytes);
            !refusal.empty()) {
            fault = std::move(refusal);
            return 1;
        }
        TFIDLongitudinalZeroFill z;
        z.points = step.records;
        if (z.Process(set) != 0) {
            fault = "2D zero fill: a set holds at most 65536 records.";
            return 1;
        }
        lines.unlisted("2D zero fill: " + std::to_string(step.records) + " record(s)");
        return 0;
    }
    case K::nothing:
        break;
    }
    return 0;
}

} // namespace

std::optional<RecipeFault> parseRecipe(const std::vector<std::string>& texts,
                                       std::vector<std::unique_ptr<RecipeStep>>& steps) {
    for (std::size_t k = 0; k < texts.size(); ++k) {
        RecipeFault fault;
        auto step = parseRecipeStep(texts[k], fault.message);
        if (!step) {
            fault.index = k;
            fault.step = texts[k];
            fault.unreadable = true;
            return fault;
        }
        steps.push_back(std::move(step));
    }
    return std::nullopt;
}

namespace {

// A value is not finite when its exponent bits are all set. Tested on the bits and or-ed over a
// channel, the loop has no branch and the compiler vectorises it: over the 256 MiB of a 4096-point
// covariance's records a branch per value took a twentieth of the whole command.
bool allFinite(const TFID_2D& set) {
    constexpr std::uint64_t exponent = 0x7ff0000000000000;
    for (const TFID& record : set.FID)
        for (const THalfFID* channel : {&record.real, &record.imag}) {
            std::uint64_t notFinite = 0;
            for (const double v : channel->sig)
                notFinite |= static_cast<std::uint64_t>(
                    (std::bit_cast<std::uint64_t>(v) & exponent) == exponent);
            if (notFinite != 0)
                return false;
        }
    return true;
}

} // namespace

std::optional<RecipeFault> applyRecipe(const std::vector<std::unique_ptr<RecipeStep>>& steps,
                                       TFID_2D& set, ProcessList& list, RecipeLog* log) {
    StepLines lines(log);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        RecipeStep& step = *steps[k];
        RecipeFault fault;
        if (applyStep(step, set, list, lines, fault.message) != 0) {
            fault.index = k;
            fault.step = step.text;
            return fault;
        }
        // A NaN or an infinity spreads through every later step and into the saved file; the
        // step that made it is named instead.
        if (!allFinite(set)) {
            fault.index = k;
            fault.step = step.text;
            fault.message = "the result holds values that are not finite (NaN or infinity).";
            return fault;
        }
        if (log && step.element && step.element->warning)
            log->warnings.push_back(step.text + ": " + step.element->warningMessage);
    }
    return std::nullopt;
}

std::optional<RecipeFault> applyRecipe(const std::vector<std::string>& steps, TFID_2D& set,
                                       ProcessList& list, RecipeLog* log) {
    std::vector<std::unique_ptr<RecipeStep>> parsed;
    if (auto fault = parseRecipe(steps, parsed))
        return fault;
    return applyRecipe(parsed, set, list, log);
}

} // namespace znmr
