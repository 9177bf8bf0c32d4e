/*
 * Checks the reading and writing of whole files, as raw bytes and as lines. Splitting is tested on
 * strings in memory first; the other tests work on real files in a temporary folder that the
 * fixture creates and removes. Lines are written with CR LF but read with CR, LF or CR LF. The
 * failure tests require that an error names the path and that a refused or failed write leaves
 * what was there before.
 */
#include "common/text_file.h"

#include "common/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using znmr::FileError;
using Lines = std::vector<std::string>;

// The text is a std::string and not a C string because one row contains a NUL byte, which would
// otherwise cut it short.
struct SplitCase {
    std::string text;
    Lines expected;
};

// CR LF is taken as a pair wherever it occurs, and a lone CR or LF ends a line by itself. So
// "a\r\r\nb" has two line ends: the first CR, then the pair, with an empty line between them.
TEST(SplitLines, EveryLineEndEndsALineButTheLastStartsNone) {
    const std::vector<SplitCase> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        // Empty lines in between are lines; only the final line end adds none.
        {"\n", {""}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        // LF CR is two line ends, not one.
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        // Blanks and 8-bit bytes belong to the line.
        {"  x \t\r\n", {"  x \t"}},
        {std::string("\xB5s\0t\n", 5), {std::string("\xB5s\0t", 4)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(znmr::splitLines(c.text), c.expected) << testing::PrintToString(c.text);
}

// A fresh folder under the temporary directory for each test, removed afterwards.
class TextFileTest : public ::testing::Test {
protected:
    // The random number in the name keeps test processes that run at the same time out of each
    // other's folders.
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("znmr_text_file_test_" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error code, remove_all does not throw on a file system error, so a failed
        // cleanup does not turn a passed test into a failed one.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(TextFileTest, BytesSurviveWriteAndRead) {
    std::string bytes;
    // All 256 byte values go through the file, among them NUL, CR and LF, which a text-mode stream
    // could change or a C string could cut off.
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    bytes += std::string(100000, 'x'); // more than one read buffer
    const fs::path file = dir_ / "bytes.bin";
    znmr::writeFileBytes(file, bytes);
    EXPECT_EQ(znmr::readFileBytes(file), bytes);
    // Comparing the size on disk catches a translation that writing applies and reading undoes
    // again, which the round trip alone would miss.
    EXPECT_EQ(fs::file_size(file), bytes.size());
}

// An empty file has no lines at all, in contrast to a file with a single line end, which has one
// empty line.
TEST_F(TextFileTest, EmptyFileReadsAsNothing) {
    const fs::path file = dir_ / "empty.txt";
    znmr::writeFileBytes(file, "");
    EXPECT_EQ(znmr::readFileBytes(file), "");
    EXPECT_TRUE(znmr::readLines(file).empty());
}

TEST_F(TextFileTest, WriteLinesEndsEveryLineWithCrLf) {
    const fs::path file = dir_ / "lines.txt";
    znmr::writeLines(file, {"first", "", "\xB5s"});
    // The raw bytes are compared first, since readLines accepts other line ends too and would not
    // reveal a wrong one.
    EXPECT_EQ(znmr::readFileBytes(file), "first\r\n\r\n\xB5s\r\n");
    EXPECT_EQ(znmr::readLines(file), (Lines{"first", "", "\xB5s"}));
}

TEST_F(TextFileTest, WritingReplacesTheWholeOldContent) {
    const fs::path file = dir_ / "lines.txt";
    znmr::writeFileBytes(file, "a much longer old content\r\n");
    // The new text is shorter than the old, so any tail of the old content left in the file would
    // show.
    znmr::writeLines(file, {"new"});
    EXPECT_EQ(znmr::readFileBytes(file), "new\r\n");
}

TEST_F(TextFileTest, ReadLinesTakesAnyLineEnd) {
    const fs::path file = dir_ / "mixed.txt";
    znmr::writeFileBytes(file, "a\r\nb\nc\rd");
    EXPECT_EQ(znmr::readLines(file), (Lines{"a", "b", "c", "d"}));
}

// The bad line comes second, after one that could be written. The old content survives only if
// nothing is replaced before all lines are checked.
TEST_F(TextFileTest, LineWithLineBreakIsRefusedAndOldFileKept) {
    const fs::path file = dir_ / "keep.txt";
    znmr::writeFileBytes(file, "old\r\n");
    for (const char* bad : {"two\nlines", "two\rlines"})
        EXPECT_THROW(znmr::writeLines(file, {"fine", bad}), std::invalid_argument);
    EXPECT_EQ(znmr::readFileBytes(file), "old\r\n");
}

// The message must name the file so that the user knows which one failed.
void expectFileError(const std::function<void()>& action, const std::string& expectedStart) {
    // Only FileError is caught here. An exception of another type leaves the helper and is
    // reported by the test framework as a failure.
    try {
        action();
        ADD_FAILURE() << "no FileError; expected \"" << expectedStart << "...\"";
    } catch (const FileError& e) {
        EXPECT_THAT(e.what(), testing::StartsWith(expectedStart));
    }
}

TEST_F(TextFileTest, FailuresThrowFileErrorNamingThePath) {
    const fs::path missing = dir_ / "missing.txt";
    // The parent folder does not exist. Writing must fail rather than create it, which the last
    // check of this test confirms.
    const fs::path inMissingFolder = dir_ / "no" / "such.txt";
    const std::string q = "\"";
    expectFileError([&] { znmr::readFileBytes(missing); },
                    "Cannot open file " + q + missing.string() + q + " for reading");
    expectFileError([&] { znmr::readLines(missing); },
                    "Cannot open file " + q + missing.string() + q + " for reading");
    expectFileError([&] { znmr::writeFileBytes(inMissingFolder, "x"); },
                    "Cannot open file " + q + inMissingFolder.string() + q + " for writing");
    expectFileError([&] { znmr::writeLines(inMissingFolder, {"x"}); },
                    "Cannot open file " + q + inMissingFolder.string() + q + " for writing");
    // A folder can be opened on POSIX, but is refused before it is read.
    expectFileError([&] { znmr::readFileBytes(dir_); },
                    q + dir_.string() + q + ": not a regular file (a folder)");
    // Only the first word is compared, so the write may fail on opening or later, when the data
    // should take the folder's place.
    expectFileError([&] { znmr::writeFileBytes(dir_, "x"); }, "Cannot ");
    EXPECT_FALSE(fs::exists(inMissingFolder));
}

TEST_F(TextFileTest, ErrorMessageGivesTheSystemReason) {
    try {
        znmr::readFileBytes(dir_ / "missing.txt");
        FAIL() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("No such file or directory"));
    }
}

TEST_F(TextFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    // A folder in the way: the data is written, but it cannot take the folder's place.
    const fs::path target = dir_ / "data.txt";
    // The inner folder shows afterwards that the obstacle was neither removed nor emptied.
    fs::create_directories(target / "inside");
    EXPECT_THROW(znmr::writeFileBytes(target, "new"), znmr::FileError);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // The target is the only entry that belongs here, so any other name is a temporary file left
    // by the failed write.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename(), "data.txt") << "left behind: " << entry.path();

    // The counterpart without an obstacle: a second write must succeed in replacing a file that
    // already exists.
    const fs::path good = dir_ / "good.txt";
    znmr::writeLines(good, {"old"});
    znmr::writeLines(good, {"new", "lines"});
    EXPECT_EQ(znmr::readFileBytes(good), "new\r\nlines\r\n");
}

} // namespace
