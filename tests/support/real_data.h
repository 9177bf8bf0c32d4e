#pragma once

// The real data sets beside the checkout (ZNMR_REALDATA_DIR, ../shared/realdata unless the build
// is told otherwise): recordings from other spectrometers that are not kept in the repository,
// so a user's clone has none of them. A test that reads them skips when they are not there:
//
//     SKIP_WITHOUT_REAL_DATA();                      // the folder of sets
//     SKIP_WITHOUT_REAL_DATA("bruker-aspirin-1d");  // the sets it reads
//
// in a test's body or its fixture's SetUp.

#include <filesystem>
#include <initializer_list>
#include <string>

namespace znmr::test {

inline std::filesystem::path realDataDir() {
    return ZNMR_REALDATA_DIR;
}

// The folder of one set.
inline std::filesystem::path realDataSet(const std::string& set) {
    return realDataDir() / set;
}

// Why the test cannot read the sets (all of them when none are named), or "" when it can.
inline std::string missingRealData(std::initializer_list<const char*> sets = {}) {
    if (!std::filesystem::is_directory(realDataDir()))
        return "no real data sets at " + realDataDir().string();
    for (const char* set : sets)
        if (!std::filesystem::is_directory(realDataSet(set)))
            return "no real data set at " + realDataSet(set).string();
    return "";
}

} // namespace znmr::test

#define SKIP_WITHOUT_REAL_DATA(...)                                                                \
    if (const std::string missingRealData_ = ::znmr::test::missingRealData({__VA_ARGS__});         \
        !missingRealData_.empty())                                                                 \
    GTEST_SKIP() << missingRealData_
