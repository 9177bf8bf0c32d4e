// Saved data sets: the folder of a save, the parameter text, the pulse program copy (which must
// compile to the program in use), the files a save writes and a failed save that must leave the
// previous data set alone.
#include <gmock/gmock.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <map>
#include <set>

#include "acquisition/data_set.h"
#include "comma_locale.h"
#include "common/errors.h"
#include "common/text_file.h"
#include "ppg_fixture.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;
using acquisition::dataSetFolder;
using acquisition::DataSetRequest;
using acquisition::DataSetResult;
using acquisition::saveDataSet;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

using Texts = std::vector<std::string>;

// Every kind of variable, with and without captions.
const char* everyKind = "uses = gates.ini;\n"
                        "TIME T1 = 1.5m (first delay);\n"
                        "TIME T2 = 10u;\n"
                        "LOOP N = 3 (loops);\n"
                        "AMP A = 50.5;\n"
                        "PHASE P = -90.5 (receiver phase);\n"
                        "INT I = 7;\n"
                        "FREQ F = 12.5 (offset);\n"
                        "AUX PD = 2s;\n"
                        "AUX NA = 16;\n"
                        "AUX AL = 2048;\n"
                        "AUX DW = 5u;\n"
                        "start\n"
                        "init\n"
                        "relax\n";

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// One record of the length the program acquires (AL = 2048), as a run leaves it.
TFID_2D oneRecord(double first) {
    TFID_2D set(5.0f, 2048);
    set.add();
    for (std::size_t i = 0; i < 2048; ++i)
        set.FID[0].real.sig[i] = first + static_cast<double>(i);
    return set;
}

class DataSet : public PpgFixture {
protected:
    DataSetRequest request(const TnmrPPG& ppg, const std::string& dataFilePath,
                           const TFID_2D* data) {
        DataSetRequest r;
        r.dataFilePath = dataFilePath;
        r.dataBaseName = "run1";
        r.acquiredData = data;
        r.program = &ppg;
        r.infoLines = {"first line", "second line"};
        r.savedAt.tm_year = 2013 - 1900;
        r.savedAt.tm_mon = 4;
        r.savedAt.tm_mday = 13;
        r.savedAt.tm_hour = 9;
        r.savedAt.tm_min = 5;
        r.savedAt.tm_sec = 0;
        r.carrierFrequencyText = "100.5";
        r.editorFileName = ppg.ppgFileName;
        return r;
    }
    // Saves a first set of one record by the program into the folder run1, the set a failed
    // save of another must leave as it was; returns the folder.
    std::string savedFirstSet(const TnmrPPG& ppg) {
        const std::string folder = (dir.path() / "run1").string();
        const TFID_2D first = oneRecord(1);
        saveDataSet(request(ppg, folder, &first));
        return folder;
    }
};

TEST_F(DataSet, ParameterTextListsEveryVariableAndTheArrays) {
    auto ppg = compile(everyKind);
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    TVariables& vars = ppg->Variables;

    const Texts head = {"point=2048",
                        "dw=5",
                        "sf1=100.50",
                        "",
                        "Variables:",
                        "T1 (first delay) = 1.5m",
                        "T2 (No caption) = 10u",
                        "N (loops) = 3",
                        "A () = 50.5",
                        "P (receiver phase) = -90.5",
                        "I () = 7",
                        "F (offset) = 12.5",
                        "PD (Pulse Delay) = 2s",
                        "NA (Number of Accum) = 16",
                        "AL (Acquisition Length) = 2048",
                        "DW (Dwell time) = 5u",
                        "ACQTIME (DW x AL) = 10.24m",
                        "",
                        "Array(s):"};
    Texts noArray = head;
    noArray.push_back("no array");
    EXPECT_THAT(acquisition::parameterLines(*ppg, "100.50"), ElementsAreArray(noArray));

    // Listed in the order of arrayedVariableIndex, not of the table.
    TVariable& a = vars.byName("A");
    a.setarrayLength(3);
    a.ArrayedValues = {1, 2.5, 1e-6};
    TVariable& t1 = vars.byName("T1");
    t1.setarrayLength(3);
    t1.ArrayedValues = {1500, 2000, 2500};
    vars.arrayedVariableIndex = {vars.index("A"), vars.index("T1")};
    Texts arrays = head;
    arrays.push_back("A: 3 values ( 1 2.5 1E-6 )");
    arrays.push_back("T1: 3 values ( 1500 2000 2500 )");
    EXPECT_THAT(acquisition::parameterLines(*ppg, "100.50"), ElementsAreArray(arrays));
}

