// The acquisition station without a front end: an experiment file's arrays through the Array
// tab's checks, its load stage by stage, the data path, and the Save button's questions, on the
// simulated spectrometer in virtual time.
#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/experiment_file.h"
#include "acquisition/station.h"
#include "array_settings.h"
#include "common/dispatcher.h"
#include "ppg_fixture.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using acquisition::ArraySetting;
using acquisition::ExperimentLoad;
using acquisition::ExperimentSettings;
using ::testing::ElementsAreArray;

using Texts = std::vector<std::string>;

// What a front end would show or answer, recorded; the program an experiment names is
// compiled by the fixture.
struct RecordedHooks final : acquisition::StationHooks {
    void showError(const std::string& text) override { errors.push_back(text); }
    bool confirm(const std::string& question) override {
        questions.push_back(question);
        return answer;
    }
    std::optional<std::string> openProgram(const std::string& ppgFile) override {
        opened.push_back(ppgFile);
        return open ? open(ppgFile) : std::nullopt;
    }
    std::function<std::optional<std::string>(const std::string&)> open;
    Texts errors;
    Texts questions;
    Texts opened;
    bool answer = false;
};

struct SilentLinkMessages final : link::LinkMessages {
    void showError(const std::string& text) override { errors.push_back(text); }
    void log(const std::string&) override {}
    Texts errors;
};

class StationTest : public PpgFixture {
protected:
    void SetUp() override {
        auto clock = std::make_shared<link::VirtualClock>();
        auto sim = std::make_shared<sim::SimulatedSpectrometer>(clock);
        station = std::make_unique<acquisition::Station>(sim::makeSimulatedBus(sim), clock,
                                                         dispatcher, messages, hooks);
        ASSERT_TRUE(station->open());
    }
    void TearDown() override {
        station->close();
        dispatcher.runPending();
        station.reset();
    }
    // The program made the station's, as the window does after a compile.
    void useProgram(const std::string& text) {
        ppg = compile(text);
        ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
        station->setProgram(ppg.get());
    }

    QueueDispatcher dispatcher;
    SilentLinkMessages messages;
    RecordedHooks hooks;
    std::unique_ptr<TnmrPPG> ppg;
    std::unique_ptr<acquisition::Station> station;
};

TEST_F(StationTest, LoadedArraysGoToTheProgramsVariablesThroughTheArrayTab) {
    useProgram("uses = gates.ini;\nTIME D1 = 1u;\nAMP A = 5;\nstart\ninit\nrelax\n");
    ExperimentSettings s;
    s.arrayEnabled = true;
    s.arrayLength = 10;
    std::vector<double> values;
    for (int j = 0; j < 10; ++j)
        values.push_back(j * 1.5);
    s.arrays = {linear("D1", 1, 0.5, 10), random("A", values)};

    EXPECT_EQ(station->applyArrays(s), std::nullopt);
    EXPECT_THAT(station->array().arrayVariableList(),
                ElementsAreArray(Texts{"D1: 1u + (n−1)·0.5u, n = 1..10",
                                       "A:  (10 items; 0,1.5,3,4.5,6,7.5,9,10.5,12,13.5)"}));
    TVariables& vars = ppg->Variables;
    EXPECT_EQ(vars.arrayedVariableIndex, (std::vector<int>{vars.index("D1"), vars.index("A")}));
    const TVariable& d1 = vars.byName("D1");
    EXPECT_EQ(d1.arrayLength(), 10);
    EXPECT_TRUE(d1.arrayQ());
    EXPECT_EQ(d1.kindOfArray, TKindOfArray::Linear);
    EXPECT_EQ(d1.initialValue, 1);
    EXPECT_EQ(d1.increment, 0.5);
    EXPECT_EQ(d1.ArrayedValues[9], 5.5);
    EXPECT_EQ(vars.byName("A").kindOfArray, TKindOfArray::Random);
    EXPECT_EQ(vars.byName("A").ArrayedValues, values);
    // The run steps through them: the tab holds the length.
    EXPECT_EQ(station->array().arrayLength(), 10);
    EXPECT_TRUE(station->array().enableArrayChecked());

    s.arrays.push_back(linear("GONE", 0, 1, 10));
    EXPECT_EQ(station->applyArrays(s), "Arrayed variable \"GONE\" is not in the pulse program.");
    EXPECT_EQ(hooks.errors, Texts{});
}

