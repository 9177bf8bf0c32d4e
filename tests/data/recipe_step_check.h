#pragma once

// The reading of one recipe step as the tests of the elements' recipe arguments check it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/process_recipe.h"

namespace znmr::test {

// Reads `text` as a recipe step and checks that it is read when `readable`, and otherwise
// refused with the list of the operations; the step read, nullptr where there is none.
inline std::unique_ptr<RecipeStep> readRecipeStep(const std::string& text, bool readable) {
    std::string fault;
    auto step = parseRecipeStep(text, fault);
    if (!readable) {
        EXPECT_EQ(step, nullptr);
        EXPECT_THAT(fault, ::testing::StartsWith("cannot read the operation \"" + text +
                                                 "\"; the operations are: fft, "));
        return nullptr;
    }
    EXPECT_NE(step, nullptr) << fault;
    return step;
}

} // namespace znmr::test
