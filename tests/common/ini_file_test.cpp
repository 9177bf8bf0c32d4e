/*
 * Checks an INI reader and writer that keeps sections and keys in file order, duplicates included,
 * and matches names without regard to case. Where a name occurs twice the first one counts, for
 * reading as for writing. The typed readers work on the text of a value and return the caller's
 * fallback when it is missing or not wholly of the type, so reading a bad value is not an error.
 * Writing is strict: text that would read back differently is refused with an exception. Most
 * tests work in memory through fromText() and toText(); the last two use a real folder.
 */
#include "common/ini_file.h"

#include "common/errors.h"
#include "common/text_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using znmr::IniFile;
using Names = std::vector<std::string>;

// A gate file as an editor on Windows leaves it: comments, blanks around names and values,
// mixed case, a duplicate section and a duplicate key.
const std::string gatesText = "; gate definitions\r\n"
                              "stray=before any section\r\n"
                              "[Gates]\r\n"
                              "  Count = 3 \r\n"
                              "Name\t=\tRF gate\t\r\n"
                              "count=99\r\n"
                              "   ; Count=7 is a comment\r\n"
                              "no equals sign here\r\n"
                              "Empty=\r\n"
                              "Equation=a=b\r\n"
                              "=no key\r\n"
                              "[ Channel 1 ]\r\n"
                              "Offset=1.5\r\n"
                              "[GATES]\r\n"
                              "Count=5\r\n"
                              "Extra=x\r\n";

TEST(IniFileRead, SectionsInFileOrderWithDuplicatesAsWritten) {
    const IniFile ini = IniFile::fromText(gatesText);
    // Both Gates and GATES are listed, since the parser merges nothing; choosing the first is left
    // to the lookups.
    EXPECT_EQ(ini.sectionNames(), (Names{"Gates", "Channel 1", "GATES"}));
    EXPECT_TRUE(ini.hasSection("gates"));
    EXPECT_TRUE(ini.hasSection("CHANNEL 1"));
    // Part of a name is not enough: the section is called Channel 1.
    EXPECT_FALSE(ini.hasSection("Channel"));
    // Keys of the first matching section only; comments, stray lines and nameless keys are not.
    EXPECT_EQ(ini.keyNames("gates"), (Names{"Count", "Name", "count", "Empty", "Equation"}));
    // An unknown section gives an empty list and no exception.
    EXPECT_TRUE(ini.keyNames("Missing").empty());
}

struct LookupCase {
    const char* section;
    const char* key;
    // nullopt means there is no such key, an empty string that the key is there with nothing after
    // '='. The readers' fallbacks depend on this difference.
    std::optional<std::string> expected;
};