// A file's arrays are taken whole or not at all, each refusal naming the file's array; a file
// without arrays leaves the tab unchecked.
TEST_F(StationTest, RefusedArraysNameTheFilesArray) {
    useProgram("uses = gates.ini;\nTIME D1 = 1u;\nAMP A = 5;\nstart\ninit\nrelax\n");
    struct Case {
        const char* label;
        std::vector<ArraySetting> arrays;
        std::string refusal;
    };
    const Case cases[] = {
        {"NA", {random("NA", {1, 2})}, "Arrayed variable NA cannot be arrayed."},
        {"an amplitude beyond 100 at its third point",
         {random("D1", {1, 2, 3}), random("A", {10, 20, 300})},
         "Arrayed variable A: value 3 of 3, 300, is refused: Out of Range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExperimentSettings s;
        s.arrayEnabled = true;
        s.arrayLength = static_cast<int>(c.arrays.front().values.size());
        s.arrays = c.arrays;
        EXPECT_EQ(station->applyArrays(s), c.refusal);
        EXPECT_TRUE(ppg->Variables.arrayedVariableIndex.empty());
    }
    ExperimentSettings none;
    EXPECT_EQ(station->applyArrays(none), std::nullopt);
    EXPECT_FALSE(station->array().enableArrayChecked());
}

// The stages of a load: a file that cannot be read changes nothing; a program that cannot be
// opened stops after the location; otherwise the folder, the base name, the options and the
// carrier frequency are the file's.
TEST_F(StationTest, AnExperimentLoadsStageByStage) {
    station->setDataLocation("/before", "before");
    const ExperimentLoad missing = station->loadExperiment(folder() + "none.exp");
    EXPECT_EQ(missing.stage, ExperimentLoad::Stage::file);
    EXPECT_EQ(missing.error, acquisition::experiment_text::fileDoesNotExist);
    EXPECT_EQ(station->dataFilePath(), "/before");
    EXPECT_EQ(hooks.opened, Texts{});

    const std::string exp =
        dir.write("t1.exp", "[File]\nFilename=t1\nPPGFilename=t1.ppg\nautomaticDataSave=1\n"
                            "carrierFrequency=121.5\n")
            .string();
    hooks.open = [](const std::string& file) { return std::optional<std::string>(file + "?"); };
    const ExperimentLoad refused = station->loadExperiment(exp);
    EXPECT_EQ(refused.stage, ExperimentLoad::Stage::program);
    EXPECT_EQ(refused.error, dir.path().string() + "/t1.ppg?");
    EXPECT_EQ(station->dataFilePath(), dir.path().string());
    EXPECT_EQ(station->dataBaseName(), "t1");

    hooks.open = [this](const std::string&) {
        useProgram("uses = gates.ini;\nTIME D1 = 1u;\nstart\ninit\nrelax\n");
        return std::optional<std::string>();
    };
    const ExperimentLoad loaded = station->loadExperiment(exp);
    EXPECT_EQ(loaded.stage, ExperimentLoad::Stage::done);
    EXPECT_EQ(loaded.error, "");
    EXPECT_TRUE(station->run().options().autoSave);
    EXPECT_EQ(station->carrierFrequencyText(), "121.5");
    EXPECT_EQ(station->dataFile(), dir.path().string() + "/t1.sm2d");
    EXPECT_EQ(station->journalPath(), acquisition::journalPathFor(dir.path().string() + "/t1"));
}

TEST_F(StationTest, PathTakesTheNameWithoutItsExtensions) {
    struct Case {
        std::string chosen, dataFilePath, baseName;
    };
    for (const Case& c : {Case{"/data/nmr/run1", "/data/nmr/run1", "run1"},
                          Case{"/data/nmr/run2/", "/data/nmr/run2", "run2"},
                          Case{"/data/nmr/run3.fid.bak", "/data/nmr/run3", "run3"},
                          Case{"run4.sm2d", "run4", "run4"}}) {
        SCOPED_TRACE(c.chosen);
        EXPECT_TRUE(station->setDataPath(c.chosen));
        EXPECT_EQ(station->dataFilePath(), c.dataFilePath);
        EXPECT_EQ(station->dataBaseName(), c.baseName);
    }
    // Nothing is left for a base name: the location stays.
    EXPECT_FALSE(station->setDataPath("/"));
    EXPECT_EQ(station->dataFilePath(), "run4");
    EXPECT_FALSE(std::filesystem::exists("/data/nmr/run1"));
}

// Save asks before it writes into a folder that is there, and only then.
TEST_F(StationTest, SaveAsksBeforeReplacingAFolder) {
    useProgram("uses = gates.ini;\nTIME D1 = 1u;\nstart\ninit\nrelax\n");
    station->saveButtonClick();
    EXPECT_EQ(hooks.errors, Texts{"Choose the data folder with \"Path\" first."});

    const std::string folder = (dir.path() / "run1").string();
    // Before a run the set has no records; the experiment file beside the program is written.
    const std::string written = folder + "/test.exp";
    station->setDataPath(folder);
    station->saveButtonClick();
    EXPECT_EQ(hooks.questions, Texts{});
    EXPECT_EQ(hooks.errors, Texts{"Choose the data folder with \"Path\" first."});
    EXPECT_TRUE(std::filesystem::exists(written));

    std::filesystem::remove(written);
    hooks.answer = false;
    station->saveButtonClick();
    EXPECT_EQ(hooks.questions, Texts{folder + " already exists. Overwrite?"});
    EXPECT_FALSE(std::filesystem::exists(written));

    hooks.answer = true;
    station->saveButtonClick();
    EXPECT_TRUE(std::filesystem::exists(written));
}

// A folder that is missing or empty holds nothing to overwrite; a data folder without a name of
// its own (the home folder of a first start) names no data set.
TEST_F(StationTest, SaveAsksNothingForAnEmptyOrMissingFolderAndNeedsABaseName) {
    useProgram("uses = gates.ini;\nTIME D1 = 1u;\nstart\ninit\nrelax\n");
    struct Case {
        const char* name;
        bool made; // the folder is there, empty, before the save
    };
    for (const Case c : {Case{"missing", false}, Case{"empty", true}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = dir.path() / c.name;
        if (c.made)
            std::filesystem::create_directories(folder);
        hooks.answer = false;
        hooks.questions.clear();
        station->setDataPath(folder.string());
        station->saveButtonClick();
        EXPECT_EQ(hooks.questions, Texts{});
        EXPECT_TRUE(std::filesystem::exists(folder / "test.exp"));
    }
    hooks.errors.clear();
    station->setDataLocation(dir.path().string() + "/", "");
    station->saveButtonClick();
    EXPECT_EQ(hooks.errors, Texts{"Choose the data folder with \"Path\" first."});
    EXPECT_EQ(hooks.questions, Texts{});
}

} // namespace
} // namespace znmr::test
