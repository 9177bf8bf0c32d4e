#pragma once

#include <clocale>
#include <gtest/gtest.h>

#include "common/number_format.h"

namespace znmr::test {

// Switches LC_NUMERIC to an installed locale with a decimal comma (scripts/test builds one);
// false, with "C" kept, where there is none.
inline bool useCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                             "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr && decimalSeparator() == ',')
            return true;
    }
    std::setlocale(LC_NUMERIC, "C");
    return false;
}

// A decimal-comma locale for one test, and always back to "C"; the test skips without one.
class CommaLocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!useCommaLocale())
            GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

} // namespace znmr::test
