#include "data/reference_ppm.h"

#include <cmath>

#include "common/number_format.h"
#include "data/spectral_axis.h"

namespace znmr {

// A record carries no axis of its own; the set's reference is what moves.
int TReferencePPM::Process(TFID&) {
    return 0;
}

// A point at absolute frequency F (Hz) reads ppm = F / R - 1e6 against a reference R in MHz
// (spectral_axis.h), so the point now at FROM is at F = R (1e6 + FROM), and it reads TO
// against R' = F / (1e6 + TO) = R (1e6 + FROM) / (1e6 + TO). The carrier and the data stay.
int TReferencePPM::Process(TFID_2D& set) {
    if (!hasPpmAxis(set))
        return failElement(*this, "ref: the data set has no ppm axis (its spectrometer "
                                  "frequency or dwell time is not known)");
    // The widest shift ranges (of heavy nuclei) span some tens of thousands of ppm; a position
    // beyond a tenth of the frequency itself would move the reference by orders of magnitude.
    constexpr double widestShiftPpm = 1e5;
    const auto onAxis = [](double ppm) { return std::fabs(ppm) <= widestShiftPpm; };
    if (!onAxis(FFrom) || !onAxis(FTo))
        return failElement(*this, "ref: " + formatGeneral(FFrom) + " ppm and " +
                                      formatGeneral(FTo) +
                                      " ppm are not positions on the axis (within 100000 ppm "
                                      "of 0)");
    const double reference = referenceOf(set) * ((1e6 + FFrom) / (1e6 + FTo));
    if (!std::isfinite(reference) || !(reference > 0))
        return failElement(*this, "ref: the reference frequency would not be positive");
    set.referenceMHz = reference;
    return 0;
}

std::string TReferencePPM::caption() const {
    return "Reference: " + formatGeneral(FFrom) + " ppm made " + formatGeneral(FTo) + " ppm";
}

std::string TReferencePPM::recipeArgument() const {
    return formatShortestC(FFrom) + "@" + formatShortestC(FTo);
}

std::unique_ptr<TReferencePPM> TReferencePPM::fromRecipe(const std::string& arg) {
    const auto at = arg.find('@');
    if (at == std::string::npos || arg.find('@', at + 1) != std::string::npos)
        return nullptr;
    const auto from = parseNumber(std::string_view(arg).substr(0, at));
    const auto to = parseNumber(std::string_view(arg).substr(at + 1));
    if (!from || !to)
        return nullptr;
    auto e = std::make_unique<TReferencePPM>();
    e->setShift(*from, *to);
    return e;
}

} // namespace znmr