TEST_F(DataSet, DwellTimeIsWrittenAtSinglePrecision) {
    auto ppg = compile(everyKind);
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    ppg->Variables.byName("DW").Value = 0.1;
    EXPECT_EQ(acquisition::parameterLines(*ppg, "")[1], "dw=0.100000001490116");
}

TEST_F(DataSet, DeclarationsCarryKindWordValueAndCaption) {
    auto ppg = compile(everyKind);
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    TVariables& vars = ppg->Variables;
    vars.byName("N").Numeric = 2.5; // halves round to even
    vars.byName("I").Numeric = -3.5;
    const Texts expected = {"uses = gates.ini;",
                            "time T1=1.5m(first delay);",
                            "time T2=10u;",
                            "loop N=2(loops);",
                            "amp A=50.5;",
                            "phase P=-90.5(receiver phase);",
                            "int I=-4;",
                            "freq F=12.5(offset);",
                            "aux PD=2s(Pulse Delay);",
                            "aux NA=16(Number of Accum);",
                            "aux AL=2048(Acquisition Length);",
                            "aux DW=5u(Dwell time);",
                            "start",
                            "init",
                            "relax"};
    EXPECT_THAT(acquisition::programCopyLines(ppg->ppgLines, vars), ElementsAreArray(expected));
}

TEST_F(DataSet, VariablesWithoutADeclarationLeaveTheProgramAlone) {
    // PD, NA, AL, DW and ACQTIME are the compiler's; the magnet current is the window's.
    const std::string program = "uses = gates.ini;\nstart\ninit\nrelax\n";
    auto ppg = compile(program);
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    ppg->Variables.add("Magnet Current", TType::ampVariable);
    EXPECT_THAT(acquisition::programCopyLines(ppg->ppgLines, ppg->Variables),
                ElementsAreArray(ppg->ppgLines));
}

// The copy of a program compiles to the listing of the program it was taken from, also after a
// value was changed by a live update.
TEST_F(DataSet, ProgramCopyCompilesToTheSameListing) {
    const std::string examples = std::string(ZNMR_SOURCE_DIR) + "/examples/";
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "TAU changed" : "as written");
        TnmrPPG original(3, examples + "spin-echo.ppg");
        ASSERT_EQ(original.loadFromFile(original.ppgFileName), 0);
        original.compile();
        ASSERT_TRUE(original.compiled) << diagnostics(original);
        if (changed) {
            ASSERT_TRUE(original.updateVariable("TAU", 0.25, TUnitOfTime::milliSeconds));
            ASSERT_TRUE(original.updateVariable("A90", 42.5));
        }

        const std::string out = (dir.path() / (changed ? "changed" : "plain")).string();
        const DataSetResult saved = saveDataSet(request(original, out, nullptr));
        EXPECT_EQ(saved.programCopy, out + "/spin-echo.ppg");
        // The gate file lies beside the program and goes with it.
        EXPECT_TRUE(fs::exists(out + "/spectrometer.gates"));

        TnmrPPG copy(3, saved.programCopy);
        ASSERT_EQ(copy.loadFromFile(copy.ppgFileName), 0);
        copy.compile();
        ASSERT_TRUE(copy.compiled) << diagnostics(copy);
        EXPECT_EQ(copy.compiledPPG, original.compiledPPG);
        EXPECT_DOUBLE_EQ(copy.Variables.byName("TAU").Value, changed ? 250 : 500);
    }
}