// Once the first matching section is chosen the search does not go on to the next. Extra stands
// only in the second one and is therefore not found, even though [GATES] matches the name.
TEST(IniFileRead, FindMatchesWithoutCaseAndFirstWins) {
    const IniFile ini = IniFile::fromText(gatesText);
    const std::vector<LookupCase> cases = {
        {"Gates", "Count", "3"},      // trimmed; the first of duplicate keys wins
        {"GATES", "COUNT", "3"},      // the first matching section wins over [GATES]
        {"gates", "name", "RF gate"}, // tabs are blanks too
        {"Gates", "Empty", ""},
        {"Gates", "Equation", "a=b"}, // the first '=' splits
        {"Channel 1", "offset", "1.5"},
        {"Gates", "Extra", std::nullopt}, // only in the second [GATES]
        {"Gates", "stray", std::nullopt},
        {"Gates", "no equals sign here", std::nullopt},
        {"Gates", "", std::nullopt},
        {"Missing", "Count", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.find(c.section, c.key), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(ini.readString("Gates", "Name", "none"), "RF gate");
    EXPECT_EQ(ini.readString("Gates", "Missing", "none"), "none");
}

TEST(IniFileRead, EitherLineEndAndByteOrderMark) {
    // The second text has no line end after B=2, so the last line must count without one. The
    // third begins with the three bytes of a UTF-8 byte order mark, which have to be dropped for
    // its first line to begin with '['.
    for (const std::string& text :
         {std::string("[S]\nA=1\nB=2\n"), std::string("[S]\r\nA=1\r\nB=2"),
          std::string("\xEF\xBB\xBF[S]\r\nA=1\r\nB=2\r\n")}) {
        const IniFile ini = IniFile::fromText(text);
        EXPECT_EQ(ini.sectionNames(), (Names{"S"})) << testing::PrintToString(text);
        EXPECT_EQ(ini.find("S", "A"), "1");
        EXPECT_EQ(ini.find("S", "B"), "2"); // no CR left on the value
    }
}

// Blanks around the header and inside its brackets are trimmed, text after the ']' is ignored, and
// empty brackets make a real section whose name is empty.
TEST(IniFileRead, SectionHeaderForms) {
    const IniFile ini =
        IniFile::fromText("[]\nA=1\n  [ Spaced ]  \nB=2\n[Note] trailing text\nC=3\n"
                          "[Unclosed\nD=4\n");
    EXPECT_EQ(ini.sectionNames(), (Names{"", "Spaced", "Note"}));
    EXPECT_EQ(ini.find("", "A"), "1");
    EXPECT_EQ(ini.find("spaced", "B"), "2");
    // A '[' without ']' is no header; the line stays in the section before it and is ignored
    // for want of '='.
    EXPECT_EQ(ini.keyNames("Note"), (Names{"C", "D"}));
}

TEST(IniFileRead, EmptyTextHasNoSections) {
    EXPECT_TRUE(IniFile::fromText("").sections().empty());
    // key=value stands before any header and belongs to no section, so it is dropped and creates
    // none.
    EXPECT_TRUE(IniFile::fromText("; only a comment\r\nkey=value\r\n").sections().empty());
}

struct IntegerCase {
    const char* text;
    long long expected; // fallback -1 when the text is not wholly an integer
};

// The whole range of long long is accepted and one step beyond it falls back: 9223372036854775807
// is read, 9223372036854775808 is not. The negative limit is one larger in size, so
// -0x8000000000000000 is valid while 0x8000000000000000 is not. A sign comes before the 0x, not
// after it.
TEST(IniFileRead, ReadIntegerDecimalOrHexElseFallback) {
    const std::vector<IntegerCase> cases = {
        {"42", 42},
        {"  42  ", 42},
        {"+42", 42},
        {"-42", -42},
        {"0", 0},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-0x10", -16},
        {"9223372036854775807", std::numeric_limits<long long>::max()},
        {"-9223372036854775808", std::numeric_limits<long long>::min()},
        {"0x7FFFFFFFFFFFFFFF", std::numeric_limits<long long>::max()},
        {"-0x8000000000000000", std::numeric_limits<long long>::min()},
        {"9223372036854775808", -1},
        {"0x8000000000000000", -1},
        {"0xFFFFFFFFFFFFFFFFF", -1},
        {"", -1},
        {"-", -1},
        {"0x", -1},
        {"0x-1", -1},
        {"--1", -1},
        {"+-1", -1},
        {"12abc", -1},
        {"1.5", -1},
        {"1e3", -1},
        {"1 2", -1},
        {"0xG", -1},
        {"yes", -1},
    };
    for (const auto& c : cases) {
        // The value goes through the parser, as in a real file, so outer blanks are gone before
        // the number is read; the inner one of "1 2" remains and spoils it.
        const IniFile ini = IniFile::fromText(std::string("[S]\nK=") + c.text + "\n");
        EXPECT_EQ(ini.readInteger("S", "K", -1), c.expected) << '"' << c.text << '"';
    }
    // An object without any section gives the fallback as well.
    EXPECT_EQ(IniFile().readInteger("S", "K", 77), 77);
}

TEST(IniFileRead, ReadBoolIsAnyNonZeroInteger) {
    const IniFile ini = IniFile::fromText("[S]\nOne=1\nZero=0\nTwo=2\nMinus=-1\nHex=0x0\n"
                                          "Word=true\nEmpty=\n");
    // Each fallback in this group is the opposite of the expected value, so an unread key cannot
    // pass.
    EXPECT_TRUE(ini.readBool("S", "One", false));
    EXPECT_FALSE(ini.readBool("S", "Zero", true));
    EXPECT_TRUE(ini.readBool("S", "Two", false));
    EXPECT_TRUE(ini.readBool("S", "Minus", false));
    EXPECT_FALSE(ini.readBool("S", "Hex", true));
    // Not a number: the fallback, whichever it is.
    for (const bool fallback : {false, true}) {
        EXPECT_EQ(ini.readBool("S", "Word", fallback), fallback);
        EXPECT_EQ(ini.readBool("S", "Empty", fallback), fallback);
        EXPECT_EQ(ini.readBool("S", "Missing", fallback), fallback);
    }
}

TEST(IniFileRead, ReadDoubleWithPointElseFallback) {
    // 1,5 is not cut to 1, infinity is refused, and 1e999 is beyond the range of a double; all
    // three give the fallback 9. A number may start with its point.
    const IniFile ini = IniFile::fromText("[S]\nA= -1.5E-3 \nB=1,5\nC=inf\nD=\nE=1e999\nF=.5\n");
    // The fallback 9 is none of the values in the text, so a result of 9 shows that the value was
    // not read.
    EXPECT_EQ(ini.readDouble("S", "A", 9), -1.5e-3);
    EXPECT_EQ(ini.readDouble("S", "B", 9), 9);
    EXPECT_EQ(ini.readDouble("S", "C", 9), 9);
    EXPECT_EQ(ini.readDouble("S", "D", 9), 9);
    EXPECT_EQ(ini.readDouble("S", "E", 9), 9);
    EXPECT_EQ(ini.readDouble("S", "F", 9), 0.5);
    EXPECT_EQ(ini.readDouble("S", "Missing", 9), 9);
}

TEST(IniFileWrite, WriteStringReplacesFirstKeyOrAppends) {
    IniFile ini =
        IniFile::fromText("[Gates]\r\nCount=3\r\ncount=99\r\n[Other]\r\nX=1\r\n[GATES]\r\n"
                          "Count=5\r\n");
    // Only the value changes: the key keeps its spelling Count, the duplicate count=99 stays, and
    // so does the later [GATES] with its 5.
    ini.writeString("GATES", "COUNT", "4"); // the first key of the first section
    // The new key goes to the end of its own section, before [Other], not to the end of the file.
    ini.writeString("gates", "Name", "RF"); // appended to the first section
    ini.writeString("New", "Key", "v");     // a new section at the end
    // new matches the section New made one line earlier, so no second section appears.
    ini.writeString("new", "Other", "w");   // into the section just made
    EXPECT_EQ(ini.toText(), "[Gates]\r\nCount=4\r\ncount=99\r\nName=RF\r\n"
                            "[Other]\r\nX=1\r\n"
                            "[GATES]\r\nCount=5\r\n"
                            "[New]\r\nKey=v\r\nOther=w\r\n");
}

TEST(IniFileWrite, TypedWritersReadBack) {
    IniFile ini;
    // Written as a subtraction because 9223372036854775808 does not fit a long long, and the minus
    // sign is applied only after the literal is read.
    ini.writeInteger("S", "Int", -9223372036854775807LL - 1);
    ini.writeBool("S", "Yes", true);
    ini.writeBool("S", "No", false);
    ini.writeDouble("S", "Plain", 0.3);
    EXPECT_EQ(ini.find("S", "Int"), "-9223372036854775808");
    EXPECT_EQ(ini.find("S", "Yes"), "1");
    EXPECT_EQ(ini.find("S", "No"), "0");
    // The shortest text that reads back as the same number is expected, not 0.29999999999999999.
    EXPECT_EQ(ini.find("S", "Plain"), "0.3");
    const IniFile back = IniFile::fromText(ini.toText());
    EXPECT_EQ(back.readInteger("S", "Int", 0), std::numeric_limits<long long>::min());
    EXPECT_TRUE(back.readBool("S", "Yes", false));
    EXPECT_FALSE(back.readBool("S", "No", true));
}

// 0.1 + 0.2 is 0.30000000000000004, while 15 digits would give 0.3, another double. The list adds
// the next double after 1 and the smallest and largest positive ones, and == demands the same
// value.
TEST(IniFileWrite, WriteDoubleReadsBackExactly) {
    // 15 digits would turn these into a neighbouring double.
    for (const double x :
         {0.1 + 0.2, 1.0 / 3, 2.0 / 3, std::nextafter(1.0, 2.0), -1.5e-7, 1e300,
          std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()}) {
        IniFile ini;
        ini.writeDouble("S", "X", x);
        EXPECT_EQ(IniFile::fromText(ini.toText()).readDouble("S", "X", 0), x)
            << *ini.find("S", "X");
    }
}

// A line break would split the entry, ']' would end the section name early, '=' in a key would
// move part of it into the value, ';' would turn the line into a comment, and a blank key would be
// skipped on reading.
TEST(IniFileWrite, TextThatWouldReadBackDifferentlyIsRefusedAndNothingChanges) {
    IniFile ini = IniFile::fromText("[S]\r\nK=old\r\n");
    const std::string before = ini.toText();
    const std::vector<std::vector<std::string>> bad = {
        {"S", "K", "two\r\nlines"}, {"S", "K", "cr\ronly"}, {"S\nT", "K", "v"},
        {"S]", "K", "v"},           {"S", "", "v"},         {"S", "  ", "v"},
        {"S", "a=b", "v"},          {"S", ";K", "v"},       {"S", " [K", "v"},
        {"S", "K\n", "v"},
    };
    for (const auto& b : bad)
        EXPECT_THROW(ini.writeString(b[0], b[1], b[2]), std::invalid_argument)
            << b[0] << "/" << b[1] << "/" << b[2];
    // The checks come before any change: the refused names "S]" and "S\nT" have not left an empty
    // new section behind, and K is still old.
    EXPECT_EQ(ini.toText(), before);
}

TEST(IniFileWrite, EraseSectionAndDeleteKeyLeaveNoHiddenDuplicate) {
    IniFile ini = IniFile::fromText("[A]\nK=1\nk=2\nL=3\n[B]\nM=4\n[a]\nK=5\n");
    // Both K and k have to go. If only the first were removed, the second would come to light and
    // find() would return 2 for a key just deleted.
    ini.deleteKey("a", "K");
    EXPECT_EQ(ini.find("A", "K"), std::nullopt);
    EXPECT_EQ(ini.keyNames("A"), (Names{"L"}));
    // For the same reason both [A] and [a] are removed; otherwise K=5 of the later section would
    // take the place of the erased one.
    ini.eraseSection("A");
    EXPECT_FALSE(ini.hasSection("a"));
    EXPECT_EQ(ini.sectionNames(), (Names{"B"}));
    // Absent names are no error.
    ini.eraseSection("Missing");
    ini.deleteKey("Missing", "K");
    ini.deleteKey("B", "Missing");
    // The input had bare line feeds, but the text is written with CR LF throughout.
    EXPECT_EQ(ini.toText(), "[B]\r\nM=4\r\n");
}

TEST(IniFileWrite, EmptyFileWritesNothing) {
    // No sections means no bytes at all, not even a line end.
    EXPECT_EQ(IniFile().toText(), "");
}

// Gives each test an empty folder of its own under a random name and removes it afterwards; the
// error_code overload keeps a failed removal from throwing.
class IniFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("znmr_ini_file_test_" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(IniFileOnDisk, SaveAndLoadKeepOrderAndValues) {
    IniFile ini = IniFile::fromText(gatesText);
    // The lone byte B5 is not valid UTF-8, so it survives only if values are handled as plain
    // bytes and not converted.
    ini.writeString("Channel 1", "Name", "\xB5-wave"); // 8-bit bytes survive
    const fs::path file = dir_ / "Gates.ini";
    ini.save(file);
    const std::string bytes = znmr::readFileBytes(file);
    EXPECT_EQ(bytes, ini.toText());
    // The first LF must sit directly behind the first CR. This also catches a stream in text mode
    // turning CR LF into CR CR LF.
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1); // CR LF, not LF alone
    const IniFile back = IniFile::load(file);
    EXPECT_EQ(back.sectionNames(), ini.sectionNames());
    // Comparing the texts covers every section, key and value, including duplicates that find()
    // would not reach.
    EXPECT_EQ(back.toText(), ini.toText());
    EXPECT_EQ(back.find("channel 1", "name"), "\xB5-wave");
}

TEST_F(IniFileOnDisk, MissingFileOrFolderThrowsFileError) {
    EXPECT_THROW(IniFile::load(dir_ / "missing.ini"), znmr::FileError);
    // save() does not create missing folders: "no" does not exist, so the write fails and the
    // caller learns of it by the same exception type as for load().
    EXPECT_THROW(IniFile().save(dir_ / "no" / "folder.ini"), znmr::FileError);
}

} // namespace
