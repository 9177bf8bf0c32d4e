/*
 * Checks a path lookup that walks a path component by component, takes an exact name where there
 * is one and otherwise the single entry that differs only in case. The fixture builds a real
 * folder tree for each test, because the results depend on what the disk holds. A lookup ends as
 * found, not found or ambiguous; the last two hand back the path as asked, and an ambiguous one
 * also names the folder and the competing entries. The final test covers the splitting of a name
 * into folder and file, which needs no disk.
 */
#include "common/file_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using znmr::FileLookup;
using znmr::findFileIgnoringCase;
using Status = FileLookup::Status;

// A fresh folder tree under the temporary directory:
//   NMR/Gates.ini, NMR/Programs/Pulse.ppg, NMR/Twins/a.ini, NMR/Twins/A.INI,
//   NMR/Data (folder), NMR/data.txt, NMR/Mixed/Sub (folder), NMR/Mixed/SUB (folder)
// The test works only on a case-sensitive file system, which is what the lookup is for.
class FileLookupTest : public ::testing::Test {
protected:
    // The tree is made afresh for each test, so files added by one are not seen by another.
    void SetUp() override {
        startDir_ = fs::current_path();
        // A random number in the name keeps test processes running at the same time out of each
        // other's folders.
        std::random_device random;
        root_ = fs::temp_directory_path() / ("znmr_file_lookup_test_" + std::to_string(random()));
        nmr_ = root_ / "NMR";
        // create_directories makes missing parents too, so root_ and nmr_ need no call of their
        // own.
        fs::create_directories(nmr_ / "Programs");
        fs::create_directories(nmr_ / "Twins");
        fs::create_directories(nmr_ / "Data");
        fs::create_directories(nmr_ / "Mixed" / "Sub");
        fs::create_directories(nmr_ / "Mixed" / "SUB");
        touch(nmr_ / "Gates.ini");
        touch(nmr_ / "Programs" / "Pulse.ppg");
        touch(nmr_ / "Twins" / "a.ini");
        touch(nmr_ / "Twins" / "A.INI");
        touch(nmr_ / "data.txt");
        // Only Gates.ini was created. If gates.ini exists as well, the file system ignores case,
        // a.ini and A.INI are one file, and the expectations below cannot hold. TearDown still
        // runs after a skip.
        if (fs::exists(nmr_ / "gates.ini"))
            GTEST_SKIP() << "the temporary folder ignores case";
    }
    // The current directory is put back first, since a test may have left it inside the tree about
    // to be removed. The error_code overloads keep a failed clean-up from throwing.
    void TearDown() override {
        std::error_code ec;
        fs::current_path(startDir_, ec);
        fs::remove_all(root_, ec);
    }
    // The stream is a temporary, so the file is written and closed by the end of the statement.
    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

    fs::path startDir_; // restored: the relative-path test changes the current directory
    fs::path root_;
    fs::path nmr_;
};

struct FoundCase {
    const char* asked;    // below the NMR folder
    const char* expected; // below the NMR folder
    // Selects the kind of entry the last component must be: a folder when true, a file when false.
    bool wantDirectory;
};

// Components before the last are matched as folders, whatever kind is asked for at the end.
TEST_F(FileLookupTest, ResolvesEachComponentIgnoringCase) {
    const std::vector<FoundCase> cases = {
        {"Gates.ini", "Gates.ini", false}, // exact
        {"GATES.INI", "Gates.ini", false},
        {"gates.ini", "Gates.ini", false},
        {"PROGRAMS/PULSE.PPG", "Programs/Pulse.ppg", false}, // folder component as well
        {"programs/Pulse.ppg", "Programs/Pulse.ppg", false},
        {"Programs/../GATES.INI", "Programs/../Gates.ini", false},
        {"./programs/pulse.ppg", "./Programs/Pulse.ppg", false},
        // An exact name wins even where other spellings exist.
        {"Twins/a.ini", "Twins/a.ini", false},
        {"Twins/A.INI", "Twins/A.INI", false},
        {"Mixed/Sub", "Mixed/Sub", true},
        // Only entries of the kind asked for count: DATA is the folder Data, not data.txt.
        {"DATA", "Data", true},
        {"PROGRAMS", "Programs", true},
        {"PROGRAMS/", "Programs", true},
    };
    for (const auto& c : cases) {
        const FileLookup lookup = findFileIgnoringCase(nmr_ / c.asked, c.wantDirectory);
        EXPECT_EQ(lookup.status, Status::Found) << c.asked;
        EXPECT_TRUE(lookup.found()) << c.asked;
        // Normalising cancels "." and "..", so Programs/../Gates.ini equals Gates.ini here. It
        // does not drop a trailing separator: PROGRAMS/ has to come back as Programs without one.
        EXPECT_EQ(lookup.path.lexically_normal(), (nmr_ / c.expected).lexically_normal())
            << c.asked;
    }
}

TEST_F(FileLookupTest, ExactPathIsReturnedAsAsked) {
    const fs::path asked = nmr_ / "Programs" / "Pulse.ppg";
    // Compared without normalising: an exact path must come back unchanged.
    EXPECT_EQ(findFileIgnoringCase(asked).path, asked);
}

