/*
 * Negates a record's imaginary channel in place, leaving the real one alone; a set goes through
 * the same step record by record.
 */
#include "data/spectrum_ops.h"

namespace znmr {

int TConjugate::Process(TFID& fid) {
    // The magnitude does not change.
    for (double& im : fid.imag.sig)
        im = -im;
    return 0;
}

int TConjugate::Process(TFID_2D& set) {
    return processRecordsConcurrently(set);
}

std::string TConjugate::caption() const {
    return "Complex conjugate";
}

// Takes no parameters, so a non-empty argument gives null.
std::unique_ptr<TConjugate> TConjugate::fromRecipe(const std::string& arg) {
    return arg.empty() ? std::make_unique<TConjugate>() : nullptr;
}

} // namespace znmr
