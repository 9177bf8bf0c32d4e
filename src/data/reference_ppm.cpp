#include "data/reference_ppm.h"

namespace znmr {

int TReferencePPM::Process(TFID&) {
    return 0;
}
int TReferencePPM::Process(TFID_2D&) {
    return failElement(*this, "ref: not built yet");
}
std::string TReferencePPM::caption() const {
    return "Reference";
}
std::string TReferencePPM::recipeArgument() const {
    return "";
}
std::unique_ptr<TReferencePPM> TReferencePPM::fromRecipe(const std::string&) {
    return nullptr;
}

} // namespace znmr
