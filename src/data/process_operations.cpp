// The list of applied operations. Its elements come from the recipe table, whose row of each
// kind is the one place that kind is made.
#include "data/process_element.h"
#include "data/process_recipe.h"

namespace znmr {

TProcessElement* TProcessOperations::add(TProcessMode mode) {
    auto element = newProcessElement(mode);
    if (!element)
        return nullptr;
    Items.push_back(std::move(element));
    return Items.back().get();
}

// Removes item k, and the items after it move down by one: after deleting 1 from items 0, 1, 2,
// the former item 2 is item 1. An index at or past the end is ignored, which also covers the empty
// list.
void TProcessOperations::deleteAt(std::uint32_t k) {
    if (k < Count())
        Items.erase(Items.begin() + k);
}

} // namespace znmr
