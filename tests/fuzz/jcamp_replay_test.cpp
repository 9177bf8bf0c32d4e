// Replays the seeds of fuzz_jcamp and every input that once found a fault in it through the same
// property check (fuzz/jcamp_properties.h), under the test build's sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "jcamp_properties.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;

TEST(FuzzJcampReplay, SeedsAndFindingsKeepEveryProperty) {
    std::vector<fs::path> files;
    for (const char* folder : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(ZNMR_SOURCE_DIR) / "fuzz" / folder / "jcamp";
        if (fs::is_directory(dir))
            for (const auto& entry : fs::directory_iterator(dir))
                if (entry.is_regular_file() && entry.path().filename() != "README")
                    files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    EXPECT_GE(files.size(), 4u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(fuzz::checkJcamp(readFileBytes(file)), "");
    }
}

// Seeds that fail early would leave the decoding unchecked: each reads whole.
TEST(FuzzJcampReplay, SeedsReadTheirRecords) {
    struct Case {
        const char* seed;
        std::size_t records;
    };
    const Case cases[] = {
        {"fid-affn-2-records.jdx", 2},
        {"spectrum-difdup.jdx", 1},
        {"xydata-sqz-rising.jdx", 1},
        {"fid-two-xydata-pac.jdx", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::size_t records = 0;
        EXPECT_EQ(fuzz::checkJcamp(readFileBytes(fs::path(ZNMR_SOURCE_DIR) / "fuzz" / "corpus" /
                                                 "jcamp" / c.seed),
                                   &records),
                  "");
        EXPECT_EQ(records, c.records);
    }
}

} // namespace
} // namespace znmr::test
