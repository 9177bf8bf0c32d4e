#pragma once

// Processing recipes: the text form of process operations that znmr process takes on its
// command line and in --script files, and that the data-process page writes from its list and
// reads back. One table of operations serves both directions, and its row of each kind makes
// the elements of that kind that the list of applied operations holds.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/fid.h"
#include "data/process_element.h"
#include "data/process_list.h"

namespace znmr {

// The parts of s between separators, empty ones included ("a,,b" gives three).
std::vector<std::string> splitAt(const std::string& s, char separator);

// One step of a processing recipe, as znmr process and recipe files write it ("fft",
// "zerofill=1024:prepend", "add=ref.sm2p:0.5").
struct RecipeStep {
    enum class Kind {
        element,     // a listed operation
        nothing,     // a step that, as on the data-process page, does nothing (cuthead=0 ...)
        rootMatrix,  // not kept in the list: the matrix square root
        sqr,         // not kept in the list: the matrix square
        longZeroFill // not kept in the list: zero records appended
    };
    Kind kind = Kind::element;
    std::unique_ptr<TProcessElement> element;
    std::uint32_t records = 0; // longZeroFill
    bool arrayedOnly = false;  // needs at least two records, else does nothing
    std::string text;
};

// Reads one step; nothing with `fault` set when the text is not a step.
std::unique_ptr<RecipeStep> parseRecipeStep(const std::string& text, std::string& fault);

// The steps of a recipe file: one a line; blank lines and text after '#' are ignored.
// Throws FileError.
std::vector<std::string> readRecipeFile(const std::string& path);

// The same steps with the line (from 1) each stands on, for messages that point at it.
struct RecipeFileStep {
    std::string text;
    std::size_t line = 0;
};
std::vector<RecipeFileStep> readRecipeFileSteps(const std::string& path);

// The steps znmr process knows, for --help and errors.
const char* recipeStepSummary();

// A fresh element of this kind with its defaults, made by the kind's row of the table; nothing
// for a value that is no kind.
std::unique_ptr<TProcessElement> newProcessElement(TProcessMode mode);

// The step that rebuilds an element of this kind with these parameters: parseRecipeStep of it
// gives an element equal to `element` in kind and in every parameter that the data-process
// page's list keeps, which is all of them.
// Parameters that make the step do nothing (zero points, a scalar of 1, a weight of 0 for add
// and sub) are written as they are and read back as a step that does nothing. A file
// operation names the element's parameter file; its data file is assumed beside it.
std::string recipeStep(const TProcessElement& element);

// The steps of a list, in its order.
std::vector<std::string> recipeOf(const ProcessList& list);

// Writes a recipe file: a '#' header naming `writtenBy`, then one step a line. Replaces the
// file whole or leaves it untouched. Throws FileError, and std::invalid_argument for a step
// holding a line break or a '#' (which reading back would take for a comment).
void writeRecipeFile(const std::filesystem::path& path, const std::vector<std::string>& steps,
                     const std::string& writtenBy);

// The first step of a recipe that could not be read or applied.
struct RecipeFault {
    std::size_t index = 0; // of the step, from 0
    std::string step;      // its text
    std::string message;
    bool unreadable = false; // not a step: nothing was applied
};

// What applying a recipe shows besides the data: the lines of the list as the steps made them,
// with the operations the list does not keep ("Root Matrix", "sqr test", "2D zero fill: ...")
// where they came, and "{step}: {warning}" for every element that warned.
struct RecipeLog {
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
};

// Reads every step; on a fault `steps` holds those before it.
std::optional<RecipeFault> parseRecipe(const std::vector<std::string>& texts,
                                       std::vector<std::unique_ptr<RecipeStep>>& steps);

// Applies the steps in order, as the data-process page applies an operation: each element is
// applied to the set and, on success, listed. Nothing happens to an empty set, and the array
// steps need at least two records. Stops at the first failing step, whose fault it returns;
// the steps before it stay applied and listed.
std::optional<RecipeFault> applyRecipe(const std::vector<std::unique_ptr<RecipeStep>>& steps,
                                       TFID_2D& set, ProcessList& list, RecipeLog* log = nullptr);
// Reads the whole recipe first, so that one unreadable step changes nothing, then applies it.
std::optional<RecipeFault> applyRecipe(const std::vector<std::string>& steps, TFID_2D& set,
                                       ProcessList& list, RecipeLog* log = nullptr);

} // namespace znmr