TEST_F(DataSet, DurationGivenByNameIsCopiedAsItsMicroseconds) {
    auto ppg = compile("uses = gates.ini;\nTIME T0 = 3m;\nTIME T1 = T0;\nstart\ninit\n"
                       "delay(T1)\nrelax\n");
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const Texts copied = acquisition::programCopyLines(ppg->ppgLines, ppg->Variables);
    EXPECT_EQ(copied[2], "time T1=3000u;");
    const auto copy = compile(lines(copied), "copy.ppg");
    ASSERT_TRUE(copy->compiled) << diagnostics(*copy);
    EXPECT_EQ(copy->compiledPPG, ppg->compiledPPG);
}

// Declarations that share a line are each rewritten where they stand; what else the line holds
// (a statement that declares nothing, a comment) stays.
TEST_F(DataSet, DeclarationsSharingALineAreEachRewrittenInPlace) {
    struct Case {
        const char* what;
        const char* line;
        const char* copied;
    };
    const std::vector<Case> cases = {
        {"two times", "TIME TA = 3u; TIME TB = 4u;", "time TA=5u; time TB=4u;"},
        {"indented, caption with a semicolon, comment",
         "  TIME TA = 3u (a; b);   LOOP N = 2; { two }", "  time TA=5u(a; b);   loop N=2; { two }"},
        {"three kinds, lower case", "time ta = 3u; amp a1 = 20; phase p1 = 90;",
         "time TA=5u; amp A1=20; phase P1=90;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ppg = compile(std::string("uses = gates.ini;\n") + c.line +
                           "\nstart\ninit\ndelay(TA)\nrelax\n");
        ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
        ASSERT_TRUE(ppg->updateVariable("TA", 5, TUnitOfTime::microSeconds));
        const Texts copied = acquisition::programCopyLines(ppg->ppgLines, ppg->Variables);
        EXPECT_EQ(copied[1], c.copied);
        const auto copy = compile(lines(copied), "copy.ppg");
        ASSERT_TRUE(copy->compiled) << diagnostics(*copy);
        EXPECT_EQ(copy->compiledPPG, ppg->compiledPPG);
    }
}

// Files beside the program go with it (under the names they have on disk); others stay.
TEST_F(DataSet, ImportFilesBesideTheProgramAreCopied) {
    dir.write("Inc.ppg", "pulse(2u; TX)\n");
    dir.write("sub/other.ppg", "pulse(3u)\n");
    auto ppg = compile("uses = gates.ini;\nstart\ninit\nimport(inc.ppg)\n"
                       "import(sub/other.ppg)\nrelax\n");
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    ASSERT_EQ(ppg->importFileNames.size(), 2u);
    const std::string out = (dir.path() / "out").string();
    saveDataSet(request(*ppg, out, nullptr));
    EXPECT_EQ(filesIn(out),
              (std::set<std::string>{"test.ppg", "test.exp", "gates.ini", "Inc.ppg"}));
    EXPECT_EQ(readFileBytes(out + "/Inc.ppg"), "pulse(2u; TX)\n");
}

TEST_F(DataSet, NumberedFolderIsTheFirstThatDoesNotExist) {
    struct Case {
        Texts existing;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "1"},
        {{"1", "2"}, "3"},
        {{"1", "3"}, "2"}, // a gap is filled
        {{"2", "x"}, "1"},
    };
    for (const Case& c : cases) {
        TempDir data;
        for (const auto& name : c.existing)
            fs::create_directory(data.path() / name);
        EXPECT_EQ(dataSetFolder(data.path().string(), true),
                  data.path().string() + "/" + c.expected + "/");
    }
    // A plain file of that name takes the number as well.
    TempDir data;
    data.write("1", "not a folder");
    EXPECT_EQ(dataSetFolder(data.path().string(), true), data.path().string() + "/2/");
    EXPECT_EQ(dataSetFolder("/data/run1", false), "/data/run1/");
    EXPECT_EQ(dataSetFolder("/data/run1/", false), "/data/run1/");
}

