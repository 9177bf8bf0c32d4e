// The Data Process page's direct tools through its model: what each does to the set, the list,
// the navigation texts and the plot; the long operations (the matrix root, the covariance,
// reading a data file) on their worker thread with their progress; recipes written from the
// list and applied to fresh data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/model/data_process_model.h"
#include "common/text_file.h"
#include "data/process_matrix.h"
#include "data_process_fixture.h"
#include "temp_dir.h"

namespace {

using namespace znmr;
using namespace znmr::app;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using test::accessTo;
using test::FakeDialogs;
using test::fill;
using test::Page;
using test::savedPair;

// The noise generator's seeds are fixed, so that its records can be checked.
DataProcessModel::Options fixedSeeds() {
    // Each call of the seed function gives 7, so models built from these options start their noise
    // from the same number. The middle callback takes the set and leaves it alone, and files of
    // the options' folder go under the system's temporary directory.
    return {std::filesystem::temp_directory_path(), [](TFID_2D&) {},
            [] { return std::uint64_t{7}; }};
}

// Each test gets a new fixture, so scripted dialog answers, messages and list entries do not leak
// from one test into the next. The temporary folder is declared before the page and so is
// destroyed after it.
class DataTools : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return (dir.path() / name).string(); }

    test::TempDir dir;
    // The page has to stay above the three references below it. Members are built in the order of
    // declaration, and the references are bound to parts of this object.
    Page page{fixedSeeds()};
    TFID_2D& processed = page.processed;
    DataProcessModel& model = page.model;
    FakeDialogs& dialogs = page.dialogs;
};

