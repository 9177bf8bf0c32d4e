// The settings file: a first start without one, every key written in its order and read back,
// the recent files that no longer exist, damaged values, and the window's place on the screens
// there are now.
#include "app/model/settings.h"
#include "app/model/style_model.h"

#include "common/errors.h"
#include "common/ini_file.h"
#include "common/text_file.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace znmr::app;
using znmr::IniFile;
using znmr::readFileBytes;
using znmr::TFontStyles;
using znmr::test::TempDir;
using Lines = std::vector<std::string>;

// Sets an environment variable for one test and puts the old value back.
class EnvGuard {
public:
    // Keeps the name as the pointer it was given, so the string must outlive the guard; the tests
    // pass literals.
    EnvGuard(const char* name, const char* value) : name_(name) {
        // The old value is copied before anything changes, because a later setenv or unsetenv may
        // invalidate the text getenv points to.
        if (const char* old = std::getenv(name))
            old_ = old;
        // A null value removes the variable for the guard's lifetime, which is a different state
        // from setting it to an empty string.
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // A variable that was not set before is unset again rather than left empty, since code under
    // test may tell the two apart.
    ~EnvGuard() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the same variable a second time, at a moment of its own, so a guard can
    // only stay where it was made.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    // Holds nothing when the variable was not set; an empty string here means it was set but
    // empty.
    std::optional<std::string> old_;
};

// Ends every line with CR LF, the last one too, so the result can be compared byte for byte with a
// written file; no lines give an empty text.
std::string crlf(const Lines& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// The 19 style lines of a default style whose cursor pen has the given width.
Lines defaultStyleLines(const std::string& section, int cursorPenWidth) {
    // Colours are decimal with red in the low byte: 255 is pure red, 65280 (0x00FF00) green, 65535
    // (0x00FFFF) red plus green, and 16776960 (0xFFFF00) blue plus green. The order of the lines
    // matters, as the caller compares whole files.
    return {"[" + section + "]",
            "backgroundColor=0",
            "realColor=255",
            "imagColor=65280",
            "absColor=65535",
            "polarPlotColor=16776960",
            "cursorColor=16777215",
            "axisWidth=1",
            "axisColor=5592405",
            "penWidth=2",
            "cursorPenWidth=" + std::to_string(cursorPenWidth),
            "canvasFontName=Tahoma",
            "canvasFontSize=8",
            "canvasFontColor=16776960",
            "canvasFontStyle=0",
            "axisFontName=Tahoma",
            "axisFontSize=11",
            "axisFontColor=16776960",
            "axisFontStyle=0",
            "axisStyle=modern"};
}

// Settings of a test: a folder for pulse programs and data, and files to list as recent.
class SettingsFile : public ::testing::Test {
protected:
    // The "config" folder is not made by the fixture, so a first write has to create it. Tests
    // that need a prepared file put it at the same place with dir.write("config/nmr.ini", ...).
    fs::path ini() const { return dir.path() / "config" / "nmr.ini"; }
    // Creates a pulse program file and returns its path.
    std::string program(const std::string& name) const {
        // The file has to be really there: reading the settings drops recent files that do not
        // exist, so an invented path would vanish from the list.
        return dir.write("ppg/" + name, "start\n").string();
    }

    // GoogleTest builds a new fixture object for each test, so no settings file or program is
    // carried from one test to the next.
    TempDir dir;
};

TEST_F(SettingsFile, FirstStartWithoutFileGivesDefaults) {
    // The default folders come from HOME, so it is fixed here to make the expected paths
    // independent of who runs the test.
    const EnvGuard home("HOME", "/home/operator");
    const Settings s = readSettings(ini());
    EXPECT_EQ(s.useGPIB, 0);
    EXPECT_EQ(s.ppgFilePath, "/home/operator/");
    EXPECT_EQ(s.DataFilePath, "/home/operator/");
    EXPECT_EQ(s.window, (Rect{194, 110, 1046, 838}));
    EXPECT_TRUE(s.historyFiles.empty());
    EXPECT_EQ(s.acqStyle, znmr::plot::defaultAcqStyle());
    EXPECT_EQ(s.procStyle, znmr::plot::defaultProcStyle());
    // Called while the guard is still alive, so that both sides of the comparison see the same
    // HOME.
    EXPECT_EQ(s, defaultSettings());
    EXPECT_FALSE(fs::exists(ini())); // reading creates nothing
}

// The slash is added only where it is missing: "/" stays "/" and does not become "//".
TEST(HomeFolder, EndsWithOneSlash) {
    for (const auto& [home, expected] : std::vector<std::pair<const char*, std::string>>{
             {"/home/operator", "/home/operator/"},
             {"/home/operator/", "/home/operator/"},
             {"/", "/"},
         }) {
        // Made anew in each round, so HOME is back to its former value before the next case sets
        // it.
        const EnvGuard guard("HOME", home);
        EXPECT_EQ(homeFolder(), expected) << home;
    }
}

TEST_F(SettingsFile, WritesEveryKeyInOrder) {
    Settings s = defaultSettings();
    s.ppgFilePath = "/home/operator/ppg/";
    s.DataFilePath = "/data/run1";
    // Real files are not needed for writing itself, but their full paths differ from run to run,
    // so the expected lines below take them from the settings.
    s.historyFiles = {program("t1.ppg"), program("t2.ppg")};
    // The folder of the file does not exist yet.
    writeSettings(ini(), s);

    // There is no nmrSplitter line and no [Processing] section here: the default splitter is empty
    // and writes nothing, and the thread count is never written.
    Lines expected = {"[MISC]",
                      "useGPIB=0",
                      "[FILE]",
                      "DataFilePath=/data/run1",
                      "ppgFilePath=/home/operator/ppg/",
                      "[WINDOW]",
                      "left=194",
                      "top=110",
                      "width=1046",
                      "height=838",
                      "[HISTORY]",
                      "count=2",
                      "filename_0=" + s.historyFiles[0],
                      "filename_1=" + s.historyFiles[1]};
    // The processing style's axisFontStyle, written under the spelling "STYLE_Proc", ends up
    // in [STYLE_PROC] as its last key: no section of that spelling appears.
    for (const Lines& style :
         {defaultStyleLines("STYLE_ACQ", 2), defaultStyleLines("STYLE_PROC", 1)})
        expected.insert(expected.end(), style.begin(), style.end());
    // Comparing bytes instead of parsed values also pins the line endings, the order of keys and
    // the absence of blank lines between sections.
    EXPECT_EQ(readFileBytes(ini()), crlf(expected));
}

TEST_F(SettingsFile, EveryFieldReadsBackAsWritten) {
    // Each field set below gets a value unlike its default, so that one which is not written or
    // not read shows up as a difference. The fields threads and nmrSplitter are left alone; they
    // have tests of their own.
    Settings s;
    s.useGPIB = 1;
    s.ppgFilePath = "/home/operator/pulse programs/";
    s.DataFilePath = "/data/2013/run7";
    // The negative left edge checks that a window on a screen left of the primary one keeps its
    // sign.
    s.window = {-20, 1300, 640, 480};
    // Deliberately not in alphabetical order, so that sorting the list on the way would be
    // noticed.
    s.historyFiles = {program("b.ppg"), program("a.ppg"), program("c.ppg")};
    // Every colour with distinct bytes, so that an exchange of red and blue shows.
    s.acqStyle = {0x102030,
                  0x112233,
                  0x405060,
                  0x708090,
                  0xA0B0C0,
                  0xD0E0F0,
                  3,
                  0x010203,
                  4,
                  5,
                  "DejaVu Sans",
                  {true, true, false, false},
                  9,
                  0x0A0B0C,
                  "Courier",
                  {false, false, true, true},
                  12,
                  0x0D0E0F};
    // Differs from the acquisition style in every value, so mixing up the two sections cannot go
    // unseen.
    s.procStyle = {0x213243,
                   0x546576,
                   0x8798A9,
                   0xBACBDC,
                   0xEDFE01,
                   0x123456,
                   5,
                   0x654321,
                   7,
                   1,
                   "Liberation Mono",
                   {true, false, true, false},
                   10,
                   0xABCDEF,
                   "Arial",
                   {false, true, false, true},
                   14,
                   0xFEDCBA};
    writeSettings(ini(), s);
    EXPECT_EQ(readSettings(ini()), s);

    // The file keeps Windows colour values: red in the low byte.
    const IniFile file = IniFile::load(ini());
    // The default of -1 marks a missing key. The bytes change places on the way to the file:
    // 0x102030 has red 0x10, green 0x20 and blue 0x30, which gives 0x302010.
    EXPECT_EQ(file.readInteger("STYLE_ACQ", "backgroundColor", -1), 0x302010);
    EXPECT_EQ(file.readInteger("STYLE_PROC", "axisFontColor", -1), 0xBADCFE);
    // Bits: bold 1, italic 2, underline 4, strike-out 8. The processing style's axis font style
    // is the one written under "STYLE_Proc".
    EXPECT_EQ(file.readInteger("STYLE_ACQ", "canvasFontStyle", -1), 3);
    // Underline and strike-out are set: 4 + 8 = 12.
    EXPECT_EQ(file.readInteger("STYLE_ACQ", "axisFontStyle", -1), 12);
    // Italic and strike-out are set: 2 + 8 = 10.
    EXPECT_EQ(file.readInteger("STYLE_PROC", "axisFontStyle", -1), 10);
    // The section list also proves that "STYLE_Proc" did not open a seventh section beside
    // "STYLE_PROC".
    EXPECT_EQ(file.sectionNames(),
              (Lines{"MISC", "FILE", "WINDOW", "HISTORY", "STYLE_ACQ", "STYLE_PROC"}));
}

TEST_F(SettingsFile, DeletedHistoryFileIsDroppedAndTheRestRenumbered) {
    Settings s = defaultSettings();
    for (const char* name : {"p0.ppg", "p1.ppg", "p2.ppg", "p3.ppg", "p4.ppg"})
        s.historyFiles.push_back(program(name));
    writeSettings(ini(), s);
    // Deleted after the write, so the file still lists five entries, of which filename_1 points to
    // nothing.
    fs::remove(s.historyFiles[1]);

    Settings read = readSettings(ini());
    const Lines kept = {s.historyFiles[0], s.historyFiles[2], s.historyFiles[3], s.historyFiles[4]};
    EXPECT_EQ(read.historyFiles, kept);

    // Writing four entries over five has to remove the old filename_4; otherwise a stale key would
    // stay behind the new count.
    writeSettings(ini(), read);
    const IniFile file = IniFile::load(ini());
    EXPECT_EQ(file.keyNames("HISTORY"),
              (Lines{"count", "filename_0", "filename_1", "filename_2", "filename_3"}));
    EXPECT_EQ(file.readInteger("HISTORY", "count", -1), 4);
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(file.readString("HISTORY", "filename_" + std::to_string(i), ""), kept[i]);
}

// One [HISTORY] section and the files that should survive reading it.
struct HistoryCase {
    const char* name;
    // The [HISTORY] section; %a, %b, %c stand for existing files, %d for a folder.
    Lines section;
    // Single letters without the percent sign; the loop puts it in front and expands them like the
    // marks in the section.
    Lines expected; // of a, b, c
};

TEST_F(SettingsFile, HistoryKeepsExistingFilesUpToCountInIndexOrder) {
    const std::string a = program("a.ppg"), b = program("b.ppg"), c = program("c.ppg");
    const std::string folder = (dir.path() / "ppg").string();
    // Replaces the first occurrence of each mark by its path. The line is taken by value, so the
    // case table keeps its marks.
    const auto expand = [&](std::string line) {
        for (const auto& [mark, path] :
             {std::pair{"%a", a}, std::pair{"%b", b}, std::pair{"%c", c}, std::pair{"%d", folder}})
            if (const auto at = line.find(mark); at != std::string::npos)
                line.replace(at, 2, path);
        return line;
    };
    // The count limits the indices looked at, not the files found: in the gap case count=4 covers
    // indices 0 to 3, so filename_3 is taken although only two files result. A count that is
    // missing, negative or not a number gives an empty list, even when filename_0 names an
    // existing file.
    const std::vector<HistoryCase> cases = {
        {"all there",
         {"count=3", "filename_0=%a", "filename_1=%b", "filename_2=%c"},
         {"a", "b", "c"}},
        {"count cuts the list",
         {"count=2", "filename_0=%a", "filename_1=%b", "filename_2=%c"},
         {"a", "b"}},
        {"count beyond the keys", {"count=9", "filename_0=%a", "filename_1=%b"}, {"a", "b"}},
        {"index order, not file order",
         {"count=3", "filename_2=%c", "filename_0=%a", "filename_1=%b"},
         {"a", "b", "c"}},
        {"a gap in the indices", {"count=4", "filename_0=%a", "filename_3=%c"}, {"a", "c"}},
        {"empty, missing and folder entries",
         {"count=4", "filename_0=", "filename_1=/no/such.ppg", "filename_2=%d", "filename_3=%b"},
         {"b"}},
        {"names of keys without regard to case",
         {"COUNT=2", "FileName_0=%a", "FILENAME_1=%b"},
         {"a", "b"}},
        {"a leading zero is another key", {"count=2", "filename_00=%a", "filename_1=%b"}, {"b"}},
        {"the first of duplicate keys", {"count=1", "filename_0=%a", "filename_0=%b"}, {"a"}},
        {"no count", {"filename_0=%a"}, {}},
        {"negative count", {"count=-1", "filename_0=%a"}, {}},
        {"count not a number", {"count=two", "filename_0=%a"}, {}},
    };
    for (const auto& hc : cases) {
        Lines text = {"[HISTORY]"};
        for (const auto& line : hc.section)
            text.push_back(expand(line));
        // Each case writes the settings file anew; the three programs and their folder stay the
        // same throughout.
        dir.write("config/nmr.ini", crlf(text));
        Lines expected;
        // Turns "a" into "%a" and then into the full path, so expected values and section lines go
        // through the same expansion.
        for (const auto& e : hc.expected)
            expected.push_back(expand("%" + e));
        EXPECT_EQ(readSettings(ini()).historyFiles, expected) << hc.name;
    }
}

TEST_F(SettingsFile, HistoryHoldsAtMostTwentyFiles) {
    Lines text = {"[HISTORY]", "count=25"};
    Lines files;
    // All 25 files exist and the count admits all of them, so only the limit of twenty can shorten
    // the list.
    for (int i = 0; i < 25; ++i) {
        files.push_back(program("p" + std::to_string(i) + ".ppg"));
        text.push_back("filename_" + std::to_string(i) + "=" + files.back());
    }
    dir.write("config/nmr.ini", crlf(text));
    EXPECT_EQ(readSettings(ini()).historyFiles, Lines(files.begin(), files.begin() + 20));
}

// A history grown to 100 000 entries (by hand or by another program) is read and written in one
// pass over its keys: the twenty files of the lowest indices that are there, in index order,
// and a written history without the other keys.
TEST_F(SettingsFile, AHugeHistoryKeepsTheFirstTwentyFilesThatAreThere) {
    Lines text = {"[HISTORY]", "count=100000"};
    Lines files;
    // One file more than the limit, so that the test covers the cut at twenty as well as the
    // skipping of missing files.
    for (int i = 0; i < 21; ++i)
        files.push_back(program("p" + std::to_string(i) + ".ppg"));
    // Indices are written from highest to lowest, so a reader that kept the order of the file
    // would return the files the wrong way round.
    for (int i = 99999; i >= 0; --i) {
        // True for 0, 1000, 2000 and so on up to 20000, which makes 21 entries: index 5000, for
        // example, names files[5]. The entry at 20000 is the twenty-first and has to be left out.
        const bool there = i % 1000 == 0 && i / 1000 < 21;
        text.push_back("filename_" + std::to_string(i) + "=" +
                       (there ? files[static_cast<std::size_t>(i / 1000)]
                              : "/no/such/" + std::to_string(i) + ".ppg"));
    }
    dir.write("config/nmr.ini", crlf(text));
    Settings s = readSettings(ini());
    EXPECT_EQ(s.historyFiles, Lines(files.begin(), files.begin() + 20));
    // The same file is written over, so the keys of the old entries have to go, not just those
    // beyond the new count.
    writeSettings(ini(), s);
    const Lines written = readSettings(ini()).historyFiles;
    EXPECT_EQ(written, Lines(files.begin(), files.begin() + 20));
    EXPECT_EQ(IniFile::load(ini()).keyNames("HISTORY").size(), 21u); // count and twenty files
}

TEST_F(SettingsFile, DamagedOrMissingValuesGiveTheirDefaults) {
    const EnvGuard home("HOME", "/home/operator");
    // Sections and keys are in other cases than the program writes them, and must still be found.
    // The value 99999999999 for axisWidth does not fit in 32 bits.
    dir.write("config/nmr.ini", crlf({"; written by hand", "[misc]",
                                      "USEGPIB=70000", // beyond a 16-bit integer
                                      "[window]", "Left=12", "width=wide", "height=", "[STYLE_ACQ]",
                                      "realColor=0xFF0000", // hexadecimal, as Windows reads it
                                      "axisWidth=99999999999", "canvasFontName=", "[STYLE_PROC]",
                                      "absColor=-16777201"})); // a system colour (clBtnFace)
    const Settings s = readSettings(ini());
    EXPECT_EQ(s.useGPIB, 0);
    EXPECT_EQ(s.ppgFilePath, "/home/operator/");
    EXPECT_EQ(s.DataFilePath, "/home/operator/");
    // Each value falls back on its own: left is taken from the file, while the missing top, the
    // word for width and the empty height give 110, 1046 and 838.
    EXPECT_EQ(s.window, (Rect{12, 110, 1046, 838}));
    znmr::plot::PlotStyle acq = znmr::plot::defaultAcqStyle();
    // The file's 0xFF0000 has its set bits in the high byte, which is blue there; the program's
    // own colours keep blue in the low byte.
    acq.realColor = 0x0000FF; // blue: red is in the low byte
    // An empty text counts as a value, unlike the empty height above, which is no number and gives
    // the default.
    acq.canvasFontName = "";  // present, though empty
    EXPECT_EQ(s.acqStyle, acq);
    znmr::plot::PlotStyle proc = znmr::plot::defaultProcStyle();
    // As 32 bits, -16777201 is 0xFF00000F. Dropping the top byte leaves 0x00000F, and exchanging
    // red and blue gives 0x0F0000.
    proc.absColor = 0x0F0000; // only the low 24 bits: 0x00000F with red in the low byte
    EXPECT_EQ(s.procStyle, proc);
}

// The four flags stand in the order bold, italic, underline, strike-out, with bits 1, 2, 4 and 8;
// so 15 sets them all.
TEST_F(SettingsFile, FontStyleBitsGiveTheStyleSet) {
    struct Case {
        const char* value;
        TFontStyles expected;
    };
    const std::vector<Case> cases = {
        {"0", {}},
        {"1", {true, false, false, false}},
        {"3", {true, true, false, false}}, // bold italic
        {"4", {false, false, true, false}},
        {"8", {false, false, false, true}},
        {"15", {true, true, true, true}},
    };
    for (const auto& c : cases) {
        // The same number goes into the axis font of one style and the canvas font of the other,
        // so one pass checks both keys and both sections.
        dir.write("config/nmr.ini",
                  crlf({"[STYLE_ACQ]", std::string("axisFontStyle=") + c.value, "[STYLE_PROC]",
                        std::string("canvasFontStyle=") + c.value}));
        const Settings s = readSettings(ini());
        EXPECT_EQ(znmr::plot::fontStyleBits(s.acqStyle.axisFontStyle),
                  znmr::plot::fontStyleBits(c.expected))
            << c.value;
        EXPECT_EQ(znmr::plot::fontStyleBits(s.procStyle.canvasFontStyle),
                  znmr::plot::fontStyleBits(c.expected))
            << c.value;
        // Checked directly as well, because the comparisons above pass both sides through
        // fontStyleBits and would not notice flags it confuses.
        EXPECT_EQ(s.acqStyle.axisFontStyle.bold, c.expected.bold) << c.value;
        EXPECT_EQ(s.acqStyle.axisFontStyle.italic, c.expected.italic) << c.value;
    }
}

TEST_F(SettingsFile, WritingKeepsKeysOfOthersAndReplacesItsOwn) {
    // The file mixes keys the program owns with ones it does not know: maximized, note and the
    // whole [EXTRA] section.
    dir.write("config/nmr.ini",
              crlf({"[WINDOW]", "height=1", "left=2", "maximized=1", "[HISTORY]", "count=3",
                    "filename_0=/old/a.ppg", "filename_1=/old/b.ppg", "filename_2=/old/c.ppg",
                    "note=kept", "[EXTRA]", "key=value"}));
    Settings s = defaultSettings();
    s.historyFiles = {program("new.ppg")};
    writeSettings(ini(), s);
    const IniFile file = IniFile::load(ini());
    // Keys keep their place; those of this program that were missing follow.
    EXPECT_EQ(file.keyNames("WINDOW"), (Lines{"height", "left", "maximized", "top", "width"}));
    EXPECT_EQ(file.readInteger("WINDOW", "height", -1), 838);
    // All old filename_ keys are removed before the new one is added, which is why filename_0 now
    // comes after note, while count is changed in place.
    EXPECT_EQ(file.keyNames("HISTORY"), (Lines{"count", "note", "filename_0"}));
    EXPECT_EQ(file.readString("HISTORY", "filename_0", ""), s.historyFiles[0]);
    EXPECT_EQ(file.readString("EXTRA", "key", ""), "value");
    EXPECT_EQ(readSettings(ini()), s);
}

// The processing's thread count: read as written, kept in the file when it is written over,
// and ZNMR_THREADS before it.
TEST_F(SettingsFile, ThreadsAreReadAndKeptAsWritten) {
    // The value is kept as text, so it comes back as "3" and is only checked when
    // processingThreads interprets it.
    dir.write("config/nmr.ini", crlf({"[Processing]", "Threads=3"}));
    Settings s = readSettings(ini());
    EXPECT_EQ(s.threads, "3");
    s.threads = "9"; // never written: the user's text stays
    writeSettings(ini(), s);
    EXPECT_EQ(IniFile::load(ini()).readString("Processing", "Threads", ""), "3");

    // Taken before the loop changes the variable and restored after it. The text is copied, as the
    // pointer from getenv may not survive the calls to setenv.
    const std::optional<std::string> saved =
        std::getenv("ZNMR_THREADS") ? std::optional<std::string>(std::getenv("ZNMR_THREADS"))
                                    : std::nullopt;
    struct Case {
        std::string setting;
        std::optional<std::string> variable;
        std::optional<unsigned> count; // nothing: refused with `error`
        std::string error;
    };
    // Starts with the closing quotation mark; each expected error supplies the source, the opening
    // mark and the refused text.
    const std::string wanted = "\" is not a number of threads (a whole number from 1 to 4096)";
    // The variable wins even when it is wrong: with "lots" the valid setting "3" is not used as a
    // fallback, and the message names ZNMR_THREADS as the source. Zero is refused because the
    // range starts at 1.
    const std::vector<Case> cases = {
        {"3", {}, 3u, ""},
        {"3", "6", 6u, ""},
        {"0", {}, {}, "nmr.ini [Processing] Threads: \"0" + wanted},
        {"3", "lots", {}, "ZNMR_THREADS: \"lots" + wanted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting + " / " + c.variable.value_or("-"));
        if (c.variable)
            setenv("ZNMR_THREADS", c.variable->c_str(), 1);
        else
            unsetenv("ZNMR_THREADS");
        Settings t;
        t.threads = c.setting;
        if (c.count) {
            EXPECT_EQ(processingThreads(t), *c.count);
        } else {
            // Caught by hand, not with EXPECT_THROW, because the message has to match as well as
            // the type.
            try {
                processingThreads(t);
                // Reached only if the call returned, that is, if it took a value it should refuse.
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        }
    }
    if (saved)
        setenv("ZNMR_THREADS", saved->c_str(), 1);
    else
        unsetenv("ZNMR_THREADS");
}

TEST_F(SettingsFile, ValuesThatCannotBeReadBack) {
    Settings s = defaultSettings();
    const std::string good = program("good.ppg");
    // A file name may hold a line break; the entry cannot be kept and is left out.
    s.historyFiles = {program("two\nlines.ppg"), good};
    writeSettings(ini(), s);
    // Only the entry with the line break is lost; the write succeeds and the file after it in the
    // list is kept.
    EXPECT_EQ(readSettings(ini()).historyFiles, Lines{good});

    const std::string before = readFileBytes(ini());
    // The data folder is a single value that cannot be left out like a list entry, so the whole
    // write is refused.
    s.DataFilePath = "/data/run1\nrun2";
    EXPECT_THROW(writeSettings(ini(), s), std::invalid_argument);
    // A refused write must leave the earlier file as it was, byte for byte, not cut short or half
    // replaced.
    EXPECT_EQ(readFileBytes(ini()), before);
}

TEST_F(SettingsFile, FileErrors) {
    // The settings path is a folder: it cannot be read, and it cannot be written.
    fs::create_directories(ini());
    // Not the same as a missing file, which gives the defaults: something that is there but cannot
    // be read is an error.
    EXPECT_THROW(readSettings(ini()), znmr::FileError);
    EXPECT_THROW(writeSettings(ini(), defaultSettings()), znmr::FileError);
    // A file stands where the settings folder should be.
    const fs::path blocked = dir.write("blocked", "") / "nmr.ini";
    EXPECT_THROW(writeSettings(blocked, defaultSettings()), znmr::FileError);
}

// Two spaces separate name and folder, and the folder keeps its closing slash. A path without a
// slash has an empty folder, so the parentheses stay empty.
TEST(HistoryLine, NameThenFolderInParentheses) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/operator/ppg/t1.ppg", "t1.ppg  (/home/operator/ppg/)"},
        {"/t1.ppg", "t1.ppg  (/)"},
        {"t1.ppg", "t1.ppg  ()"},
        {"/home/operator/my ppg/a b.ppg", "a b.ppg  (/home/operator/my ppg/)"},
    };
    for (const auto& [path, line] : cases)
        EXPECT_EQ(historyLine(path), line) << path;
}

// The name is what follows the last slash, so a path ending in one gives an empty name.
TEST(DataBaseName, LastComponentOfTheDataFolder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/data/nmr/run1", "run1"},
        {"/data/nmr/run1/", ""}, // ends with the separator
        {"run1", "run1"},        // no separator: the whole text
        {"/", ""},
        {"", ""},
        {"D:\\nmr\\run1", "D:\\nmr\\run1"}, // a backslash is no separator here
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(dataBaseName(path), name) << path;
}

TEST(PathDialogStart, TheFolderOfTheLastDataSetOrNmrDataInTheHomeFolder) {
    struct Case {
        const char* dataFilePath;
        const char* folder;
        const char* proposed;
    };
    // A path is split at its last slash, with "/" kept as the folder of "/run1". When nothing
    // follows the slash, or the path is empty, the proposal is nmr-data under the home folder,
    // ending in a slash so that a name can be added.
    const Case cases[] = {
        {"/data/nmr/run1", "/data/nmr", "/data/nmr/run1"},
        {"/run1", "/", "/run1"},
        // No data set chosen yet: the home folder of a first start names none.
        {"/home/operator/", "/home/operator/nmr-data", "/home/operator/nmr-data/"},
        {"", "/home/operator/nmr-data", "/home/operator/nmr-data/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataFilePath);
        const PathDialogStart start = pathDialogStart(c.dataFilePath, "/home/operator/");
        EXPECT_EQ(start.folder, c.folder);
        EXPECT_EQ(start.proposed, c.proposed);
    }
    // A home folder of "/" must not lead to a doubled slash.
    EXPECT_EQ(pathDialogStart("", "/").folder, "/nmr-data");
}

TEST(DefaultIniPath, ConfigFolderByTheXdgRule) {
    struct Case {
        std::optional<std::string> xdg;
        fs::path expected;
    };
    // Only an absolute XDG folder is used; an unset, empty or relative one leads to .config under
    // the home folder.
    const std::vector<Case> cases = {
        {"/etc/cfg", "/etc/cfg/zorvanek-nmr/nmr.ini"},
        {"/etc/cfg/", "/etc/cfg/zorvanek-nmr/nmr.ini"},
        {std::nullopt, "/home/operator/.config/zorvanek-nmr/nmr.ini"},
        {"", "/home/operator/.config/zorvanek-nmr/nmr.ini"},
        {"cfg", "/home/operator/.config/zorvanek-nmr/nmr.ini"}, // relative: ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultIniPath(c.xdg, "/home/operator").lexically_normal(), c.expected)
            << c.xdg.value_or("(unset)");

    // From here on the form without arguments is tested, which takes both values from the
    // environment.
    const EnvGuard home("HOME", "/home/operator");
    {
        // Lives in a block of its own, so that the variable is restored before the next guard
        // records it and removes it.
        const EnvGuard xdg("XDG_CONFIG_HOME", "/etc/cfg");
        EXPECT_EQ(defaultIniPath(), fs::path("/etc/cfg/zorvanek-nmr/nmr.ini"));
    }
    const EnvGuard xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(defaultIniPath(), fs::path("/home/operator/.config/zorvanek-nmr/nmr.ini"));
}

TEST(ClampGeometry, SavedWindowComesBackOnAVisibleScreen) {
    // A rectangle is left, top, width, height. The laptop covers x from 0 to 1279, and the monitor
    // begins right beside it at 1280.
    const Rect laptop{0, 0, 1280, 800};
    const Rect belowPanel{0, 24, 1280, 776};
    const Rect monitor{1280, 0, 1920, 1080};
    struct Case {
        const char* name;
        Rect window;
        // The first screen is the primary one, which takes windows that are on no screen or too
        // big for theirs.
        std::vector<Rect> screens;
        Rect expected;
    };
    // The screen with the larger share of the window wins. At left 1200 with width 800, 80 columns
    // lie on the laptop and 720 on the monitor, so the window moves to 1280. At left 700 the
    // laptop has 580 and the monitor 220, so it moves back to 1280 - 800 = 480. Shrinking comes
    // last: a window too tall for its screen first tries the primary one, as where 1200 x 1000
    // lands at 2560 - 1200 = 1360.
    const std::vector<Case> cases = {
        {"fully visible: kept", {100, 50, 800, 600}, {laptop}, {100, 50, 800, 600}},
        {"first-start place, taller than the screen",
         {194, 110, 1046, 838},
         {laptop},
         {194, 0, 1046, 800}},
        {"over the right edge", {1000, 100, 600, 400}, {laptop}, {680, 100, 600, 400}},
        {"above and left of the screen", {-50, -20, 600, 400}, {laptop}, {0, 0, 600, 400}},
        {"under the panel", {194, 0, 600, 400}, {belowPanel}, {194, 24, 600, 400}},
        {"on the second screen: kept",
         {1500, 100, 800, 600},
         {laptop, monitor},
         {1500, 100, 800, 600}},
        {"mostly on the second screen",
         {1200, 100, 800, 600},
         {laptop, monitor},
         {1280, 100, 800, 600}},
        {"mostly on the primary screen",
         {700, 100, 800, 600},
         {laptop, monitor},
         {480, 100, 800, 600}},
        {"on a screen that is gone",
         {3500, 200, 800, 600},
         {laptop, monitor},
         {480, 200, 800, 600}},
        {"on a screen that is gone, only one left",
         {1500, 100, 800, 600},
         {laptop},
         {480, 100, 800, 600}},
        {"too big for its screen: onto the primary",
         {1300, 0, 2000, 1200},
         {laptop, monitor},
         {0, 0, 1280, 800}},
        {"taller than its screen: shrunk to it",
         {1300, 0, 1000, 1100},
         {monitor, laptop},
         {1300, 0, 1000, 1080}},
        {"too big for its screen, fits the primary: moved, not shrunk",
         {2600, 0, 1200, 1000},
         {{0, 0, 2560, 1440}, {2560, 0, 1280, 800}},
         {1360, 0, 1200, 1000}},
        {"no area: the default size", {100, 100, 0, -5}, {monitor}, {1280, 100, 1046, 838}},
        {"a screen without area is no screen",
         {100, 100, 800, 600},
         {{0, 0, 0, 0}, monitor},
         {1280, 100, 800, 600}},
        {"no screens: kept", {5000, 5000, 10, 10}, {}, {5000, 5000, 10, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clampGeometry(c.window, c.screens), c.expected) << c.name;
}

// A first start fills a small screen and takes most of a wide one, always whole on it.
TEST(FirstStartPlacement, MaximisedBelowTheWideWidthElseLargeAndCentred) {
    struct Case {
        const char* name;
        Rect screen;
        bool maximised;
        Rect window;
    };
    // The switch lies between 1599, still maximised, and 1920. On the second screen 0.85 x 2560 =
    // 2176 and 0.88 x 1440 = 1267.2, cut to 1267; left is 1920 + (2560 - 2176) / 2 = 2112 and top
    // is 173 / 2, cut to 86.
    const Case cases[] = {
        {"laptop", {0, 0, 1280, 800}, true, {0, 0, 1280, 800}},
        {"just below wide", {0, 30, 1599, 900}, true, {0, 30, 1599, 900}},
        // 0.85 x 1920 = 1632, 0.88 x 1050 = 924; centred in the available area.
        {"full HD under a panel", {0, 30, 1920, 1050}, false, {144, 93, 1632, 924}},
        {"second screen to the right", {1920, 0, 2560, 1440}, false, {2112, 86, 2176, 1267}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FirstStart f = firstStartPlacement(c.screen);
        EXPECT_EQ(f.maximised, c.maximised);
        EXPECT_EQ(f.window, c.window);
        // These four checks state the rule itself, that no edge leaves the available area, apart
        // from the exact numbers in the table.
        EXPECT_GE(f.window.left, c.screen.left);
        EXPECT_GE(f.window.top, c.screen.top);
        EXPECT_LE(f.window.left + f.window.width, c.screen.left + c.screen.width);
        EXPECT_LE(f.window.top + f.window.height, c.screen.top + c.screen.height);
    }
}

// Neither a missing file nor one without a window section counts as a saved window, while a file
// written from plain defaults does.
TEST(HasSavedWindow, OnlyAFileWithTheWindowsSize) {
    TempDir dir;
    EXPECT_FALSE(hasSavedWindow(dir.path() / "none.ini"));
    EXPECT_FALSE(hasSavedWindow(dir.write("other.ini", "[MISC]\r\nuseGPIB=0\r\n")));
    const fs::path written = dir.path() / "written.ini";
    writeSettings(written, defaultSettings());
    EXPECT_TRUE(hasSavedWindow(written));
}

// The NMR page's two widths come back as the operator left them; a damaged value is none.
TEST(NmrSplitter, WidthsSurviveTheFileAndDamageReadsAsNone) {
    TempDir dir;
    const fs::path file = dir.path() / "nmr.ini";
    Settings s = defaultSettings();
    EXPECT_TRUE(s.nmrSplitter.empty());
    writeSettings(file, s);
    EXPECT_TRUE(readSettings(file).nmrSplitter.empty()) << "nothing written for none";
    s.nmrSplitter = {1200, 700};
    writeSettings(file, s);
    EXPECT_EQ(readSettings(file).nmrSplitter, (std::vector<int>{1200, 700}));
    struct Case {
        const char* text;
        std::vector<int> expected;
    };
    // A space after the comma is accepted. One bad part discards both widths: a missing second
    // number, a zero or a word gives an empty list, never a single width.
    for (const Case& c : {Case{"1200, 700", {1200, 700}}, Case{"1200,", {}}, Case{"0,700", {}},
                          Case{"wide,700", {}}, Case{"", {}}}) {
        SCOPED_TRACE(c.text);
        // Loads, changes one key and saves, so the rest of the file stays valid and only the
        // splitter text differs between cases.
        IniFile ini = IniFile::load(file);
        ini.writeString("WINDOW", "nmrSplitter", c.text);
        ini.save(file);
        EXPECT_EQ(readSettings(file).nmrSplitter, c.expected);
    }
}

} // namespace
