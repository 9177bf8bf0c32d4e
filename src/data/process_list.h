#pragma once

#include <string>
#include <vector>

#include "data/process_element.h"

namespace znmr {

// The operations applied to a data set, kept as the data-process page keeps them: after an
// element has been applied with success, a copy of its kind with its parameters joins the list,
// or, for cuts, zero fill, phase steps and the pivot, it folds into a last element of the same
// kind (a zero fill only into one that puts its zeros at the same end). Each element has one line:
// "{position}: {caption}" (the flatten line without number).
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

// Copies every parameter of an applied element into a fresh one of its kind, so that a replay
// of the list, and the recipe written from it, do what was applied (a zero fill its points and
// where they go, a covariance its mode and its inner product).
void copyListedParameters(const TProcessElement& from, TProcessElement& to);

} // namespace znmr