// Both tools replace the whole set, so steps listed for the old records no longer describe what is
// shown. Three text rows give one record of three points; the noise fields "8" and "3" give three
// records of eight points, with the last of them (index 2) current.
TEST_F(DataTools, ToolsThatMakeNewDataEmptyTheListAndShowTheirRecords) {
    struct Case {
        const char* name;
        std::function<void(DataProcessModel&)> tool;
        std::uint32_t records, al;
        std::uint32_t currentFID;
    };
    const Case cases[] = {
        {"text",
         [](auto& m) {
             m.createFIDFromTextButtonClick("100.0", "1.0", {"1 0", "0 1", "-1 0"});
         },
         1, 3, 0},
        {"noise", [](auto& m) { m.noiseGenerateButtonClick("8", "3", "1.0"); }, 3, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(processed, 2, 16);
        // Gives the list one entry that the tool can empty. Without it the empty list checked
        // below would prove nothing.
        model.FFTButtonClick();
        ASSERT_EQ(model.listLines().size(), 1u);
        // The number of draws adds up over the passes, so each case compares with the count taken
        // just before its own tool ran.
        const int draws = page.events.draws;
        c.tool(model);
        EXPECT_THAT(model.listLines(), IsEmpty());
        EXPECT_EQ(processed.length_2D(), c.records);
        EXPECT_EQ(processed.al(), c.al);
        EXPECT_EQ(processed.currentFID, c.currentFID);
        EXPECT_EQ(model.state().currentFIDLabel, "/" + std::to_string(c.records));
        // The range bars hold point indices from zero: a record of three points ends at 2, one of
        // eight points at 7. Position and maximum are both checked, so the whole new record has to
        // be in view.
        EXPECT_EQ(page.plots.controls(Plot::processing).fin.maximum, static_cast<int>(c.al) - 1);
        EXPECT_EQ(page.plots.controls(Plot::processing).fin.position, static_cast<int>(c.al) - 1);
        EXPECT_GT(page.events.draws, draws);
    }
    EXPECT_THAT(dialogs.messages, IsEmpty());
    // The noise case ran last and replaced the text record, so the text is read once more. The
    // rows are pairs of real and imaginary parts, and (1, 0), (0, 1) and (-1, 0) all have the
    // magnitude 1.
    model.createFIDFromTextButtonClick("100.0", "1.0", {"1 0", "0 1", "-1 0"});
    EXPECT_EQ(processed.FID[0].abs.sig, (std::vector<double>{1, 1, 1}));
}

// Every input here has to be turned down before anything is written. The matrix cases use two and
// three records of four points, which are not square; the point cases use an arrayed set and a
// text that is no number.
TEST_F(DataTools, RefusalsLeaveTheDataAndTheListAndShowTheirMessage) {
    struct Case {
        const char* name;
        std::uint32_t records;
        std::function<void(DataProcessModel&)> tool;
        std::string message;
    };
    const Case cases[] = {
        {"three columns", 1,
         [](auto& m) { m.createFIDFromTextButtonClick("100.0", "1.0", {"1 2 3"}); },
         "Too many columns?"},
        {"noise al 0", 1, [](auto& m) { m.noiseGenerateButtonClick("0", "1", "1.0"); },
         "out of range"},
        {"sqr test", 2, [](auto& m) { m.sqrTestButtonClick(); },
         "This operation is applicable to a square matrix"},
        {"root matrix", 3, [](auto& m) { m.rootMatrixApplyButtonClick(); },
         "This operation is applicable to a square matrix"},
        {"point on an array", 2, [](auto& m) { m.appendApplyButtonClick("1", "1", true); },
         "Sorry, this operation can be used only for non-arrayed data."},
        {"point not a number", 1, [](auto& m) { m.appendApplyButtonClick("x", "1", true); },
         "Invalid expression."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(processed, c.records, 4);
        model.FFTButtonClick();
        // A copy taken after the transform, since the transform itself changes the values. From
        // here to the checks only the refused tool runs.
        const std::vector<TFID> before = processed.FID;
        const auto lines = model.listLines();
        // Messages collect over the passes; emptied here, the list must hold exactly the one
        // message of this case.
        dialogs.messages.clear();
        c.tool(model);
        EXPECT_THAT(dialogs.messages, ElementsAre(c.message));
        EXPECT_EQ(processed.FID.size(), before.size());
        for (std::size_t r = 0; r < before.size(); ++r)
            EXPECT_EQ(processed.FID[r].real.sig, before[r].real.sig);
        EXPECT_EQ(model.listLines(), lines);
        // The root matrix command normally starts a worker. A refusal has to come before that
        // start, or the page would stay locked for a run that has no work.
        EXPECT_FALSE(model.state().rootRunning);
    }
}

// These tools work on the set directly and are not recorded as steps, so a later replay of the
// list does not repeat them. Each case carries its own check, because the tools change different
// things: the record count, the points, the domain or just a memo.
TEST_F(DataTools, DirectEditsChangeTheSetAndNeverTheList) {
    struct Case {
        const char* name;
        std::uint32_t records;
        std::function<void(DataProcessModel&)> tool;
        std::function<void(const TFID_2D&, const DataProcessPageState&)> check;
    };
    const Case cases[] = {
        {"alias", 1, [](auto& m) { m.aliasButtonClick("4"); },
         [](const TFID_2D& s, const auto& st) {
             // One record aliased to 4 gives four records in all, the original included. Its first
             // and last must hold the same values.
             ASSERT_EQ(s.length_2D(), 4u);
             EXPECT_EQ(s.FID[3].real.sig, s.FID[0].real.sig);
             EXPECT_EQ(st.currentFIDLabel, "/4");
         }},
        {"append point", 1, [](auto& m) { m.appendApplyButtonClick("5", "6", true); },
         [](const TFID_2D& s, const auto&) {
             // The new point goes to index 4, after the four old ones at 0 to 3.
             ASSERT_EQ(s.al(), 5u);
             EXPECT_EQ(s.FID[0].real.sig[4], 5);
             EXPECT_EQ(s.FID[0].imag.sig[4], 6);
         }},
        {"prepend point", 1, [](auto& m) { m.appendApplyButtonClick("3", "4", false); },
         [](const TFID_2D& s, const auto&) {
             // The old values 1, 2, 3, 4 each move up one place. The magnitude is worked out for
             // the new point as well: 3 and 4 give 5.
             ASSERT_EQ(s.al(), 5u);
             EXPECT_EQ(s.FID[0].real.sig, (std::vector<double>{3, 1, 2, 3, 4}));
             EXPECT_EQ(s.FID[0].abs.sig[0], 5);
         }},
        {"time / frequency", 2, [](auto& m) { m.toggleTimeFrequencyButtonClick(); },
         [](const TFID_2D& s, const auto&) {
             // The records are back in the time domain after the two transforms, so one toggle has
             // to bring every one of them to frequency.
             for (const TFID& f : s.FID)
                 EXPECT_EQ(f.domain, TDomain::dmFrequency);
         }},
        {"reverse order", 3, [](auto& m) { m.reverseFIDOrderButtonClick(); },
         [](const TFID_2D& s, const auto&) { EXPECT_EQ(s.FID[0].real.sig[0], 21); }},
        {"2D zero fill", 2, [](auto& m) { m.Button2Click(); },
         [](const TFID_2D& s, const auto& st) {
             // One click adds one record of zeros behind the two existing ones, with the same four
             // points.
             ASSERT_EQ(s.length_2D(), 3u);
             EXPECT_EQ(s.FID[2].real.sig, (std::vector<double>{0, 0, 0, 0}));
             EXPECT_EQ(st.currentFIDLabel, "1/3");
         }},
        {"sqrt", 1, [](auto& m) { m.sqrtButtonClick(); },
         [](const TFID_2D& s, const auto&) { EXPECT_EQ(s.FID[0].real.sig[3], 2); }},
        {"snr", 1, [](auto& m) { m.snrButtonClick(); },
         [](const TFID_2D&, const auto& st) {
             // The average of 1, 2, 3 and 4 is 2.5. Only the start of the line is compared, which
             // leaves the digits of the deviation free.
             EXPECT_THAT(st.snrMemo, ElementsAre(StartsWith("average: 2.5 standard deviation: ")));
         }},
        {"get field", 2, [](auto& m) { m.absMaxButtonClick("63.87", "42.58"); },
         [](const TFID_2D&, const auto& st) { EXPECT_EQ(st.fieldMemo.size(), 2u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(processed, c.records, 4);
        // A transform and its inverse put two entries in the list and bring the points back to the
        // values the checks count on, such as 1, 2, 3, 4 in the first record and 21 at the start
        // of the third.
        model.FFTButtonClick();
        model.IFFTButtonClick();
        const auto lines = model.listLines();
        c.tool(model);
        // A failed ASSERT inside a check leaves only that lambda. The list and message checks
        // below still run for the same case.
        c.check(processed, model.state());
        EXPECT_EQ(model.listLines(), lines);
        EXPECT_THAT(dialogs.messages, IsEmpty());
    }
}

// The end bar stands on the last point, index 3, before the edit. A point put in front makes five,
// so maximum and position both go to 4, while the start bar stays at 0 and the new point is inside
// the range.
TEST_F(DataTools, ThePointsOfAnAppendMoveTheRangeToTheNewEnd) {
    fill(processed, 1, 4);
    page.plots.setTrackBarMaximum(Plot::processing, RangeBar::fin, 3);
    page.plots.ProcFinTrackBarChange(3);
    model.appendApplyButtonClick("0", "0", false);
    EXPECT_EQ(page.plots.controls(Plot::processing).fin.maximum, 4);
    EXPECT_EQ(page.plots.controls(Plot::processing).fin.position, 4);
    EXPECT_EQ(page.plots.controls(Plot::processing).ini.position, 0);
}

// The field tool and the values of every record share the page: a field written leaves no
// values of an earlier click beside it, and a refused field text leaves both as they were.
TEST_F(DataTools, GetFieldEmptiesTheValuesOfEveryRecord) {
    // The refused click is tried first, while the three values are still there to be lost. After
    // an accepted click they would be gone already, and the refusal could not be told from one
    // that clears them.
    fill(processed, 3, 4);
    page.plots.returnValueArrayButtonClick();
    ASSERT_EQ(page.plots.returnValueArray().size(), 3u);
    // "gamma" cannot be read as a number. The command has to parse both fields before it clears or
    // writes anything.
    model.absMaxButtonClick("63.87", "gamma");
    EXPECT_EQ(page.plots.returnValueArray().size(), 3u);
    EXPECT_THAT(model.state().fieldMemo, IsEmpty());
    model.absMaxButtonClick("63.87", "42.58");
    EXPECT_THAT(page.plots.returnValueArray(), IsEmpty());
    EXPECT_EQ(model.state().fieldMemo.size(), 3u);
}

TEST_F(DataTools, OutputGoesToTheChosenFiles) {
    fill(processed, 3, 4);
    // Fills the field memo, which the save command below writes out line by line.
    model.absMaxButtonClick("63.87", "42.58");
    // The four names are taken in the order of the four commands. The data and amplitude names
    // have no extension: the first becomes a pair of files, the second one numbered file per
    // record, counted from 1.
    dialogs.saves = {file("data"), file("amp"), file("field.txt"), file("sigma.txt")};
    model.Button1Click(false, false);
    model.exportAmpAndPhaseButtonClick(false);
    model.fieldSaveButtonClick();
    model.sigmaNButtonClick();
    // The sigma command has no chooser of its own and asks with the one for amplitude and phase,
    // so that value appears twice.
    EXPECT_THAT(dialogs.saveAsked,
                ElementsAre(DataSaveChooser::processed, DataSaveChooser::amplitudePhase,
                            DataSaveChooser::field, DataSaveChooser::amplitudePhase));
    for (const char* name : {"data.sm2d", "data.sm2p", "amp_1", "amp_2", "amp_3", "sigma.txt"})
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
    EXPECT_EQ(readLines(dir.path() / "field.txt"), model.state().fieldMemo);
    EXPECT_THAT(dialogs.messages, IsEmpty());

    // A cancelled dialog ends the command.
    model.Button1Click(false, false);
    EXPECT_THAT(dialogs.messages, IsEmpty());
}

// The set is saved and appended to itself, which takes it from two records to four. The second
// file has eight points where the set has four; it must be refused as a whole, with the first
// append still in place.
TEST_F(DataTools, AppendFIDTakesTheRecordsOfAFileOfTheSameLength) {
    fill(processed, 2, 4);
    dialogs.saves = {file("same")};
    model.Button1Click(false, false);
    TFID_2D other(10, 8);
    fill(other, 1, 8);
    other.SaveToFile(file("other"));
    // The parameter file that belongs to the data just saved. Its point count of 8 is what differs
    // from the set's 4.
    dir.write("other.sm2p", "point=8\r\ndw=10\r\nsf1=300\r\n");

    // Two clicks, two files: the fitting one is taken first, so the refusal is tested on a set
    // that has already grown.
    dialogs.files = {file("same.sm2p"), file("other.sm2p")};
    model.appendFIDButtonClick();
    EXPECT_EQ(processed.length_2D(), 4u);
    EXPECT_EQ(model.state().currentFIDLabel, "1/4");
    model.appendFIDButtonClick();
    EXPECT_THAT(dialogs.messages, ElementsAre("Cannot append data with different AL."));
    EXPECT_EQ(processed.length_2D(), 4u);
    EXPECT_EQ(processed.al(), 4u);
}

// The lines come back without their CR LF ends. A file that is not there gives an empty optional
// and one message, so the caller can tell it from a file without lines and keep its memo.
TEST_F(DataTools, TheTextOfAChosenFileFillsTheMemo) {
    dir.write("rows.txt", "1 0\r\n0 1\r\n");
    dialogs.files = {file("rows.txt"), file("missing.txt")};
    EXPECT_EQ(model.Button5Click(), (std::vector<std::string>{"1 0", "0 1"}));
    EXPECT_EQ(model.Button5Click(), std::nullopt);
    EXPECT_THAT(dialogs.messages, ElementsAre("File does not exist."));
}

// ---------------------------------------------------------------------------- root matrix

TEST_F(DataTools, TheRootMatrixRunsOnAWorkerAndComesBackThroughTheDispatcher) {
    // [[5, 4], [4, 5]] has the root [[2, 1], [1, 2]].
    fill(processed, 2, 2);
    // Each record is one row of the matrix. Multiplying the root by itself confirms the numbers:
    // 2*2 + 1*1 = 5 on the diagonal and 2*1 + 1*2 = 4 beside it.
    processed.FID[0].real.sig = {5, 4};
    processed.FID[1].real.sig = {4, 5};
    // Set away from zero, so that the return to the first record at the end can be seen.
    processed.currentFID = 1;
    model.rootMatrixApplyButtonClick();
    // Holds however fast the worker is: the result comes in through the dispatcher, and that has
    // not been run yet.
    EXPECT_TRUE(model.state().rootRunning);
    // A second click while it runs starts nothing, and no operation changes the set.
    model.rootMatrixApplyButtonClick();
    // A transform taken now would be in the list at the end and would change the matrix. The empty
    // list and the root values below show that it was turned down.
    model.FFTButtonClick();
    // Runs what the worker posts until the model reports the end. The 30 seconds only keep a
    // hanging worker from blocking the test program.
    ASSERT_TRUE(page.dispatcher.runUntil([&] { return !model.state().rootRunning; },
                                         std::chrono::seconds(30)));
    EXPECT_GT(model.state().rootMaximum, 0u);
    EXPECT_LE(model.state().rootPosition, model.state().rootMaximum);
    // The root is a floating-point result, so it is compared within 1e-9 and not for equality.
    EXPECT_NEAR(processed.FID[0].real.sig[0], 2, 1e-9);
    EXPECT_NEAR(processed.FID[0].real.sig[1], 1, 1e-9);
    EXPECT_NEAR(processed.FID[1].real.sig[1], 2, 1e-9);
    EXPECT_EQ(processed.currentFID, 0u);
    EXPECT_THAT(model.listLines(), IsEmpty());
    EXPECT_THAT(dialogs.messages, IsEmpty());
}

// The dispatcher lives outside the inner block because it has to outlast the model: callbacks
// posted by the worker may still be queued in it after the model has been destroyed.
TEST(DataToolsRoot, AModelThatGoesStopsItsWorkerAndIgnoresWhatItPosted) {
    QueueDispatcher dispatcher;
    {
        TFID_2D acquired{1.0f, 1};
        TFID_2D processed{1.0f, 1};
        PlotInteraction plots{accessTo(acquired), accessTo(processed)};
        FakeDialogs dialogs;
        // Declared last and therefore destroyed first, while the set, the plots and the dialogs it
        // was given still exist.
        DataProcessModel model{processed, plots, dialogs, dispatcher, {}};
        fill(processed, 8, 8);
        for (std::uint32_t r = 0; r < 8; ++r)
            processed.FID[r].real.sig[r] += 100; // diagonally dominant: a root exists
        model.rootMatrixApplyButtonClick();
        EXPECT_TRUE(model.state().rootRunning);
    }                        // the worker is stopped and joined here
    dispatcher.runPending(); // what it posted finds no model and does nothing
}

// ------------------------------------------------------------------------ long operations

TEST_F(DataTools, TheCovarianceWorksOnACopyAndIsAppliedAndListedWhenBack) {
    fill(processed, 6, 4);
    processed.currentFID = 3;
    // The same operation is run here on a copy, in the test's own thread, to get the records and
    // the caption to compare with. The copy is taken before the click, so both start from the same
    // values.
    TFID_2D expected = processed;
    TCovariance reference;
    // Matches the second argument, true, of the click below. With different settings the two
    // results could not be compared.
    reference.innerProductQ = true;
    ASSERT_EQ(reference.Process(expected), 0);
    const std::vector<TFID> before = processed.FID;

    model.covarianceApplyButtonClick(false, true);
    EXPECT_TRUE(model.state().busy);
    // Busy covers every long operation. The two other flags belong to the root and to the file
    // read, so both stay off during a covariance.
    EXPECT_FALSE(model.state().rootRunning);
    EXPECT_FALSE(model.state().dataReading);
    // Until its result is back the set is the old one and nothing is listed.
    ASSERT_EQ(processed.FID.size(), before.size());
    EXPECT_EQ(processed.FID[5].real.sig, before[5].real.sig);
    EXPECT_THAT(model.listLines(), IsEmpty());

    ASSERT_TRUE(page.finish());
    EXPECT_THAT(model.listLines(), ElementsAre("1: " + reference.caption()));
    ASSERT_EQ(processed.length_2D(), expected.length_2D());
    for (std::uint32_t r = 0; r < expected.length_2D(); ++r)
        EXPECT_EQ(processed.FID[r].real.sig, expected.FID[r].real.sig);
    // Record 3 was current before. The result is a new set, and the page starts again at its first
    // record.
    EXPECT_EQ(processed.currentFID, 0u);
    EXPECT_EQ(model.state().currentFIDLabel, "/" + std::to_string(expected.length_2D()));
    EXPECT_THAT(dialogs.messages, IsEmpty());
}

// While a worker runs, its result is going to replace the set, so an edit made in between would be
// lost or mixed with it. Each click here would change the set or start a second worker, and has to
// return without a dialog, a message or a list entry.
TEST_F(DataTools, NothingChangesTheSetWhileALongOperationRuns) {
    const std::string pair = savedPair(dir, "other", 2, 8);
    dir.write("steps.recipe", "fft\n");
    struct Case {
        const char* name;
        std::function<void(DataProcessModel&)> click;
    };
    const Case cases[] = {
        {"fft", [](auto& m) { m.FFTButtonClick(); }},
        {"covariance", [](auto& m) { m.covarianceApplyButtonClick(false, false); }},
        {"root matrix", [](auto& m) { m.rootMatrixApplyButtonClick(); }},
        {"read", [](auto& m) { m.readFIDButtonClick(); }},
        {"bruker", [](auto& m) { m.importAvanceButtonClick(); }},
        {"varian", [](auto& m) { m.Button3Click(); }},
        {"current FID", [](auto& m) { m.getCurrentFIDButtonClick(); }},
        {"noise", [](auto& m) { m.noiseGenerateButtonClick("8", "3", "1.0"); }},
        {"text", [](auto& m) { m.createFIDFromTextButtonClick("100.0", "1.0", {"1 0"}); }},
        {"recipe", [](auto& m) { m.loadRecipeButtonClick(); }},
    };
    // An acquired record has to exist, or taking over the current one would have nothing to change
    // and its case would pass for the wrong reason.
    fill(page.acquired, 1, 8);
    // Four records of four points are square, so the root matrix is stopped by the running
    // operation and not by its shape check.
    fill(processed, 4, 4);
    model.covarianceApplyButtonClick(false, false);
    // The dispatcher is not run inside the loop, so the operation counts as running for every
    // case, even when its worker has long finished.
    ASSERT_TRUE(model.state().busy);
    const std::vector<TFID> before = processed.FID;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each case. A command that opened its dialog would take the entry, and the
        // count below would drop to 0.
        dialogs.files = {pair};
        c.click(model);
        EXPECT_EQ(dialogs.files.size(), 1u); // no dialog asked
        EXPECT_FALSE(model.state().rootRunning);
        EXPECT_FALSE(model.state().dataReading);
        ASSERT_EQ(processed.FID.size(), before.size());
        EXPECT_EQ(processed.FID[3].real.sig, before[3].real.sig);
        EXPECT_THAT(model.listLines(), IsEmpty());
    }
    ASSERT_TRUE(page.finish());
    // Just the covariance is listed, so none of the refused clicks was kept back and carried out
    // afterwards.
    EXPECT_THAT(model.listLines(), ElementsAre(StartsWith("1: ")));
    EXPECT_THAT(dialogs.messages, IsEmpty());
}

// Every page change while a data file is read: the read's position and maximum.
class ReadProgressSeen : public DataProcessListener {
public:
    explicit ReadProgressSeen(const DataProcessModel& model) : model_(model) {}
    void pageChanged() override {
        // The state is read inside the notification, since position and maximum are overwritten as
        // the read goes on.
        const DataProcessPageState& s = model_.state();
        if (s.dataReading)
            seen.emplace_back(s.readPosition, s.readMaximum);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;

private:
    // Not owned: the model has to outlive this listener.
    const DataProcessModel& model_;
};

TEST_F(DataTools, AFileIsReadOnAWorkerWithItsProgressAndThenLoaded) {
    ReadProgressSeen progress(model);
    model.setListener(&progress);
    fill(processed, 1, 16);
    model.FFTButtonClick();
    // With this on, loading a file runs the listed steps on the new records; the transform above
    // is the step to be replayed.
    model.setAutoProcess(true);
    dialogs.files = {savedPair(dir, "pair", 5, 8)};
    model.readFIDButtonClick();
    EXPECT_TRUE(model.state().busy);
    EXPECT_TRUE(model.state().dataReading);
    EXPECT_EQ(processed.length_2D(), 0u); // the old records are gone, the new not yet in
    EXPECT_EQ(model.state().fileNameLabel, (dir.path() / "pair.sm2p").string());

    ASSERT_TRUE(page.finish());
    // The listener is a local and goes before the fixture's model does, so it is taken off before
    // its pointer goes stale.
    model.setListener(nullptr);
    EXPECT_FALSE(model.state().dataReading);
    // The file holds five records, and the maximum counts records. How many positions are seen
    // depends on timing, so a single pair with maximum 5 is enough.
    EXPECT_THAT(progress.seen, ::testing::Contains(::testing::Pair(::testing::_, 5u)));
    for (const auto& [position, maximum] : progress.seen)
        EXPECT_LE(position, maximum);
    ASSERT_EQ(processed.length_2D(), 5u);
    EXPECT_EQ(processed.al(), 8u);
    EXPECT_EQ(model.state().currentFIDLabel, "/5");
    // The list was replayed on what was read: the records are transformed.
    TFID_2D expected(10, 8);
    // The saved pair has the values that fill gives for five records of eight points, so the
    // expected spectrum can be worked out without reading the file.
    fill(expected, 5, 8);
    TFIDFFT fft;
    fft.Process(expected);
    EXPECT_EQ(processed.FID[4].real.sig, expected.FID[4].real.sig);
    // A replay runs the steps already listed and does not list them a second time.
    EXPECT_EQ(model.listLines().size(), 1u);
    EXPECT_THAT(dialogs.messages, IsEmpty());
}

TEST_F(DataTools, AFaultInTheDataFileIsShownWhenTheReadIsBack) {
    fill(processed, 1, 16);
    const std::string pair = savedPair(dir, "pair", 2, 8);
    // The parameter file stays, so the read can start; the missing data file is found by the
    // worker, and its message has to wait for the dispatcher.
    std::filesystem::remove(dir.path() / "pair.sm2d");
    dialogs.files = {pair};
    model.readFIDButtonClick();
    EXPECT_THAT(dialogs.messages, IsEmpty());
    ASSERT_TRUE(page.finish());
    EXPECT_THAT(dialogs.messages, ElementsAre(::testing::HasSubstr("pair.sm2d")));
    EXPECT_FALSE(model.state().dataReading);
    // The old record was dropped when the read began and does not come back after a failure: the
    // page shows an empty set.
    EXPECT_EQ(processed.length_2D(), 0u);
    EXPECT_EQ(model.state().currentFIDLabel, "/0");
}

TEST_F(DataTools, AFinishedReadIsInAtOnceAndItsPostedResultDoesNothingMore) {
    fill(processed, 1, 16);
    model.FFTButtonClick();
    model.setAutoProcess(true);
    dialogs.files = {savedPair(dir, "pair", 3, 8)};
    model.readFIDButtonClick();
    // Waits for the worker and takes its result in here, without the dispatcher. A script can then
    // go on with its next step in the very next call.
    model.finishLongOperation();
    EXPECT_FALSE(model.state().busy);
    EXPECT_FALSE(model.state().dataReading);
    ASSERT_EQ(processed.length_2D(), 3u);
    const auto replayed = processed.FID[2].real.sig;
    model.multiplyScalarButtonClick("2.0"); // the next scripted step
    // The callback the worker posted is still in the queue and runs now. If it loaded the records
    // again, the doubling would be undone and the last check would find the replayed values.
    page.dispatcher.runPending();
    EXPECT_EQ(model.listLines().size(), 2u);
    EXPECT_EQ(processed.length_2D(), 3u);
    EXPECT_DOUBLE_EQ(processed.FID[2].real.sig[1], 2 * replayed[1]);
    EXPECT_THAT(dialogs.messages, IsEmpty());
    model.finishLongOperation(); // nothing runs: a no-op
    EXPECT_EQ(model.listLines().size(), 2u);
}

// Unlike the root, which is told to stop, these jobs are waited for. The sets are larger than in
// the other tests to give the worker something to do while the model is being destroyed.
TEST(DataToolsJobs, AModelThatGoesMidJobWaitsForItsWorkerAndIgnoresWhatItPosted) {
    const test::TempDir dir;
    const std::string pair = savedPair(dir, "pair", 64, 256);
    struct Case {
        const char* name;
        std::function<void(DataProcessModel&)> start;
    };
    const Case cases[] = {
        {"covariance", [](auto& m) { m.covarianceApplyButtonClick(true, false); }},
        {"read", [](auto& m) { m.readFIDButtonClick(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueDispatcher dispatcher;
        {
            TFID_2D acquired{1.0f, 1};
            TFID_2D processed{1.0f, 1};
            PlotInteraction plots{accessTo(acquired), accessTo(processed)};
            FakeDialogs dialogs;
            DataProcessModel model{processed, plots, dialogs, dispatcher, {}};
            fill(processed, 64, 64);
            // Only the read takes this file; the covariance opens no dialog.
            dialogs.files = {pair};
            c.start(model);
            EXPECT_TRUE(model.state().busy);
        }                        // the worker is joined here
        dispatcher.runPending(); // and what it posted finds no model
    }
}

// -------------------------------------------------------------------------------- recipes

TEST_F(DataTools, ASavedRecipeGivesTheSameDataAndListOnFreshData) {
    fill(processed, 2, 8);
    model.FFTButtonClick();
    model.multiplyScalarButtonClick("2.0");
    // The third step carries a number as well, so the recipe has to keep parameters and not just
    // the names of the steps.
    model.stepPhaseZero(10);
    dialogs.saves = {file("steps.recipe")};
    model.saveRecipeButtonClick();
    EXPECT_THAT(readLines(file("steps.recipe")),
                ::testing::Contains(StartsWith("# Processing recipe written by the Data "
                                               "Process page")));

    // A second page with its own set and list: nothing but the recipe file passes from one to the
    // other.
    Page fresh{fixedSeeds()};
    fill(fresh.processed, 2, 8);
    fresh.dialogs.files = {file("steps.recipe")};
    fresh.model.loadRecipeButtonClick();
    EXPECT_THAT(fresh.dialogs.messages, IsEmpty());
    EXPECT_EQ(fresh.model.listLines(), model.listLines());
    for (std::uint32_t r = 0; r < 2; ++r) {
        // Compared for exact equality, so a parameter that lost digits on its way through the text
        // would show up here.
        EXPECT_EQ(fresh.processed.FID[r].real.sig, processed.FID[r].real.sig);
        EXPECT_EQ(fresh.processed.FID[r].imag.sig, processed.FID[r].imag.sig);
    }
    EXPECT_GT(fresh.events.draws, 0);
}

// The first line is a valid step, yet the records and the list stay as they were. The recipe is
// thus read to its end before any step is carried out, and the number in the message counts from
// 1.
TEST_F(DataTools, AnUnreadableRecipeStepIsShownWithItsNumberAndChangesNothing) {
    fill(processed, 1, 8);
    const auto before = processed.FID[0].real.sig;
    dir.write("bad.recipe", "fft\nno-such-step\n");
    dialogs.files = {file("bad.recipe")};
    model.loadRecipeButtonClick();
    EXPECT_THAT(dialogs.messages, ElementsAre(StartsWith("Recipe step 2 \"no-such-step\": ")));
    EXPECT_THAT(model.listLines(), IsEmpty());
    EXPECT_EQ(processed.FID[0].real.sig, before);
}

} // namespace