TEST_F(DataSet, SubdirectorySavesGoIntoNewNumberedFolders) {
    auto ppg = compile(everyKind);
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const std::string data = (dir.path() / "run1").string();
    auto r = request(*ppg, data, nullptr);
    r.createSubdirectory = true;
    EXPECT_EQ(saveDataSet(r).folder, data + "/1/");
    EXPECT_EQ(saveDataSet(r).folder, data + "/2/");
    fs::remove_all(data + "/1");
    EXPECT_EQ(saveDataSet(r).folder, data + "/1/");
    EXPECT_EQ(saveDataSet(r).folder, data + "/3/");
}

TEST_F(DataSet, SaveWithDataWritesEveryFile) {
    auto ppg = compile(everyKind);
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const TFID_2D data = oneRecord(1);
    const std::string folder = (dir.path() / "run1").string();
    const DataSetResult saved = saveDataSet(request(*ppg, folder, &data));

    EXPECT_EQ(saved.folder, folder + "/");
    EXPECT_EQ(saved.savedAtLine, "\"run1\" saved at 2013/5/13 9:5:0.");
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"run1.sm2p", "run1.sm2d", "run1.log",
                                                      "test.ppg", "test.exp", "gates.ini"}));
    EXPECT_EQ(
        std::set<std::string>(saved.files.begin(), saved.files.end()),
        (std::set<std::string>{"run1.sm2p", "run1.sm2d", "run1.log", "test.ppg", "test.exp"}));
    EXPECT_EQ(readFileBytes(folder + "/run1.log"),
              "first line\r\nsecond line\r\n\"run1\" saved at 2013/5/13 9:5:0.\r\n");
    EXPECT_THAT(readFileBytes(folder + "/run1.sm2p"), ::testing::StartsWith("point=2048\r\n"));
    EXPECT_THAT(readFileBytes(folder + "/test.exp"), HasSubstr("PPGFilename=test.ppg\r\n"));

    TFID_2D back(1, 1);
    back.Readsm2pFile(folder + "/run1");
    back.Readsm2dFile(folder + "/run1");
    ASSERT_EQ(back.length_2D(), 1u);
    EXPECT_EQ(back.FID[0].real.sig[3], 4);
}

TEST_F(DataSet, TextSaveModeAddsTheTextDataFile) {
    auto ppg = compile(everyKind);
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    TFID_2D data = oneRecord(1);
    data.saveMode = TsaveMode::smBoth;
    const std::string folder = (dir.path() / "run1").string();
    saveDataSet(request(*ppg, folder, &data));
    EXPECT_TRUE(fs::exists(folder + "/run1.dat"));
}

TEST_F(DataSet, SaveWithoutDataWritesTheProgramAndExperimentOnly) {
    auto ppg = compile(everyKind);
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const TFID_2D empty(5.0f, 4);
    const std::string folder = (dir.path() / "run1").string();
    for (const TFID_2D* data : {static_cast<const TFID_2D*>(nullptr), &empty}) {
        const DataSetResult saved = saveDataSet(request(*ppg, folder, data));
        EXPECT_EQ(saved.savedAtLine, "");
        EXPECT_EQ(filesIn(folder), (std::set<std::string>{"test.ppg", "test.exp", "gates.ini"}));
    }
}

// The previous save's files with their bytes.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().filename().string()] = readFileBytes(e.path());
    return files;
}

// A file of the set that cannot be replaced fails the save after the others were written: they
// must be put back, so that the folder holds the previous set as it was.
TEST_F(DataSet, FailedSaveLeavesThePreviousSet) {
    auto ppg = compile(everyKind);
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const std::string folder = savedFirstSet(*ppg);
    // A folder where the program copy goes, with something in it, cannot be replaced by a file;
    // the files are moved into place by name, so the data files are in place by then.
    fs::remove(folder + "/test.ppg");
    dir.write("run1/test.ppg/keep", "kept");
    const auto before = contents(folder);
    ASSERT_EQ(before.size(), 5u);

    const TFID_2D second = oneRecord(100);
    auto r = request(*ppg, folder, &second);
    r.carrierFrequencyText = "200";
    ppg->Variables.byName("T2").Numeric = 20;
    try {
        saveDataSet(r);
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"" + folder + "/test.ppg\""));
    }
    EXPECT_EQ(contents(folder), before);
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"run1.sm2p", "run1.sm2d", "run1.log",
                                                      "test.ppg", "test.exp", "gates.ini"}));
}

