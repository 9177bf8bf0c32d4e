#pragma once

// Referencing of the ppm axis.

#include "data/process_added.h"

namespace znmr {

// ref=FROM@TO: the point that is at FROM ppm is made TO ppm, by moving the set's reference
// frequency; the data stay as they are.
class TReferencePPM : public AddedElementOf<TReferencePPM> {
public:
    TReferencePPM() : AddedElementOf(TProcessMode::referencePPM) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
    std::string recipeArgument() const override;
    static std::unique_ptr<TReferencePPM> fromRecipe(const std::string& arg);

    double fromPpm() const { return FFrom; }
    double toPpm() const { return FTo; }
    void setShift(double from, double to) {
        FFrom = from;
        FTo = to;
    }

private:
    double FFrom = 0;
    double FTo = 0;
};

} // namespace znmr
