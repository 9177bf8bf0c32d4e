#pragma once

// Removal of the group delay of a Bruker digital filter.

#include "data/process_added.h"

namespace znmr {

// Shifts every record earlier in time by `points` (whole and fractional), so that the
// spectrum after fft needs only small phases. 0 points: the delay of the set (see below).
class TGroupDelay : public AddedElementOf<TGroupDelay> {
public:
    TGroupDelay() : AddedElementOf(TProcessMode::groupDelay) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
    std::string recipeArgument() const override;
    static std::unique_ptr<TGroupDelay> fromRecipe(const std::string& arg);

    double points() const { return FPoints; }
    void setPoints(double p) { FPoints = p; }

private:
    double FPoints = 0;
};

} // namespace znmr
