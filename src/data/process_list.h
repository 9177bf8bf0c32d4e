#pragma once

#include <string>
#include <vector>

#include "data/process_element.h"

namespace znmr {

// The operations applied to a data set, kept as the data-process page keeps them: after an
// element has been applied with success, a copy of its kind with its parameters joins the list,
// or, for cuts, zero fill, phase steps and the pivot, it folds into a last element of the same
// kind. Each element has one line: "{position}: {caption}" (the flatten line without number).
class ProcessList {
public:
    // Lists an applied element; true when it was folded into the last one, whose line then
    // changed.
    bool list(const TProcessElement& applied);

    const TProcessOperations& operations() const { return operations_; }
    const std::vector<std::string>& lines() const { return lines_; }

    // The line of element k (0-based).
    std::string line(std::uint32_t k) const;

private:
    TProcessOperations operations_;
    std::vector<std::string> lines_;
};

// Copies what the list keeps of an applied element's parameters into a fresh one of its kind.
// A zero fill keeps its points but not its mode, a covariance its mode but not the
// inner-product choice, as the data-process page's list does.
void copyListedParameters(const TProcessElement& from, TProcessElement& to);

} // namespace znmr