// A disk that fills up while the files are written. A file-size limit makes every write past it
// fail as a full disk does (EFBIG instead of ENOSPC), in this process only and without root;
// SIGXFSZ, which would end the process, is ignored while it holds.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(DataSet, DiskFullDuringTheSaveLeavesThePreviousSet) {
    auto ppg = compile(everyKind);
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const std::string folder = savedFirstSet(*ppg);
    const auto before = contents(folder);

    // Four records of 2048 points need 64 KiB: the data file is cut off half-way.
    TFID_2D second = oneRecord(100);
    for (int k = 0; k < 3; ++k)
        second.add();
    std::string message;
    {
        const FullDisk full(16384);
        try {
            saveDataSet(request(*ppg, folder, &second));
        } catch (const FileError& e) {
            message = e.what();
        }
    }
    EXPECT_THAT(message, HasSubstr("\"" + folder + "/run1.sm2d\""));
    EXPECT_THAT(message, HasSubstr(std::strerror(EFBIG)));
    EXPECT_EQ(contents(folder), before);
    // Nothing of the failed save stays behind either.
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"run1.sm2p", "run1.sm2d", "run1.log",
                                                      "test.ppg", "test.exp", "gates.ini"}));
}

TEST_F(DataSet, ReadOnlyFolderFailsBeforeAnyChange) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    auto ppg = compile(everyKind);
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const std::string folder = savedFirstSet(*ppg);
    const auto before = contents(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    const TFID_2D second = oneRecord(100);
    try {
        saveDataSet(request(*ppg, folder, &second));
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"" + folder + "/run1.sm2p\""));
    }
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(contents(folder), before);
}

TEST_F(DataSet, SaveThatCannotStartMakesNoFolder) {
    auto ppg = compile(everyKind);
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    const std::string data = (dir.path() / "run1").string();
    fs::create_directories(data + "/1");
    // The program cannot be read: nothing is written and no folder is made.
    const std::string program = ppg->ppgFileName;
    ppg->ppgFileName = (dir.path() / "gone.ppg").string();
    auto r = request(*ppg, data, nullptr);
    r.createSubdirectory = true;
    EXPECT_THROW(saveDataSet(r), FileError);
    EXPECT_EQ(filesIn(data), std::set<std::string>{"1"});
    ppg->ppgFileName = program;

    // The data folder lies under a plain file: it cannot be made at all.
    dir.write("plain", "x");
    r = request(*ppg, (dir.path() / "plain" / "run1").string(), nullptr);
    EXPECT_THROW(saveDataSet(r), FileError);
}

// The parameter text is for people and takes the locale's separator; the program copy is read
// by the compiler, which takes '.' only.
class DataSetCommaLocale : public CommaLocaleTest {};

TEST_F(DataSetCommaLocale, ParameterTextLocalisedProgramCopyNot) {
    TempDir folder;
    folder.write("gates.ini", fullGates());
    const auto file = folder.write("test.ppg", everyKind);
    TnmrPPG ppg(3, file.string());
    ASSERT_EQ(ppg.loadFromFile(file.string()), 0);
    ppg.compile();
    ASSERT_TRUE(ppg.compiled);
    EXPECT_EQ(acquisition::parameterLines(ppg, "")[5], "T1 (first delay) = 1,5m");
    EXPECT_EQ(acquisition::programCopyLines(ppg.ppgLines, ppg.Variables)[1],
              "time T1=1.5m(first delay);");
}

} // namespace
} // namespace znmr::test
