// Replays the seeds of the file-reader fuzz targets and every input that once found a fault in
// one of them, through the same property checks (fuzz/reader_properties.h), under the test
// build's sanitizers; and pins the faults those inputs found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/experiment_file.h"
#include "common/errors.h"
#include "common/text_file.h"
#include "reader_properties.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;

// A folder that does not exist gives an empty list, so a target without any regressions needs no
// folder of its own. README is left out because it would otherwise be replayed as an input. The
// sort is needed because directory_iterator promises no order, and the replay should run in the
// same order on every machine.
std::vector<fs::path> filesIn(const std::string& folder, const std::string& kind) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(ZNMR_SOURCE_DIR) / "fuzz" / folder / kind;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().filename() != "README")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// kind is both the folder name under corpus and regressions and the label in failure messages.
// check returns an empty string when the properties hold, and otherwise the text that EXPECT_EQ
// prints.
struct Target {
    const char* kind;
    std::function<std::string(std::string_view)> check;
};

// The three lambdas drop the record counter that these checks can also take, as the function
// pointers in the next test show. A pointer to a two-argument function could not be stored in this
// one-argument std::function, even where the second argument has a default.
const Target targets[] = {
    {"sm2_pair", [](std::string_view in) { return fuzz::checkSm2Pair(in); }},
    {"bruker", [](std::string_view in) { return fuzz::checkBruker(in); }},
    {"varian", [](std::string_view in) { return fuzz::checkVarian(in); }},
    {"experiment", fuzz::checkExperiment},
    {"settings", fuzz::checkSettings},
};

TEST(FuzzReaderReplay, SeedsAndFindingsKeepEveryProperty) {
    for (const Target& t : targets) {
        const auto seeds = filesIn("corpus", t.kind);
        // Without seeds the loop below would pass having checked nothing, for instance after a
        // folder is renamed. An empty regressions folder is fine, so that list is not tested.
        EXPECT_FALSE(seeds.empty()) << t.kind;
        std::vector<fs::path> all = seeds;
        for (const auto& f : filesIn("regressions", t.kind))
            all.push_back(f);
        for (const auto& file : all) {
            SCOPED_TRACE(file.string());
            EXPECT_EQ(t.check(readFileBytes(file)), "");
        }
    }
}

// Seeds that fail early would leave the decoding unchecked: each cut-down of real data reads
// whole, with the records it was cut to.
TEST(FuzzReaderReplay, DataSeedsReadTheirRecords) {
    struct Case {
        const char* kind;
        const char* seed;
        std::size_t records;
        // This is the form with the counter, through which the check reports how many records it
        // read.
        std::string (*check)(std::string_view, std::size_t*);
    };
    const Case cases[] = {
        {"sm2_pair", "varian-1h-32-points-2-records", 2, fuzz::checkSm2Pair},
        {"sm2_pair", "spaced-keys-trailing-bytes", 3, fuzz::checkSm2Pair},
        {"sm2_pair", "special-floats", 2, fuzz::checkSm2Pair},
        {"bruker", "aspirin-1d-td64", 1, fuzz::checkBruker},
        {"bruker", "ir-pseudo2d-td64-2records", 2, fuzz::checkBruker},
        {"bruker", "ir-pseudo2d-td64-with-procs", 1, fuzz::checkBruker},
        {"bruker", "cosy-keys-only-td16", 4, fuzz::checkBruker},
        {"bruker", "float64-big-endian", 2, fuzz::checkBruker},
        {"varian", "1h-vnmrs-np64", 1, fuzz::checkVarian},
        {"varian", "satrec-np64-2blocks", 2, fuzz::checkVarian},
        {"varian", "satrec-whole-procpar-np64", 2, fuzz::checkVarian},
        {"varian", "int16-3blocks-no-block-header", 3, fuzz::checkVarian},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + "/" + c.seed);
        // The expected counts are all at least 1, so a check that returns early without setting
        // the counter fails on the 0.
        std::size_t records = 0;
        const std::string bytes =
            readFileBytes(fs::path(ZNMR_SOURCE_DIR) / "fuzz" / "corpus" / c.kind / c.seed);
        EXPECT_EQ(c.check(bytes, &records), "");
        EXPECT_EQ(records, c.records);
    }
}

// A few bytes of experiment file once asked the reader for nOfArrayedVariables times arrayLength
// values, 80 GB for 100000 of each: more than 1024 variables or 65536 values in all are refused
// before any is made.
TEST(FuzzReaderReplay, ExperimentArraysBeyondTheLimitAreRefused) {
    struct Case {
        long long variables;
        long long length;
        bool refused;
    };
    // Both limits are tried at their edge: 64 x 1024 is exactly 65536 and passes, while 64 x 1025
    // is 65600 and is refused. 1025 variables of length 0 hold no values, yet are refused, so the
    // variable limit stands apart from the total. No variables at all pass with the longest
    // length, and a negative length counts as 0.
    const Case cases[] = {
        {1, 65536, false},
        {1, 65537, true},
        {64, 1024, false},
        {64, 1025, true},
        {1024, 64, false},
        {1025, 1, true},
        {1025, 0, true},
        {100000, 100000, true},
        {0, 2147483647, false},
        {1024, -5, false},
        {2147483647, 2147483647, true},
    };
    for (const Case& c : cases) {
        const std::string text =
            "[Array]\nEnabled=1\nnOfArrayedVariables=" + std::to_string(c.variables) +
            "\narrayLength=" + std::to_string(c.length) + "\n";
        SCOPED_TRACE(text);
        if (c.refused) {
            // Returning normally is the failure here. An exception of another type is not caught
            // and fails the test through gtest. The whole message is compared, so both numbers
            // must be reported as they stood in the text.
            try {
                acquisition::parseExperiment(text);
                ADD_FAILURE() << "read";
            } catch (const FileError& e) {
                EXPECT_EQ(std::string(e.what()), "The experiment's arrays (nOfArrayedVariables=" +
                                                     std::to_string(c.variables) +
                                                     ", arrayLength=" + std::to_string(c.length) +
                                                     ") are larger than an experiment can hold "
                                                     "(1024 variables and 65536 values in all).");
            }
        } else {
            const auto s = acquisition::parseExperiment(text);
            // The arrays exist even where they hold nothing: a length of -5 gives 1024 arrays with
            // no values, hence the max with 0.
            ASSERT_EQ(s.arrays.size(), static_cast<std::size_t>(c.variables));
            for (const auto& a : s.arrays)
                EXPECT_EQ(a.values.size(), static_cast<std::size_t>(std::max(0LL, c.length)));
        }
    }
}

} // namespace
} // namespace znmr::test