TEST_F(FileLookupTest, NotFoundKeepsThePathAskedFor) {
    // The second value is the kind asked for. Programs and GATES.INI do exist, but as the other
    // kind, and that counts as missing, not as a match.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"Missing.ini", false},   {"NoFolder/Gates.ini", false}, {"Programs/Missing.ppg", false},
        {"Gates.ini/x", false},   // a file is no folder
        {"Programs", false},      // a folder is not a file
        {"GATES.INI", true},      // nor a file a folder
        {"Gates.ini.bak", false}, // a name must match wholly
        {"Gates", false},
    };
    for (const auto& [asked, wantDirectory] : cases) {
        const FileLookup lookup = findFileIgnoringCase(nmr_ / asked, wantDirectory);
        EXPECT_EQ(lookup.status, Status::NotFound) << asked;
        EXPECT_FALSE(lookup.found()) << asked;
        // The path is as the caller wrote it, not partly corrected: for Programs/Missing.ppg as
        // for NoFolder/Gates.ini it can go straight into an error message.
        EXPECT_EQ(lookup.path, nmr_ / asked) << asked;
        EXPECT_TRUE(lookup.candidates.empty()) << asked;
    }
    // An empty path is simply not found; it does not stand for the current directory.
    EXPECT_EQ(findFileIgnoringCase("").status, Status::NotFound);
}

TEST_F(FileLookupTest, SeveralCaseVariantsAreAmbiguous) {
    // A.Ini equals neither a.ini nor A.INI exactly, so no spelling has precedence and the lookup
    // must not pick one.
    const fs::path asked = nmr_ / "Twins" / "A.Ini";
    const FileLookup lookup = findFileIgnoringCase(asked);
    EXPECT_EQ(lookup.status, Status::Ambiguous);
    EXPECT_FALSE(lookup.found());
    EXPECT_EQ(lookup.path, asked);
    // The order is fixed by byte value, capitals before small letters, because a directory lists
    // its entries in no particular order.
    EXPECT_EQ(lookup.candidates, (std::vector<std::string>{"A.INI", "a.ini"}));
    EXPECT_EQ(lookup.ambiguousFolder, nmr_ / "Twins");
    EXPECT_EQ(lookup.message(), "Several files match \"A.Ini\" without regard to case in \"" +
                                    (nmr_ / "Twins").string() + "\": A.INI, a.ini.");
}

TEST_F(FileLookupTest, AmbiguousFolderOnTheWayNamesThatFolder) {
    // The file exists in Sub alone, but the lookup stops at the ambiguous folder and does not
    // search both for the one that would work.
    touch(nmr_ / "Mixed" / "Sub" / "x.ppg");
    const FileLookup lookup = findFileIgnoringCase(nmr_ / "MIXED" / "sub" / "x.ppg");
    EXPECT_EQ(lookup.status, Status::Ambiguous);
    EXPECT_EQ(lookup.candidates, (std::vector<std::string>{"SUB", "Sub"}));
    // MIXED has one match and is already resolved, so the folder is given with its spelling on
    // disk, while the message quotes the component sub as it was asked.
    EXPECT_EQ(lookup.ambiguousFolder, nmr_ / "Mixed");
    EXPECT_EQ(lookup.message(), "Several files match \"sub\" without regard to case in \"" +
                                    (nmr_ / "Mixed").string() + "\": SUB, Sub.");
}

TEST_F(FileLookupTest, RelativePathStaysRelative) {
    // With the tree's root as current directory, the first component NMR has to be corrected too,
    // and the result must not gain an absolute prefix.
    fs::current_path(root_);
    FileLookup lookup = findFileIgnoringCase("nmr/programs/PULSE.PPG");
    EXPECT_EQ(lookup.status, Status::Found);
    EXPECT_EQ(lookup.path, fs::path("NMR/Programs/Pulse.ppg"));

    fs::current_path(nmr_ / "Twins");
    lookup = findFileIgnoringCase("A.Ini");
    EXPECT_EQ(lookup.status, Status::Ambiguous);
    // A bare file name has no folder part, so the field stays empty; the message shows it as "."
    // to remain readable.
    EXPECT_EQ(lookup.ambiguousFolder, fs::path());
    EXPECT_EQ(lookup.message(),
              "Several files match \"A.Ini\" without regard to case in \".\": A.INI, a.ini.");

    fs::current_path(nmr_ / "Programs");
    // ".." is kept as written and followed, and only the name after it is corrected.
    lookup = findFileIgnoringCase("../gates.ini");
    EXPECT_EQ(lookup.status, Status::Found);
    EXPECT_EQ(lookup.path, fs::path("../Gates.ini"));
}

// In each case folder and file joined give back the name, so no character is lost in the split.
struct SplitCase {
    const char* name;
    const char* folder;
    const char* file;
};

// The cut comes after the last separator of either kind: a/b\c.ppg splits behind the backslash,
// a\b/c.ppg behind the slash. Without a separator the folder is empty; with one at the end the
// file is.
TEST(SplitDirectory, EitherSeparatorAndTheFolderKeepsIt) {
    const std::vector<SplitCase> cases = {
        {"C:\\NMR\\GATES.INI", "C:\\NMR\\", "GATES.INI"},
        {"GATES.INI", "", "GATES.INI"},
        {"../x/Y.PPG", "../x/", "Y.PPG"},
        {"a/b\\c.ppg", "a/b\\", "c.ppg"},
        {"a\\b/c.ppg", "a\\b/", "c.ppg"},
        {"/abs.ppg", "/", "abs.ppg"},
        {"folder/", "folder/", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(znmr::splitDirectory(c.name),
                  (std::pair<std::string, std::string>(c.folder, c.file)))
            << c.name;
}

} // namespace
