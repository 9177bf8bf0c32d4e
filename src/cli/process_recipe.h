#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/process_element.h"

namespace znmr::cli {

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

// The steps znmr process knows, for --help and errors.
const char* recipeStepSummary();

} // namespace znmr::cli
