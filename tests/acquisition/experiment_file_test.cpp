// Experiment files: the exact keys written, the round trip of every setting, the reader's
// defaults, and loaded settings given to the options, the digital filter and the program's
// arrays.
#include <gmock/gmock.h>

#include "acquisition/experiment_file.h"
#include "array_settings.h"
#include "comma_locale.h"
#include "common/errors.h"
#include "common/text_file.h"
#include "ppg_fixture.h"

namespace znmr::test {
namespace {

using acquisition::AcquisitionOptions;
using acquisition::ArraySetting;
using acquisition::DigitalFilterPanel;
using acquisition::ExperimentSettings;
using ::testing::ElementsAreArray;

using Texts = std::vector<std::string>;

// Every key written, with a linear and a random array and a manual filter.
ExperimentSettings everySetting() {
    ExperimentSettings s;
    s.automaticDataSave = true;
    s.createSubDirectory = true;
    s.saveTextFile = true;
    s.carrierFrequency = 121.5;
    s.fileName = "run1";
    s.ppgFileName = "spin-echo.ppg";
    // One arrayLength is written for all arrays, so both arrays below must hold three values. The
    // linear one is stored as its start and increment only, the random one value by value as
    // value_0 to value_2.
    s.arrayEnabled = true;
    s.arrayLength = 3;
    // The last argument of both helpers is the variable's index in the program's table, here 2 and
    // 3. It does not survive a load, so the round-trip tests set it to -1 before comparing.
    s.arrays = {linear("TAU", 100, 0.5, 3, 2), random("A90", {10, 20.25, 5}, 3)};
    s.acquisitionPhase = 45.5;
    // Scan types count from 1 while the window's nstIndex counts from 0, so this 2 becomes index 1
    // when the options are applied.
    s.scanType = 2;
    s.moreThanOneScansPerSequence = true;
    s.scansPerSequence = 4;
    // Spin noise has to stay off here: applied to the options it forces a transfer on every scan,
    // and the test that expects stepEvery with a count of 8 would fail.
    s.spinNoise = false;
    s.transferEveryScan = false;
    s.scansPerTransfer = 8;
    // On, manual and a cutoff are all needed for the last three filter keys to appear. With the
    // filter off even the Automatic key is left out, and with the automatic choice both cutoff
    // keys are.
    s.filterOn = true;
    s.filterAutomatic = false;
    s.normalizedCutoff = 0.25;
    return s;
}

// Key names are compared letter for letter, cutoffFreuency and 2DAcquisition included, because
// they are the file format: changing a spelling in the writer fails here. Arrays come as a list of
// names first, then one section named after each variable.
TEST(ExperimentFile, KeysAreWrittenInOrderAsSpelt) {
    const Texts expected = {"[General]",
                            "Version=1",
                            "[File]",
                            "automaticDataSave=1",
                            "createSubDirectory=1",
                            "saveTextFile=1",
                            "carrierFrequency=121.5",
                            "Filename=run1",
                            "PPGFilename=spin-echo.ppg",
                            "[Array]",
                            "Enabled=1",
                            "nOfArrayedVariables=2",
                            "arrayLength=3",
                            "arrayedVariableIndex=3",
                            "Variable_0=TAU",
                            "Variable_1=A90",
                            "[TAU]",
                            "kindOfArray=Linear",
                            "initialValue=100",
                            "increment=0.5",
                            "[A90]",
                            "kindOfArray=Random",
                            "value_0=10",
                            "value_1=20.25",
                            "value_2=5",
                            "[Acquisition]",
                            "acquisitionPhase=45.5",
                            "2DAcquisition=2",
                            "moreThanOneScansPerSequence=1",
                            "scansPerSequence=4",
                            "spinNoise=0",
                            "[Transfer]",
                            "transferEveryScan=0",
                            "scansPerTransfer=8",
                            "[digitalFilter]",
                            "Enabled=1",
                            "Automatic=0",
                            "cutoffFreuency=1",
                            "normalizedCutoffFrequency=0.25"};
    const std::string text = acquisition::experimentFileText(everySetting());
    EXPECT_THAT(splitLines(text), ElementsAreArray(expected));
    // The split lines no longer show their endings, so the first one is checked here: the first
    // line feed must directly follow a carriage return. Text with bare line feeds fails, since the
    // second search then finds nothing and npos + 1 wraps to 0.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

// Default settings leave out the array counts and sections, scansPerSequence, scansPerTransfer and
// both cutoff keys. A reader must therefore supply the same defaults for them, which the round
// trip below depends on.
TEST(ExperimentFile, ConditionalKeysAreLeftOutWhenTheirChoiceIsOff) {
    const Texts expected = {"[General]",
                            "Version=1",
                            "[File]",
                            "automaticDataSave=0",
                            "createSubDirectory=0",
                            "saveTextFile=0",
                            "carrierFrequency=100",
                            "Filename=Untitled",
                            "PPGFilename=Default",
                            "[Array]",
                            "Enabled=0",
                            "[Acquisition]",
                            "acquisitionPhase=0",
                            "2DAcquisition=1",
                            "moreThanOneScansPerSequence=0",
                            "spinNoise=0",
                            "[Transfer]",
                            "transferEveryScan=1",
                            "[digitalFilter]",
                            "Enabled=1",
                            "Automatic=1"};
    EXPECT_THAT(splitLines(acquisition::experimentFileText(ExperimentSettings{})),
                ElementsAreArray(expected));
    ExperimentSettings off;
    off.filterOn = false;
    const Texts lines = splitLines(acquisition::experimentFileText(off));
    // Enabled=0 as the last line, with the section header directly before it, proves that nothing
    // else is written for a filter that is off.
    EXPECT_EQ(lines.back(), "Enabled=0");
    EXPECT_EQ(lines[lines.size() - 2], "[digitalFilter]");
}

class ExperimentFiles : public PpgFixture {};

// Each row changes settings from the defaults; writing and loading gives them back.
TEST_F(ExperimentFiles, WritingThenLoadingRestoresEverySetting) {
    struct Case {
        const char* what;
        ExperimentSettings settings;
    };
    ExperimentSettings spin;
    spin.spinNoise = true;
    spin.scanType = 16;
    // The Automatic key is not written for a filter that is off, so filterAutomatic must keep its
    // default here; a false would come back as true and the comparison would fail.
    spin.filterOn = false;
    ExperimentSettings oneLinear;
    oneLinear.arrayEnabled = true;
    oneLinear.arrayLength = 10;
    // The length given to the helper must equal arrayLength above. Only the start and the
    // increment are in the file, so the reader has to work the ten values out again: 1, 1.5 and so
    // on up to 5.5.
    oneLinear.arrays = {linear("D1", 1, 0.5, 10, 0)};
    ExperimentSettings automatic = everySetting();
    automatic.filterAutomatic = true;
    automatic.normalizedCutoff = 0.5; // not written, read as the default
    const Case cases[] = {
        {"defaults", ExperimentSettings{}}, {"every key", everySetting()},
        {"spin noise, filter off", spin},   {"one linear array", oneLinear},
        {"automatic filter", automatic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one file name, so a short text written after a long one must replace it
        // completely; array keys left from an earlier case would be read back as settings.
        const std::string file = (dir.path() / "x.exp").string();
        acquisition::writeExperimentFile(file, c.settings);
        ExperimentSettings expected = c.settings;
        for (ArraySetting& a : expected.arrays)
            a.tableIndex = -1; // written, not read
        EXPECT_EQ(acquisition::loadExperiment(file), expected);
    }
}

TEST_F(ExperimentFiles, MissingKeysReadAsTheDefaults) {
    EXPECT_EQ(acquisition::parseExperiment(""), ExperimentSettings{});
    // Present but not numbers, and names matched without regard to case.
    const auto s = acquisition::parseExperiment("[file]\nCARRIERFREQUENCY=abc\nfilename=x\n"
                                                "[ACQUISITION]\n2dacquisition=z\nspinnoise=2\n"
                                                "[Array]\nEnabled=1\n[Transfer]\n"
                                                "transferEveryScan=0\n");
    EXPECT_EQ(s.carrierFrequency, 100);
    EXPECT_EQ(s.fileName, "x");
    EXPECT_EQ(s.scanType, 1);
    // Any number but 0 would not be proved by this, but 2 does count as true, so the flag is not
    // compared with 1 alone.
    EXPECT_TRUE(s.spinNoise);
    EXPECT_FALSE(s.transferEveryScan);
    EXPECT_EQ(s.scansPerTransfer, 1);
    // One arrayed variable of length 1 with an empty name, linear from 0.
    ASSERT_EQ(s.arrays.size(), 1u);
    EXPECT_EQ(s.arrays[0].variable, "");
    EXPECT_EQ(s.arrays[0].kind, TKindOfArray::Linear);
    EXPECT_EQ(s.arrays[0].values, std::vector<double>{0});
}

TEST_F(ExperimentFiles, DisabledArrayReadsNoArrayKeys) {
    // The keys after Enabled=0 are valid, so a reader that looked at them would return a length of
    // 5. The length stays at its default of 1 instead.
    const auto s = acquisition::parseExperiment(
        "[Array]\nEnabled=0\nnOfArrayedVariables=2\narrayLength=5\nVariable_0=D1\n");
    EXPECT_FALSE(s.arrayEnabled);
    EXPECT_EQ(s.arrayLength, 1);
    EXPECT_TRUE(s.arrays.empty());
}

TEST_F(ExperimentFiles, CutoffFrequencyIsIgnoredOnReading) {
    const auto s = acquisition::parseExperiment(
        "[digitalFilter]\nEnabled=1\nAutomatic=0\ncutoffFreuency=0.4\n");
    // normalizedCutoffFrequency is the key that is read. It is absent here, so the default 0.5
    // stands and the 0.4 has no effect.
    EXPECT_EQ(s.normalizedCutoff, 0.5);
}

TEST_F(ExperimentFiles, MissingFileIsReported) {
    try {
        acquisition::loadExperiment((dir.path() / "none.exp").string());
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
        // The whole message is compared, so it must not carry the path.
        EXPECT_STREQ(e.what(), "File does not exist.");
    }
}

TEST_F(ExperimentFiles, LocationIsTheFilesFolder) {
    ExperimentSettings s;
    s.fileName = "run1";
    s.ppgFileName = "echo.ppg";
    const auto where = acquisition::experimentLocation("/data/nmr/run1/echo.exp", s);
    EXPECT_EQ(where.dataFilePath, "/data/nmr/run1");
    EXPECT_EQ(where.dataBaseName, "run1");
    EXPECT_EQ(where.ppgFile, "/data/nmr/run1/echo.ppg");
    // A bare file name lies in the working folder, where its data set is saved too (an empty
    // folder made the save's files "run1.sm2p" at the root of nothing).
    const auto here = acquisition::experimentLocation("echo.exp", s);
    EXPECT_EQ(here.dataFilePath, std::filesystem::current_path().string());
    // The program's path stays relative while the data folder becomes absolute, so opening the
    // program still depends on the working folder.
    EXPECT_EQ(here.ppgFile, "echo.ppg");
}

// The window's state to settings and back: texts converted, counts only when chosen.
TEST_F(ExperimentFiles, CurrentSettingsComeFromTheWindowState) {
    auto ppg = compile("uses = gates.ini;\nTIME D1 = 1u;\nAMP A = 5;\nstart\ninit\nrelax\n");
    ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
    TVariables& vars = ppg->Variables;
    TVariable& d1 = vars.byName("D1");
    d1.setarrayLength(3);
    d1.kindOfArray = TKindOfArray::Linear;
    d1.initialValue = 1;
    d1.increment = 2;
    d1.ArrayedValues = {1, 3, 5};
    TVariable& a = vars.byName("A");
    a.setarrayLength(3);
    a.kindOfArray = TKindOfArray::Fixed; // every kind but Linear is written as Random
    a.ArrayedValues = {7, 8, 9};
    // This list decides which variables are written as arrays and in what order: D1 becomes
    // arrays[0] and A becomes arrays[1]. Both have length 3, as the settings hold a single length.
    vars.arrayedVariableIndex = {vars.index("D1"), vars.index("A")};

    AcquisitionOptions options;
    options.autoSave = true;
    options.enableArray = true;
    // stepEvery has the opposite sense of transferEveryScan: true here means one transfer per
    // stepText scans, so the settings get false and 4.
    options.stepEvery = true;
    options.stepText = "4";
    options.nacqMore = false;
    // This text would fail to convert. It is accepted because nacqMore is off, which gives
    // scansPerSequence 1 without looking at the box.
    options.nacqText = "not read";
    options.nstIndex = 2;
    options.acqPhaseText = "90";
    DigitalFilterPanel filter;
    filter.chooseOn();
    filter.chooseManual();
    // The panel rounds a cutoff to thousandths through its trackbar. 0.125 is position 125 exactly
    // and also exact as a float, so it can be compared with the double in the settings without a
    // tolerance.
    ASSERT_TRUE(filter.setCutOff(0.125));

    const auto s = acquisition::currentExperimentSettings(options, filter, vars, "300.25", "run1",
                                                          "/data/echo.ppg");
    EXPECT_TRUE(s.automaticDataSave);
    EXPECT_EQ(s.carrierFrequency, 300.25);
    EXPECT_EQ(s.ppgFileName, "echo.ppg");
    EXPECT_EQ(s.scanType, 3);
    EXPECT_FALSE(s.transferEveryScan);
    EXPECT_EQ(s.scansPerTransfer, 4);
    EXPECT_EQ(s.scansPerSequence, 1);
    EXPECT_EQ(s.acquisitionPhase, 90);
    EXPECT_FALSE(s.filterAutomatic);
    EXPECT_EQ(s.normalizedCutoff, 0.125);
    ASSERT_EQ(s.arrayLength, 3);
    ASSERT_EQ(s.arrays.size(), 2u);
    EXPECT_EQ(s.arrays[0], linear("D1", 1, 2, 3, vars.index("D1")));
    EXPECT_EQ(s.arrays[1], random("A", {7, 8, 9}, vars.index("A")));

    options.acqPhaseText = "ninety";
    EXPECT_THROW(acquisition::currentExperimentSettings(options, filter, vars, "1", "r", "p"),
                 ConversionError);
    // The phase is made valid again so that the next exception can only come from the step count,
    // which must be a whole number.
    options.acqPhaseText = "0";
    options.stepText = "4.5";
    EXPECT_THROW(acquisition::currentExperimentSettings(options, filter, vars, "1", "r", "p"),
                 ConversionError);
}

TEST(ExperimentOptions, LoadedOptionsAsTheBoxesLeaveThem) {
    AcquisitionOptions options;
    const ExperimentSettings s = everySetting();
    // The carrier frequency has no place in the options; it is returned as text for the caller to
    // show.
    EXPECT_EQ(acquisition::applyExperimentOptions(s, options), "121.5");
    EXPECT_TRUE(options.autoSave);
    EXPECT_TRUE(options.createSubdirectory);
    EXPECT_TRUE(options.saveTextData);
    EXPECT_TRUE(options.enableArray);
    EXPECT_TRUE(options.stepEvery);
    EXPECT_EQ(options.stepText, "8");
    EXPECT_EQ(options.acqPhaseText, "45.5");
    EXPECT_EQ(options.nstIndex, 1);
    EXPECT_TRUE(options.nacqMore);
    EXPECT_EQ(options.nacqText, "4");

    // Counts of the choices not made are 1; spin noise checks the text file and every scan.
    ExperimentSettings spin;
    // The same options object is used again, so the 8 and 4 from the first load must be
    // overwritten, not just left alone. The settings' own counts, 8 and 5, must not get through
    // either.
    spin.spinNoise = true;
    spin.transferEveryScan = false;
    spin.scansPerTransfer = 8;
    spin.scansPerSequence = 5;
    acquisition::applyExperimentOptions(spin, options);
    EXPECT_TRUE(options.spinNoise);
    // saveTextFile is false in these settings, so the checked box comes from spin noise alone.
    EXPECT_TRUE(options.saveTextData);
    EXPECT_FALSE(options.stepEvery);
    EXPECT_EQ(options.stepText, "1");
    EXPECT_FALSE(options.nacqMore);
    EXPECT_EQ(options.nacqText, "1");
    EXPECT_EQ(options.nstIndex, 0);
}

TEST(ExperimentOptions, FilterTakesTheStoredChoices) {
    DigitalFilterPanel filter;
    ExperimentSettings s = everySetting(); // on, manual, 0.25
    acquisition::applyExperimentFilter(s, filter);
    EXPECT_TRUE(filter.on());
    EXPECT_TRUE(filter.manual());
    EXPECT_EQ(filter.filter().CutOff(), 0.25f);
    // The trackbar counts in thousandths: 0.25 is position 250.
    EXPECT_EQ(filter.trackbarPosition(), 250);

    // No DW has been given to this panel, so there is no automatic cutoff to work out; only the
    // choice itself is checked.
    s.filterAutomatic = true;
    acquisition::applyExperimentFilter(s, filter);
    EXPECT_TRUE(filter.on());
    EXPECT_FALSE(filter.manual());

    s.filterOn = false;
    acquisition::applyExperimentFilter(s, filter);
    EXPECT_FALSE(filter.on());
}

class ExperimentFileCommaLocale : public CommaLocaleTest {};

TEST_F(ExperimentFileCommaLocale, NumbersUseTheLocalesSeparatorAndReadBack) {
    ExperimentSettings s = everySetting();
    const std::string text = acquisition::experimentFileText(s);
    // The text follows the locale in force when it is written. Reading it back below works because
    // the same locale still holds.
    EXPECT_THAT(text, ::testing::HasSubstr("carrierFrequency=121,5\r\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("normalizedCutoffFrequency=0,25\r\n"));
    ExperimentSettings expected = s;
    for (ArraySetting& a : expected.arrays)
        a.tableIndex = -1;
    EXPECT_EQ(acquisition::parseExperiment(text), expected);
}

} // namespace
} // namespace znmr::test
