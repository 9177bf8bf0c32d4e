#include "data/spectrum_ops.h"

namespace znmr {

#define ZNMR_STUB(T, name)                                                                         \
    int T::Process(TFID&) {                                                                        \
        return failElement(*this, name ": not built yet");                                         \
    }                                                                                              \
    int T::Process(TFID_2D&) {                                                                     \
        return failElement(*this, name ": not built yet");                                         \
    }                                                                                              \
    std::string T::caption() const {                                                               \
        return name;                                                                               \
    }                                                                                              \
    std::unique_ptr<T> T::fromRecipe(const std::string& arg) {                                     \
        return arg.empty() ? std::make_unique<T>() : nullptr;                                      \
    }

ZNMR_STUB(TAutoPhase, "autophase")
ZNMR_STUB(TBaselineFit, "baseline")
ZNMR_STUB(TMagnitudeMode, "magnitude")
ZNMR_STUB(TPowerMode, "power")
std::string TAutoPhase::recipeArgument() const {
    return "";
}
std::string TBaselineFit::recipeArgument() const {
    return "";
}

} // namespace znmr
