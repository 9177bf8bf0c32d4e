#include "data/group_delay.h"

namespace znmr {

int TGroupDelay::Process(TFID&) {
    return failElement(*this, "grpdly: not built yet");
}
int TGroupDelay::Process(TFID_2D&) {
    return failElement(*this, "grpdly: not built yet");
}
std::string TGroupDelay::caption() const {
    return "Group delay";
}
std::string TGroupDelay::recipeArgument() const {
    return "";
}
std::unique_ptr<TGroupDelay> TGroupDelay::fromRecipe(const std::string& arg) {
    if (!arg.empty())
        return nullptr;
    return std::make_unique<TGroupDelay>();
}

} // namespace znmr
