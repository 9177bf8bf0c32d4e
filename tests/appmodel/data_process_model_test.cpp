// The Data Process page's handlers: the checks and messages of every operation, merging into
// the last element, the replay of the list on new data, the loaders, the navigation through
// arrayed data and the edit support.
#include "app/model/data_process_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "data/plot_style.h"
#include "data/process_array.h"
#include "data_process_fixture.h"
#include "real_data.h"
#include "temp_dir.h"

namespace {

using namespace znmr;
using namespace znmr::app;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using test::Events;
using test::FakeDialogs;
using test::fill;
using test::Page;
using test::savedPair;

// Fixture for the page's handlers: one fresh page for each test, with a folder of its own for the
// saved pairs, the recipes and the cache. The tests fill the processed set directly or load it
// through the fake dialog, call a handler, then compare the data, the operation list, the messages
// and the plot controls.
class DataProcess : public ::testing::Test {
protected:
    // Declared before the page because the page's options use its path. Members are destroyed in
    // reverse order, so the folder also outlives the model that was given a cache inside it.
    test::TempDir dir;
    // The cache goes under the test's own folder instead of the system's temporary folder that
    // Page takes by default, so tests running side by side do not share cached files.
    Page page{DataProcessModel::Options{dir.path() / "cache"}};
    // This and the members below are only references into the page, kept for shorter test bodies.
    // They must stay declared after it, since they bind to its members when the fixture is built.
    TFID_2D& acquired = page.acquired;
    TFID_2D& processed = page.processed;
    PlotInteraction& plots = page.plots;
    FakeDialogs& dialogs = page.dialogs;
    Events& events = page.events;
    DataProcessModel& model = page.model;
};

// A phase step adds its angle to the last element of the list when that one is of the same kind:
// 10 and 10 give a single element of 20 degrees. Only the last element counts, so an operation in
// between starts a new one.
TEST_F(DataProcess, PhaseStepsMergeIntoTheLastElementOfTheirKind) {
    fill(processed, 1, 16);
    model.stepPhaseZero(10);
    model.stepPhaseZero(10);
    ASSERT_EQ(model.operations().operations().Count(), 1u);
    // The pointer form of the cast gives null for an element of another kind, which the assertion
    // catches before the angle is read.
    const auto* phase =
        dynamic_cast<const TFIDPhase0*>(model.operations().operations().Items[0].get());
    ASSERT_NE(phase, nullptr);
    EXPECT_DOUBLE_EQ(phase->angle(), 20);
    EXPECT_THAT(model.listLines(), ElementsAre("1: " + phase->caption()));

    // The FFT is now the last element, so the next phase step cannot merge into the one of 20
    // degrees. The list becomes phase, FFT, phase, and the new line is numbered 3.
    model.FFTButtonClick();
    model.stepPhaseZero(10);
    EXPECT_EQ(model.operations().operations().Count(), 3u);
    EXPECT_EQ(model.listLines().size(), 3u);
    EXPECT_EQ(model.listLines()[2].substr(0, 3), "3: ");
}

// Cuts of 5 and 3 points merge into one element of 8, which leaves 24 of the 32 points and a track
// bar that ends at index 23. The second half checks that a replay makes the merged cut once, and
// not the two cuts it came from.
TEST_F(DataProcess, CutsAddUpAndTheReplayCutsTheSumAtOnce) {
    fill(processed, 1, 32);
    model.cutHeadApplyButtonClick("5");
    model.cutHeadApplyButtonClick("3");
    ASSERT_EQ(model.operations().operations().Count(), 1u);
    EXPECT_THAT(model.listLines(), ElementsAre("1: Cut first 8 point(s)"));
    EXPECT_EQ(processed.FID[0].AL(), 24u);
    EXPECT_EQ(plots.controls(Plot::processing).fin.maximum, 23);

    // Must be on before the file is read, since the loader decides at the end of the read whether
    // the list is replayed or emptied.
    model.setAutoProcess(true);
    // 64 points less the 8 cut leave 56. The first one kept in record 1 is the old point 8, whose
    // value by the fill's formula is 8 + 1 + 10 = 19, written below as 9 + 10.
    page.readFile(savedPair(dir, "next", 2, 64));
    ASSERT_EQ(processed.length_2D(), 2u);
    EXPECT_EQ(processed.FID[1].AL(), 56u);
    EXPECT_DOUBLE_EQ(processed.FID[1].real.sig[0], 9 + 10);
    EXPECT_THAT(dialogs.messages, IsEmpty());
    EXPECT_THAT(model.listLines(), ElementsAre("1: Cut first 8 point(s)"));
    EXPECT_EQ(model.state().listNote, "New data: the list was applied to it.");
}

// Here "Apply process" is left as a new model has it, which is off: the FFT disappears from the
// list and the loaded records keep their full 64 points. The label counts the three new records,
// and the file name is that of the parameter file the dialog gave.
TEST_F(DataProcess, ReadingWithoutReplayClearsTheList) {
    fill(processed, 1, 32);
    model.FFTButtonClick();
    page.readFile(savedPair(dir, "next", 3, 64));
    EXPECT_THAT(model.listLines(), IsEmpty());
    EXPECT_EQ(model.operations().operations().Count(), 0u);
    EXPECT_EQ(model.state().listNote, "New data: the list was emptied (\"Apply process\" is off).");
    EXPECT_EQ(processed.length_2D(), 3u);
    EXPECT_EQ(processed.FID[0].AL(), 64u);
    EXPECT_EQ(model.state().currentFIDLabel, "/3");
    EXPECT_EQ(model.state().fileNameLabel, (dir.path() / "next.sm2p").string());
}

// The note tells what the last load did to the list until the list moves on: a step applied
// after an emptying load makes "emptied" untrue.
TEST_F(DataProcess, TheLoadNoteGoesWhenAStepIsApplied) {
    // The list is still empty at this load, yet the note is written all the same, so the test
    // needs no earlier step to get it.
    fill(processed, 1, 32);
    page.readFile(savedPair(dir, "next", 1, 64));
    ASSERT_EQ(model.state().listNote, "New data: the list was emptied (\"Apply process\" is off).");
    // The step is applied to the loaded data and becomes number 1, and the note is blank from then
    // on.
    model.FFTButtonClick();
    EXPECT_THAT(model.listLines(), ElementsAre("1: Fast Fourier transformation (FFT)"));
    EXPECT_EQ(model.state().listNote, "");
}

// The read makes a new set; the axis the operator chose is the plot's, and stays.
TEST_F(DataProcess, ThePpmAxisChoiceStaysForNewData) {
    // The box belongs to the plot's controls while the flag belongs to the data set. The test goes
    // through the box and reads the flag, so it fails if a load does not carry the choice over to
    // the new set.
    fill(processed, 1, 32);
    plots.ProcPpmAxisCheckBoxClick(true);
    EXPECT_TRUE(processed.ppmAxisShown);
    page.readFile(savedPair(dir, "next", 1, 64));
    EXPECT_TRUE(processed.ppmAxisShown);
    plots.ProcPpmAxisCheckBoxClick(false);
    EXPECT_FALSE(processed.ppmAxisShown);
    EXPECT_FALSE(plots.controls(Plot::processing).ppmAxis);
}

// The range is written into the set itself, and the earlier data come from the fill and not from a
// load. In this case the old range is cut to fit the shorter records, whereas the next test covers
// two loads of different length.
TEST_F(DataProcess, ReadingClipsThePlotRangeToTheNewRecords) {
    fill(processed, 1, 200);
    processed.Fxini = 150;
    processed.Fxfin = 190;
    processed.plotScale = 3;
    // With 100 points the last index is 99. The end 190 becomes 99 and the start 150 becomes 98,
    // one below the end, so two points stay visible. The vertical scale is not touched.
    page.readFile(savedPair(dir, "short", 1, 100));
    EXPECT_EQ(processed.Fxini, 98u);
    EXPECT_EQ(processed.Fxfin, 99u);
    EXPECT_FLOAT_EQ(processed.plotScale, 3);
    EXPECT_EQ(plots.controls(Plot::processing).fin.maximum, 99);
}

// An import of one length followed by data of another (Load recipe, a new file) once left the
// old range clipped to the last two points; data of a new length show all their points.
TEST_F(DataProcess, DataOfANewLengthAreShownWhole) {
    // Three loads in a row: 200 points, where the operator narrows the view to 150..190, then 200
    // again, which keeps that view, then 100, which resets it to 0..99.
    page.readFile(savedPair(dir, "long", 1, 200));
    plots.ProcFinTrackBarChange(190);
    plots.ProcIniTrackBarChange(150);
    ASSERT_EQ(processed.Fxini, 150u);
    page.readFile(savedPair(dir, "same", 1, 200));
    EXPECT_EQ(processed.Fxini, 150u) << "the same length keeps the view";
    EXPECT_EQ(processed.Fxfin, 190u);
    page.readFile(savedPair(dir, "short", 1, 100));
    EXPECT_EQ(processed.Fxini, 0u);
    EXPECT_EQ(processed.Fxfin, 99u);
    // The track bars have to follow the range of the set; otherwise the next move of one bar would
    // start from a stale position.
    EXPECT_EQ(plots.controls(Plot::processing).ini.position, 0);
    EXPECT_EQ(plots.controls(Plot::processing).fin.position, 99);
}

// With the modern axes the spectrum of a signal is shown by its real part; the classic axes keep
// the boxes as they are.
TEST_F(DataProcess, ModernAxesShowASpectrumByItsRealPart) {
    // Both styles go through the same steps, and the expectations for the imaginary and absolute
    // parts are written as !modern: unticked by the FFT with modern axes, left ticked with classic
    // ones.
    for (const auto axes : {AxisStyle::modern, AxisStyle::classic}) {
        const bool modern = axes == AxisStyle::modern;
        SCOPED_TRACE(modern ? "modern" : "classic");
        fill(processed, 1, 16);
        processed.style.axisStyle = axes;
        // Both boxes are ticked beforehand, so that the modern style has something to untick and
        // the classic style something to keep.
        plots.Proc_ImagCheckBoxClick(true);
        plots.Proc_AbsCheckBoxClick(true);
        model.FFTButtonClick();
        EXPECT_TRUE(plots.controls(Plot::processing).real);
        EXPECT_EQ(plots.controls(Plot::processing).imag, !modern);
        EXPECT_EQ(plots.controls(Plot::processing).abs, !modern);
        // The set has its own flags for what is drawn, and these must agree with the boxes checked
        // above.
        EXPECT_EQ(processed.plotImag, !modern);
        EXPECT_EQ(processed.plotAbs, !modern);
        // Ticked again, the imaginary part stays while the data stay spectra.
        plots.Proc_ImagCheckBoxClick(true);
        model.FFTButtonClick(); // a spectrum again: no signal came between
        EXPECT_TRUE(plots.controls(Plot::processing).imag);
        // Two inverse transforms answer the two forward ones, so that the pass for the next style
        // begins from a signal again. The switch to the real part belongs to the change from
        // signal to spectrum.
        model.IFFTButtonClick();
        model.IFFTButtonClick();
    }
}

// A record picked on the stacked plot is the current one, and the navigation says so.
TEST_F(DataProcess, ARecordPickedOnTheStackIsShownAsCurrent) {
    // The same press is tried in three situations: in the record view, where it is not taken, in
    // the stack with the right button, which is taken but picks nothing, and in the stack with the
    // left button, which picks a record.
    fill(processed, 3, 16);
    EXPECT_FALSE(plots.viewPressed(Plot::processing, MouseButton::left, 100, 10, 420, 300))
        << "the record view leaves the press to the cursor";
    plots.setView(Plot::processing, PlotView::stack);
    EXPECT_TRUE(plots.viewPressed(Plot::processing, MouseButton::right, 100, 10, 420, 300));
    EXPECT_EQ(processed.currentFID, 0u) << "only the left button picks";
    // The press falls on the last of the three records. The set counts from 0 and holds index 2,
    // while the edit counts from 1 and shows 3. Picking also brings the plot back to the record
    // view.
    EXPECT_TRUE(plots.viewPressed(Plot::processing, MouseButton::left, 100, 10, 420, 300));
    EXPECT_EQ(processed.currentFID, 2u);
    EXPECT_EQ(model.state().currentFIDEdit, "3");
    EXPECT_EQ(plots.controls(Plot::processing).view, PlotView::record);
    // A view the plot does not offer is replaced, not refused: asking the acquisition plot for
    // contours gives the stack.
    plots.setView(Plot::acquisition, PlotView::contour);
    EXPECT_EQ(plots.controls(Plot::acquisition).view, PlotView::stack)
        << "acquired FIDs have no contour map";
}

// The first step of the list cannot be done on the new data. The replay stops there, the dialog
// gets a heading and the message of the failing element, and since nothing came before it the list
// ends up empty.
TEST_F(DataProcess, AFailingReplayStopsAndReportsTheElement) {
    fill(processed, 1, 32);
    // Cutting 20 points is fine on these 32 and leaves 12, but impossible on the 8 points of the
    // file read below. That makes the list valid now and failing in the replay.
    model.cutHeadApplyButtonClick("20");
    model.stepPhaseZero(90);
    model.setAutoProcess(true);
    page.readFile(savedPair(dir, "tiny", 1, 8));
    ASSERT_EQ(dialogs.replayErrors.size(), 2u);
    EXPECT_EQ(dialogs.replayErrors[0], "Data-process error:");
    EXPECT_EQ(dialogs.replayErrors[1],
              "Cut-head: You are trying to cut more points than possible.");
    // The phase step after it was not applied, and the list holds only what was: nothing.
    EXPECT_DOUBLE_EQ(processed.FID[0].real.sig[0], 1);
    EXPECT_THAT(model.listLines(), IsEmpty());
    EXPECT_EQ(model.state().listNote,
              "The list stopped at step 1: the steps from it on are not applied and were removed.");
}

// A replay that stops part-way keeps the steps it applied, numbered as before.
TEST_F(DataProcess, AReplayStoppedPartWayKeepsTheStepsItApplied) {
    // The scalar fits data of any length, so the replay gets through step 1 and fails at the cut,
    // step 2. The cut and the phase step behind it leave the list.
    fill(processed, 1, 32);
    model.multiplyScalarButtonClick("2");
    model.cutHeadApplyButtonClick("20");
    model.stepPhaseZero(90);
    model.setAutoProcess(true);
    page.readFile(savedPair(dir, "tiny", 1, 8));
    // Compares the list with its own first line, which is a way to require exactly one line
    // without spelling out its text; at() throws if the list is empty.
    EXPECT_THAT(model.listLines(), ElementsAre(model.listLines().at(0)));
    EXPECT_EQ(model.listLines()[0].substr(0, 3), "1: ");
    EXPECT_DOUBLE_EQ(processed.FID[0].real.sig[0], 2); // 1 doubled, not cut, not phased
    EXPECT_EQ(model.state().listNote, replayStoppedNote(2));
}

// Undo and Delete step replay what remains on the data as it was read. The reference is the
// fill's own formula, value k + 1 + 10 r at point k of record r, worked through by hand.
TEST_F(DataProcess, UndoAndDeleteReplayTheRestOnTheDataAsRead) {
    // One way of taking steps back and what must remain. From 32 points, the full list gives 32 -
    // 4 - 3 = 25. Without the tail cut there are 28, and without the head cut 29. Without the
    // doubling the length stays 25 and only the values change.
    struct Case {
        const char* name;
        std::function<void(DataProcessModel&)> takeBack;
        std::size_t steps;                         // left in the list
        std::uint32_t al;                          // points per record after the replay
        std::function<double(std::uint32_t)> real; // point k of record 0
    };
    // The steps: cut the first 4 points, double, cut the last 3.
    const Case cases[] = {
        {"undo", [](DataProcessModel& m) { m.undoButtonClick(); }, 2, 28,
         [](std::uint32_t k) { return 2.0 * (k + 4 + 1); }},
        {"undo twice",
         [](DataProcessModel& m) {
             // Each call takes the last step that is left: first the tail cut, then the doubling.
             // The head cut alone remains, with 28 points that start at the value 5.
             m.undoButtonClick();
             m.undoButtonClick();
         },
         1, 28, [](std::uint32_t k) { return k + 4 + 1.0; }},
        {"delete the first", [](DataProcessModel& m) { m.deleteStepButtonClick(0); }, 2, 29,
         [](std::uint32_t k) { return 2.0 * (k + 1); }},
        {"delete the middle", [](DataProcessModel& m) { m.deleteStepButtonClick(1); }, 2, 25,
         [](std::uint32_t k) { return k + 4 + 1.0; }},
        {"delete past the end", [](DataProcessModel& m) { m.deleteStepButtonClick(3); }, 3, 25,
         [](std::uint32_t k) { return 2.0 * (k + 4 + 1); }},
    };
    // Every case reads the same pair again. With "Apply process" off the load empties the list, so
    // each case builds its three steps from the raw values, whatever the case before it left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.readFile(savedPair(dir, "raw", 2, 32));
        model.cutHeadApplyButtonClick("4");
        model.multiplyScalarButtonClick("2");
        model.CutTailApplyButtonClick("3");
        ASSERT_EQ(model.listLines().size(), 3u);
        c.takeBack(model);
        // Also covers the index past the end: three steps have the indexes 0 to 2, so deleting
        // number 3 changes nothing and shows no message.
        EXPECT_THAT(dialogs.messages, IsEmpty());
        ASSERT_EQ(model.listLines().size(), c.steps);
        // What remains is numbered from 1 without gaps, also after the first or the middle step
        // was deleted.
        for (std::size_t i = 0; i < c.steps; ++i)
            EXPECT_EQ(model.listLines()[i].substr(0, 3), std::to_string(i + 1) + ": ");
        ASSERT_EQ(processed.length_2D(), 2u);
        ASSERT_EQ(processed.FID[0].AL(), c.al);
        // The two ends are enough to show a wrong cut at either side. After one undo they are 2 *
        // 5 = 10 at point 0 and 2 * 32 = 64 at point 27.
        for (std::uint32_t k : {0u, c.al - 1})
            EXPECT_DOUBLE_EQ(processed.FID[0].real.sig[k], c.real(k)) << k;
        // The track bar has to follow the replay, since a step taken back can lengthen the records
        // again.
        EXPECT_EQ(plots.controls(Plot::processing).fin.maximum, static_cast<int>(c.al - 1));
    }
}

// A change the list does not hold would be lost by the replay: Undo says so and changes
// nothing.
TEST_F(DataProcess, UndoIsRefusedAfterAChangeTheListDoesNotHold) {
    // The data come from a real load, so there is a state as read to go back to. What blocks the
    // undo is thus the unlisted change alone.
    page.readFile(savedPair(dir, "raw", 2, 16));
    model.multiplyScalarButtonClick("2");
    // Changes the set without adding an element: the list below still has only the scalar's line.
    model.reverseFIDOrderButtonClick();
    // A copy and not a reference, taken after the unlisted change, so the comparison below shows
    // that the refused calls left the values alone.
    const auto before = processed.FID[0].real.sig;
    model.undoButtonClick();
    model.deleteStepButtonClick(0);
    // One message for the undo and one for the deletion: both go by the same rule, because both
    // work by replay.
    EXPECT_THAT(dialogs.messages,
                ElementsAre(process_list_text::directEdits, process_list_text::directEdits));
    EXPECT_EQ(model.listLines().size(), 1u);
    EXPECT_EQ(processed.FID[0].real.sig, before);
    // Data read again can be taken back once more.
    page.readFile(savedPair(dir, "raw", 2, 16));
    // The new load has lifted the refusal. Undoing the only step empties the list and brings the
    // first value back from 2 to 1.
    model.multiplyScalarButtonClick("2");
    model.undoButtonClick();
    EXPECT_THAT(model.listLines(), IsEmpty());
    EXPECT_DOUBLE_EQ(processed.FID[0].real.sig[0], 1);
}

// The extension is added only if the last part of the path has none. An extension the operator
// typed is kept, even if it is another one.
TEST_F(DataProcess, ARecipeNameWithoutExtensionGetsDotRecipe) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {
        {"steps", "steps.recipe"},
        {"steps.recipe", "steps.recipe"},
        {"steps.txt", "steps.txt"},
        {"v1.2/steps", "v1.2/steps.recipe"}, // a dot in the folder is no extension
    };
    // The naming rule is checked on its own first, without touching the disk. The save through the
    // dialog follows below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(recipeFileName(c.chosen), c.written);
    }
    fill(processed, 1, 16);
    model.FFTButtonClick();
    // The answer has to be queued before the click, as the fake dialog takes it from the queue at
    // once and an empty queue means cancelled.
    dialogs.saves.push_back((dir.path() / "mine").string());
    model.saveRecipeButtonClick();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "mine.recipe"));
    // The bare name must not exist either, which shows the file was written once, under the
    // completed name.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mine"));
}

// Two pivots in a row share one element, but unlike phase steps and cuts they do not add up: after
// 5 and 7 the element holds 7, not 12.
TEST_F(DataProcess, APivotAppliedTwiceKeepsTheSecondPoint) {
    fill(processed, 1, 32);
    // The box must be ticked again in each round because applying the pivot unticks it, and the
    // button works only while it is ticked.
    for (const char* point : {"5", "7"}) {
        plots.SetPivotCheckBoxClick(true);
        model.setSetPivotEditText(point);
        model.PivotApplyButtonClick();
        EXPECT_FALSE(plots.setPivotChecked());
        EXPECT_FALSE(plots.setPivotLabelVisible());
    }
    ASSERT_EQ(model.operations().operations().Count(), 1u);
    // The reference form of the cast throws if the element is of another kind, so the test then
    // fails instead of reading a wrong object.
    EXPECT_EQ(dynamic_cast<const TPivot&>(*model.operations().operations().Items[0]).point(), 7u);
    // Unchecked, the button does nothing.
    model.setSetPivotEditText("9");
    model.PivotApplyButtonClick();
    EXPECT_EQ(dynamic_cast<const TPivot&>(*model.operations().operations().Items[0]).point(), 7u);
}

// With the box ticked, a press on the plot does the work of the edit and the button together: it
// picks the point, puts it in the edit and adds the pivot to the list. The press at 20 gives point
// 0.
TEST_F(DataProcess, ThePivotChosenOnThePlotIsApplied) {
    fill(processed, 1, 32);
    plots.SetPivotCheckBoxClick(true);
    plots.FIDProcPaintBoxMouseDown(MouseButton::left, 20, 400, 300);
    ASSERT_EQ(model.operations().operations().Count(), 1u);
    EXPECT_EQ(model.operations().operations().Items[0]->Mode(), TProcessMode::Pivot);
    EXPECT_EQ(model.state().setPivotEdit, "0");
}

// The next step shows number 2, so numbers follow the position in the list and not the count of
// numbered lines.
TEST_F(DataProcess, TheFlattenLineHasNoNumberButIsCounted) {
    fill(processed, 2, 16);
    model.FlattenApplyButtonClick();
    model.FFTButtonClick();
    EXPECT_THAT(model.listLines(), ElementsAre("Flatten", "2: Fast Fourier transformation (FFT)"));
}

// Adding or subtracting with weight zero would leave the data as they are, so these handlers stop
// before the file dialog opens. A join of weight zero still makes the records longer, so it goes
// ahead.
TEST_F(DataProcess, AZeroWeightStopsAddAndSubtractButNotJoin) {
    fill(processed, 1, 16);
    const std::string other = savedPair(dir, "other", 1, 16);
    model.AddFIDButtonClick("0");
    // Written differently from the zero above: the weight is judged by its number, not by its
    // text.
    model.SubtractFIDButtonClick("0.0");
    EXPECT_THAT(dialogs.asked, IsEmpty());
    EXPECT_THAT(model.listLines(), IsEmpty());

    dialogs.files.push_back(other);
    model.JoinFIDButtonClick("0");
    EXPECT_THAT(dialogs.messages, IsEmpty());
    ASSERT_EQ(model.operations().operations().Count(), 1u);
    const auto& join = dynamic_cast<const TFIDJoinFID&>(*model.operations().operations().Items[0]);
    EXPECT_FLOAT_EQ(join.weight(), 0);
    // The dialog gives only the parameter file, and the element works out the name of the data
    // file beside it by changing the extension.
    EXPECT_EQ(join.datFilename(), (dir.path() / "other.sm2d").string());
    EXPECT_EQ(join.parFilename(), other);
    // 16 points of its own and 16 joined make 32, and the plot's end moves along to index 31.
    EXPECT_EQ(processed.FID[0].AL(), 32u);
    EXPECT_EQ(plots.controls(Plot::processing).fin.position, 31);
}

TEST_F(DataProcess, ACancelledFileDialogChangesNothing) {
    fill(processed, 1, 16);
    // No name is queued, so the fake dialog answers as if cancelled. The weight is valid and not
    // zero, which lets the handler get as far as asking.
    model.AddFIDButtonClick("1.0");
    model.MultiplyFIDButtonClick();
    model.DivideFIDButtonClick();
    // Three questions show that each handler did reach its dialog and stopped because of the
    // answer, not earlier.
    EXPECT_EQ(dialogs.asked.size(), 3u);
    EXPECT_THAT(model.listLines(), IsEmpty());
    EXPECT_THAT(dialogs.messages, IsEmpty());
}

TEST_F(DataProcess, AScalarOfExactlyOneDoesNothing) {
    fill(processed, 1, 16);
    // The last text is treated as one as well. In single precision the next number above 1 is
    // about 1.2e-7 away, so a difference of 1e-8 is lost.
    for (const char* one : {"1", "1.0", "1e0", "1.00000001"}) {
        model.multiplyScalarButtonClick(one);
        model.divideScalarButtonClick(one);
    }
    EXPECT_THAT(model.listLines(), IsEmpty());
    // The counter-check: a factor of 2 is listed and doubles the first value from 1 to 2, so the
    // silence above was not that of a dead button.
    model.multiplyScalarButtonClick("2");
    EXPECT_EQ(model.listLines().size(), 1u);
    EXPECT_DOUBLE_EQ(processed.FID[0].real.sig[0], 2);
}

// The sizes must be strictly above the present length and end at 32768. A length of 1000 starts at
// 1024, a length of 1024 already at 2048, and 40000 lies beyond the last size and gets no items.
TEST_F(DataProcess, TheZeroFillComboOffersThePowersOfTwoAboveTheLength) {
    struct Case {
        std::uint32_t al;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {1000, {"1024", "2048", "4096", "8192", "16384", "32768"}},
        {1024, {"2048", "4096", "8192", "16384", "32768"}},
        {40000, {}},
        {1,
         {"2", "4", "8", "16", "32", "64", "128", "256", "512", "1024", "2048", "4096", "8192",
          "16384", "32768"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.al);
        fill(processed, 1, c.al);
        model.ZeroFillComboBoxDropDown();
        EXPECT_EQ(model.state().zeroFillItems, c.items);
    }
    // A cleared set has no length to start from; the items of the last case must not remain.
    processed.clear();
    model.ZeroFillComboBoxDropDown();
    EXPECT_THAT(model.state().zeroFillItems, IsEmpty());
}

// The combo offers final sizes while the edit holds the number of points to add, so a choice is
// turned into a difference: 2048 - 1000 = 1048.
TEST_F(DataProcess, ChoosingAZeroFillSizeWritesTheDifference) {
    fill(processed, 1, 1000);
    model.ZeroFillComboBoxDropDown();
    // Index 1 because the items for 1000 points begin with 1024 at index 0.
    model.ZeroFillComboBoxChange(1); // 2048
    EXPECT_EQ(model.state().zeroFillEdit, "1048");
    EXPECT_EQ(model.state().zeroFillComboText, "");

    // Applies the count in the edit, which then goes back to 0. The plot now ends at the last new
    // point, index 2047.
    model.ZeroFillApplyButtonClick(true);
    EXPECT_EQ(processed.FID[0].AL(), 2048u);
    EXPECT_EQ(model.state().zeroFillEdit, "0");
    EXPECT_THAT(model.listLines(), ElementsAre("1: Zero fill 1048 point(s)"));
    EXPECT_EQ(plots.controls(Plot::processing).fin.maximum, 2047);
    EXPECT_EQ(plots.controls(Plot::processing).fin.position, 2047);
}

// The buttons wrap around at both ends, while a number typed into the edit is clamped to the valid
// range. Records are counted from 0 in the set and from 1 in the edit.
TEST_F(DataProcess, NavigationWrapsAroundAndTheEditIsClamped) {
    fill(processed, 3, 8);
    // One action and the state it must lead to. The steps run in order on one page, so each
    // expected value depends on the step before it.
    struct Step {
        std::function<void()> act;
        std::uint32_t current;
        std::string edit;
    };
    // Makes an action out of a text. The inner function keeps the pointer by value, which is
    // enough because the texts are string literals.
    const auto enter = [&](const char* text) {
        return [this, text] {
            model.setCurrentFIDEditText(text);
            model.currentFIDEditEnter();
        };
    };
    const auto next = [&] { model.nextFIDButtonClick(); };
    const auto prev = [&] { model.prevFIDButtonClick(); };
    // From record 0: next gives 1 and 2, then wraps to 0; prev wraps to 2, then gives 1. Of three
    // records, 7 is clamped to the third and 0 to the first; 2 is in range and taken as it is.
    const Step steps[] = {
        {next, 1, "2"}, {next, 2, "3"},       {next, 0, "1"},       {prev, 2, "3"},
        {prev, 1, "2"}, {enter("7"), 2, "3"}, {enter("0"), 0, "1"}, {enter("2"), 1, "2"},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // Counted afresh for every step, so that each one is held to exactly one redraw, also
        // where it wraps or clamps.
        const int draws = events.draws;
        steps[i].act();
        EXPECT_EQ(processed.currentFID, steps[i].current);
        EXPECT_EQ(model.state().currentFIDEdit, steps[i].edit);
        EXPECT_EQ(model.state().currentFIDLabel, "/3");
        EXPECT_EQ(events.draws, draws + 1);
    }
    // Without records no number is valid, so the typed 2 is removed and not clamped.
    processed.clear();
    model.setCurrentFIDEditText("2");
    model.currentFIDEditEnter();
    EXPECT_EQ(model.state().currentFIDEdit, "");
}

// Runs the handlers one after another on a set without records. None may show a message, open a
// dialog, list a step, create a record or ask for a redraw.
TEST_F(DataProcess, EveryHandlerDoesNothingWithoutData) {
    const std::string other = savedPair(dir, "other", 1, 16);
    // Several texts are wrong on purpose, such as "x" for a scalar. They would bring a message if
    // data were there, so the silence shows that the data are checked before the text.
    const std::vector<std::function<void()>> handlers = {
        [&] { model.FFTButtonClick(); },
        [&] { model.IFFTButtonClick(); },
        [&] { model.LTButtonClick("x"); },
        [&] { model.ILTButtonClick("x"); },
        [&] { model.stepPhaseZero(10); },
        [&] { model.stepPhaseFirst(-1); },
        [&] { model.phase1EditEnter(); },
        [&] { model.PivotApplyButtonClick(); },
        [&] { model.cutHeadApplyButtonClick("4"); },
        [&] { model.CutTailApplyButtonClick("4"); },
        [&] { model.ZeroFillApplyButtonClick(true); },
        [&] { model.DCOffsetApplyButtonClick("2"); },
        [&] { model.extrapolateApplyButtonClick(); },
        [&] { model.apodizationApplyButtonClick("x", TapodizationType::Gaussian); },
        [&] {
            // X1 is out of range here, which on a filled set gives the message "Invalid X1.".
            model.linearBaselineCorrectionApplyButtonClick({"-1", "1", "", "", "", ""});
        },
        [&] { model.AddFIDButtonClick("1"); },
        [&] { model.SubtractFIDButtonClick("1"); },
        [&] { model.JoinFIDButtonClick("1"); },
        [&] { model.MultiplyFIDButtonClick(); },
        [&] { model.DivideFIDButtonClick(); },
        [&] { model.multiplyScalarButtonClick("x"); },
        [&] { model.divideScalarButtonClick("2"); },
        [&] { model.transposeApplyButtonClick(); },
        [&] { model.averageApplyButtonClick(); },
        [&] { model.covarianceApplyButtonClick(false, false); },
        [&] { model.crossCorrelationApplyButtonClick(); },
        [&] { model.pcwApplyButtonClick(true, ""); },
        [&] { model.FlattenApplyButtonClick(); },
        [&] { model.nextFIDButtonClick(); },
        [&] { model.prevFIDButtonClick(); },
        [&] { model.getCurrentFIDButtonClick(); },
    };
    // Counts and an angle that are not zero, so that the handlers that read these edits are
    // stopped by the missing data and not by an empty or zero edit.
    model.setExtrapolateTexts("4", "2");
    model.setZeroFillEditText("8");
    model.setPhase1EditText("5");
    for (std::size_t i = 0; i < handlers.size(); ++i) {
        SCOPED_TRACE(i);
        // Queued anew in each pass. A handler that wrongly opened the dialog would get a usable
        // file and change the set, instead of passing as cancelled.
        dialogs.files = {other};
        handlers[i]();
        EXPECT_THAT(dialogs.messages, IsEmpty());
        EXPECT_THAT(dialogs.asked, IsEmpty());
        EXPECT_THAT(model.listLines(), IsEmpty());
        EXPECT_EQ(processed.length_2D(), 0u);
        // The counter is not reset between passes, so it covers the handlers so far and the
        // setters above as well.
        EXPECT_EQ(events.draws, 0);
    }
}

// Both operations compare or combine records, so with a single one they stop without a message and
// without a line in the list.
TEST_F(DataProcess, AverageAndPhaseCovarianceNeedTwoRecords) {
    fill(processed, 1, 8);
    model.averageApplyButtonClick();
    model.pcwApplyButtonClick(true, "0.0");
    EXPECT_THAT(model.listLines(), IsEmpty());

    fill(processed, 2, 8);
    // The second record is current before the averaging. Only one is left afterwards, so the index
    // has to go back to 0 or it would point past the end.
    processed.currentFID = 1;
    model.averageApplyButtonClick();
    EXPECT_EQ(processed.length_2D(), 1u);
    EXPECT_EQ(processed.currentFID, 0u);
    EXPECT_EQ(model.state().currentFIDLabel, "/1");
    EXPECT_EQ(model.listLines().size(), 1u);
}

// Wrong input to a handler gives one message and leaves no line, no dialog and no change of
// length. Compare the test of zero counts further down, which stop without a message.
TEST_F(DataProcess, EachCheckShowsItsMessageAndListsNothing) {
    struct Case {
        const char* what;
        std::function<void(DataProcessModel&)> act;
        std::string message;
    };
    // Packs the six texts of the baseline correction into an action. The texts are copied into the
    // inner function, since the parameter is gone by the time the action runs.
    const auto baseline = [](BaselineTexts t) {
        return [t](DataProcessModel& m) { m.linearBaselineCorrectionApplyButtonClick(t); };
    };
    // The limits belong to the 16 points filled below: a cut must leave at least one point, so 16
    // is already too many, and positions run from 0 to 15, which makes -1 and 16 invalid. In
    // expressions the position counts from 1; "1e" breaks off and is reported at 3, one past its
    // end.
    const Case cases[] = {
        {"LT", [](DataProcessModel& m) { m.LTButtonClick("1,5"); }, "\"a\" must be a number."},
        {"ILT", [](DataProcessModel& m) { m.ILTButtonClick(""); }, "\"a\" must be a number."},
        {"cut head", [](DataProcessModel& m) { m.cutHeadApplyButtonClick("16"); },
         "You are trying to cut more points than possible."},
        {"cut tail", [](DataProcessModel& m) { m.CutTailApplyButtonClick("40"); },
         "You are trying to cut more points than possible."},
        {"pasted count", [](DataProcessModel& m) { m.DCOffsetApplyButtonClick("1a"); },
         "'1a' is not a valid integer value"},
        {"apodization",
         [](DataProcessModel& m) { m.apodizationApplyButtonClick("12x4", TapodizationType::Sinc); },
         "Invalid expression at position: 3"},
        {"apodization short",
         [](DataProcessModel& m) { m.apodizationApplyButtonClick("1e", TapodizationType::Sinc); },
         "Invalid expression at position: 3"},
        {"X1", baseline({"-1", "5", "0", "0", "0", "0"}), "Invalid X1."},
        {"X1 text", baseline({"a", "5", "0", "0", "0", "0"}), "'a' is not a valid integer value"},
        {"X2", baseline({"0", "16", "0", "0", "0", "0"}), "Invalid X2."},
        {"Y1 real", baseline({"0", "15", "y", "0", "0", "0"}), "y: Invalid expression."},
        {"Y1 imag", baseline({"0", "15", "0", "1..", "0", "0"}), "1..: Invalid expression."},
        {"Y2 real", baseline({"0", "15", "0", "0", "", "0"}), ": Invalid expression."},
        {"Y2 imag", baseline({"0", "15", "0", "0", "0", "i"}), "i: Invalid expression."},
        {"add weight", [](DataProcessModel& m) { m.AddFIDButtonClick("x"); },
         "Invalid expression for the weighting factor"},
        {"subtract weight", [](DataProcessModel& m) { m.SubtractFIDButtonClick("1.0.0"); },
         "Invalid expression for the weighting factor"},
        {"join weight", [](DataProcessModel& m) { m.JoinFIDButtonClick("e"); },
         "Invalid expression for the weighting factor"},
        {"multiply", [](DataProcessModel& m) { m.multiplyScalarButtonClick("2x"); },
         "Multiply scalar: Invalid expression."},
        {"divide", [](DataProcessModel& m) { m.divideScalarButtonClick("x"); },
         "Multiply scalar: Invalid expression."},
        {"pcw increment", [](DataProcessModel& m) { m.pcwApplyButtonClick(false, "ten"); },
         "'ten' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(processed, 2, 16);
        // The fake dialogs collect across cases, so both records are emptied for each case to see
        // its own message alone.
        dialogs.messages.clear();
        dialogs.asked.clear();
        c.act(model);
        EXPECT_THAT(dialogs.messages, ElementsAre(c.message));
        // The weights are checked before the operator is asked for a file, so a wrong weight does
        // not cost a choice.
        EXPECT_THAT(dialogs.asked, IsEmpty());
        EXPECT_THAT(model.listLines(), IsEmpty());
        EXPECT_EQ(processed.FID[0].AL(), 16u);
    }
}

// A count of zero means there is nothing to do, which is not an error: no message and no line.
TEST_F(DataProcess, EmptyOrZeroCountsStopSilently) {
    fill(processed, 1, 16);
    model.cutHeadApplyButtonClick("");
    model.CutTailApplyButtonClick("0");
    model.setZeroFillEditText("");
    model.ZeroFillApplyButtonClick(true);
    model.DCOffsetApplyButtonClick("0");
    // The points to add are valid here; the second count of zero alone stops the extrapolation.
    model.setExtrapolateTexts("4", "0");
    model.extrapolateApplyButtonClick();
    model.apodizationApplyButtonClick("", TapodizationType::Gaussian);
    // For this window the value zero means no apodization, unlike the offset of the sine bells in
    // the next test.
    model.apodizationApplyButtonClick("0.0", TapodizationType::Gaussian);
    model.multiplyScalarButtonClick("");
    EXPECT_THAT(dialogs.messages, IsEmpty());
    EXPECT_THAT(model.listLines(), IsEmpty());
}

// The sine bells take the edit as their offset in degrees, where 0 is the pure sine bell.
TEST_F(DataProcess, ASineBellOfOffsetZeroIsAWindow) {
    fill(processed, 1, 16);
    model.apodizationApplyButtonClick("0", TapodizationType::SineBell);
    EXPECT_THAT(model.listLines(), ElementsAre("1: Sine bell apodization (offset 0 degree)"));
    // The window starts at the sine of 0, which is exactly zero, and ends at the sine of 180
    // degrees. That is about 1.2e-16 in double precision, times the value 16 about 2e-15, hence
    // the tolerance for the last point.
    EXPECT_EQ(processed.FID[0].real.sig[0], 0);
    EXPECT_NEAR(processed.FID[0].real.sig[15], 0, 1e-14);
    // An offset of 200 lies outside the half period from 0 up to, but not including, 180 degrees,
    // so it is refused with a message that repeats the value.
    model.apodizationApplyButtonClick("200", TapodizationType::SquaredSineBell);
    EXPECT_THAT(dialogs.messages,
                ElementsAre("Apodization: the sine bell's offset must be at least 0 and below "
                            "180 degrees, not 200"));
}

// 8 points are added to 16, so the records have 24 and the plot ends at index 23. Both edits go
// back to 0, so the same counts are not applied again by a second click.
TEST_F(DataProcess, ExtrapolationResetsItsEditsAndFitsTheRange) {
    fill(processed, 1, 16);
    model.setExtrapolateTexts("8", "4");
    model.extrapolateApplyButtonClick();
    EXPECT_EQ(processed.FID[0].AL(), 24u);
    EXPECT_EQ(model.state().extrapolateAddEdit, "0");
    EXPECT_EQ(model.state().extrapolateAverageEdit, "0");
    EXPECT_EQ(plots.controls(Plot::processing).fin.position, 23);
}

// The edit and the step buttons feed the same element: -12.5 from the edit and 2.5 from the button
// merge into -10. The edit is reset because its angle is a step to add, not the total.
TEST_F(DataProcess, ThePhaseEditStepsTheFirstOrderPhaseAndResets) {
    fill(processed, 1, 16);
    model.setPhase1EditText("-12.5");
    model.phase1EditEnter();
    model.stepPhaseFirst(2.5);
    ASSERT_EQ(model.operations().operations().Count(), 1u);
    EXPECT_DOUBLE_EQ(
        dynamic_cast<const TFIDPhase1&>(*model.operations().operations().Items[0]).angle(), -10);
    EXPECT_EQ(model.state().phase1Edit, "0");
}

// Three records of 8 points become 8 records of 3, so the plot's last index is 2. The old record
// index 2 would still exist, but it would name something else, so the first record is shown.
TEST_F(DataProcess, TransposeShowsTheFirstRecordOverTheWholeRange) {
    fill(processed, 3, 8);
    processed.currentFID = 2;
    model.transposeApplyButtonClick();
    EXPECT_EQ(processed.length_2D(), 8u);
    EXPECT_EQ(processed.al(), 3u);
    EXPECT_EQ(processed.currentFID, 0u);
    EXPECT_EQ(model.state().currentFIDEdit, "1");
    EXPECT_EQ(model.state().currentFIDLabel, "/8");
    EXPECT_EQ(plots.controls(Plot::processing).fin.maximum, 2);
    EXPECT_EQ(plots.controls(Plot::processing).ini.position, 0);
}

TEST_F(DataProcess, GetCurrentFIDTakesTheAcquiredSetAndKeepsTheView) {
    // Nothing is acquired yet, so the click does nothing and no label claims that acquired data
    // are shown.
    model.getCurrentFIDButtonClick();
    EXPECT_EQ(model.state().fileNameLabel, "");

    fill(acquired, 2, 64);
    acquired.setSf1(300.5f);
    // Of the acquired set's length: data of another length are shown over their full range.
    fill(processed, 1, 64);
    plots.ProcIniTrackBarChange(10);
    plots.ProcFinTrackBarChange(50);
    processed.plotScale = 2;
    // Puts a step on the list, so that the check at the end sees the list being emptied and not
    // one that was empty from the start.
    model.FFTButtonClick();
    model.getCurrentFIDButtonClick();
    EXPECT_EQ(model.state().fileNameLabel, "This is the latest acquired data.");
    // The acquired set reaches the page by way of a file in the cache folder, which is why the
    // fixture gives the model a folder it can write to.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "cache" / "temporaryFID.sm2d"));
    ASSERT_EQ(processed.length_2D(), 2u);
    EXPECT_EQ(processed.al(), 64u);
    EXPECT_FLOAT_EQ(processed.dw(), 10);
    EXPECT_FLOAT_EQ(processed.sf1(), 300.5f);
    // Point 3 of record 1 is 3 + 1 + 10 = 14: the values are those acquired, without the FFT made
    // before.
    EXPECT_DOUBLE_EQ(processed.FID[1].real.sig[3], 14);
    EXPECT_EQ(processed.Fxini, 10u);
    EXPECT_EQ(processed.Fxfin, 50u);
    EXPECT_FLOAT_EQ(processed.plotScale, 2);
    EXPECT_THAT(model.listLines(), IsEmpty()); // replay off
}

// The data file of the passage keeps no delays; the arrayed ones come across beside it.
TEST_F(DataProcess, GetCurrentFIDKeepsTheArrayedDelays) {
    // Two records and two delays, one for each; both the name of the variable and the values have
    // to arrive.
    fill(acquired, 2, 64);
    acquired.arrayedDelayName = "VD";
    acquired.arrayedDelaysSeconds = {0.01, 0.5};
    model.getCurrentFIDButtonClick();
    ASSERT_EQ(processed.length_2D(), 2u);
    EXPECT_EQ(processed.arrayedDelayName, "VD");
    EXPECT_THAT(processed.arrayedDelaysSeconds, ElementsAre(0.01, 0.5));
}

// An import treats the list as every loader does: replayed with "Apply process" (the FFT
// makes the Bruker FID a spectrum), else emptied.
TEST_F(DataProcess, ImportedBrukerDataFollowsApplyProcess) {
    SKIP_WITHOUT_REAL_DATA("bruker-aspirin-1d", "bruker-ir-pseudo2d");
    const std::string realdata = test::realDataDir().string();
    struct Case {
        const char* folder;
        std::uint32_t al;
        std::uint32_t records;
    };
    const Case cases[] = {{"bruker-aspirin-1d", 8192, 1}, {"bruker-ir-pseudo2d", 4096, 10}};
    // A small set only serves to get the FFT onto the list. The imports below replace the data and
    // keep the step.
    fill(processed, 1, 16);
    model.FFTButtonClick();
    model.setAutoProcess(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = realdata + "/" + c.folder;
        // The operator picks the parameter file, but the label shows the folder that holds it.
        dialogs.files.push_back(folder + "/acqus");
        model.importAvanceButtonClick();
        // The import runs on a worker and its result arrives through the dispatcher, so nothing
        // about the new data may be checked before this returns.
        ASSERT_TRUE(page.finish());
        EXPECT_THAT(dialogs.messages, IsEmpty());
        EXPECT_EQ(processed.al(), c.al);
        ASSERT_EQ(processed.length_2D(), c.records);
        EXPECT_EQ(processed.FID[0].AL(), c.al);
        EXPECT_EQ(model.state().fileNameLabel, folder);
        EXPECT_EQ(model.state().currentFIDLabel, "/" + std::to_string(c.records));
        EXPECT_EQ(plots.controls(Plot::processing).fin.maximum, static_cast<int>(c.al - 1));
    }
    EXPECT_EQ(dialogs.asked, std::vector<DataFileChooser>(2, DataFileChooser::bruker));
    // Still one line after two imports: a replay applies the listed steps without adding them
    // again.
    EXPECT_EQ(model.listLines().size(), 1u);
    EXPECT_EQ(processed.FID[0].domain, TDomain::dmFrequency);
    EXPECT_EQ(model.state().listNote, process_list_text::replayed);

    // The same import with the replay off: the data stay a signal in time, which shows that the
    // spectrum above came from the list and not from the loader.
    model.setAutoProcess(false);
    dialogs.files.push_back(realdata + "/bruker-aspirin-1d/acqus");
    model.importAvanceButtonClick();
    ASSERT_TRUE(page.finish());
    EXPECT_THAT(model.listLines(), IsEmpty());
    EXPECT_EQ(processed.FID[0].domain, TDomain::dmTime);
    EXPECT_EQ(model.state().listNote, process_list_text::emptied);
}

TEST_F(DataProcess, ImportedVarianDataLoads) {
    SKIP_WITHOUT_REAL_DATA("varian-satrec-arrayed");
    dialogs.files.push_back(test::realDataSet("varian-satrec-arrayed").string() + "/procpar");
    // This handler takes the parameter file from its dialog and then loads on the worker, like the
    // other import.
    model.Button3Click();
    ASSERT_TRUE(page.finish());
    EXPECT_THAT(dialogs.messages, IsEmpty());
    EXPECT_EQ(processed.al(), 1923u);
    EXPECT_EQ(processed.length_2D(), 12u);
}

// A failed read also ends the busy state, otherwise readFile would wait until its limit. The
// operator gets one message that names the file.
TEST_F(DataProcess, AFailedReadIsShown) {
    page.readFile((dir.path() / "missing.sm2p").string());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_THAT(dialogs.messages[0], ::testing::HasSubstr("missing.sm2p"));
}

// A parameter file without the number of points or the dwell time is refused naming the key,
// and the set on the page stays as it was (its AL still that of its records).
TEST_F(DataProcess, LoadersRefuseAParameterFileWithoutPointsOrDwellTime) {
    // The files to write, the one the dialog gives, the loader and its message. The loader is a
    // plain function pointer, which the lambdas fit because they capture nothing.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* chosen;
        void (*click)(DataProcessModel&);
        const char* message; // after the folder
    };
    // Each parameter file lacks one key and has its data file beside it, so the missing key is the
    // only thing to report. The message also says what the key stands for.
    const Case cases[] = {
        {"own set without dw",
         {{"set.sm2p", "point=8\r\nsf1=400\r\n"}, {"set.sm2d", std::string(64, '\0')}},
         "set.sm2p",
         [](DataProcessModel& m) { m.readFIDButtonClick(); },
         "/set.sm2p\": it gives no dw, the dwell time."},
        {"Bruker without SW_h",
         {{"b/acqus", "##$TD= 16\n##$BF1= 400\n"}, {"b/fid", std::string(1024, '\0')}},
         "b/acqus",
         [](DataProcessModel& m) { m.importAvanceButtonClick(); },
         "/b/acqus\": it gives no SW_h, the spectral width the dwell time comes from."},
        {"Varian without np",
         {{"v/procpar", "sw 1 1 1e9 0 0 2 1 11 1 64\n1 4000 \n0 \n"},
          {"v/fid", std::string(32, '\0')}},
         "v/procpar",
         [](DataProcessModel& m) { m.Button3Click(); },
         "/v/procpar\": it gives no np, the number of points."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A valid set of 16 points is on the page before each load, so a loader that changed it
        // before finding the gap would be noticed.
        fill(processed, 1, 16);
        dialogs.messages.clear();
        for (const auto& [name, bytes] : c.files)
            dir.write(name, bytes);
        dialogs.files.push_back((dir.path() / c.chosen).string());
        c.click(model);
        ASSERT_TRUE(page.finish());
        EXPECT_THAT(dialogs.messages,
                    ElementsAre("Cannot read \"" + dir.path().string() + c.message));
        // The first case's file says 8 points. A length of 8 here would mean that the header was
        // taken over although the load was refused.
        EXPECT_EQ(processed.al(), 16u);
        ASSERT_EQ(processed.length_2D(), 1u);
        EXPECT_EQ(processed.FID[0].AL(), 16u);
    }
}

// With manual rotation on, the increment has no use and its edit is disabled; the second click
// enables it again. Clicking a line of the list copies its full text to the hint.
TEST_F(DataProcess, TheManualRotationBoxDisablesTheIncrementAndTheListShowsItsLine) {
    model.pcwManualRotationCheckBoxClick(true);
    EXPECT_FALSE(model.state().pcwIncrementEnabled);
    model.pcwManualRotationCheckBoxClick(false);
    EXPECT_TRUE(model.state().pcwIncrementEnabled);

    fill(processed, 1, 16);
    model.FFTButtonClick();
    model.ProcessListBoxClick(0);
    EXPECT_EQ(model.state().listHint, "1: Fast Fourier transformation (FFT)");
}

// The filters decide on single characters only, so "-" or "." may pass here in a place where the
// number is invalid; the handlers check the whole text.
TEST(DataProcessKeys, EachEditLetsItsCharactersThrough) {
    struct Case {
        KeyFilter filter;
        std::u32string accepted;
        std::u32string rejected;
    };
    // Backspace passes every filter, Enter only those for the phase and withEnter. The minus sign
    // is for weight and phase, the exponent for the weight alone. Some digit sets hold just 0 and
    // 9, the two ends of the range.
    const Case cases[] = {
        {KeyFilter::count, U"\b0123456789", U"\r-.eEa+ ,\u00e9\u0660"},
        {KeyFilter::width, U"\b.09", U"\r-eE,a"},
        {KeyFilter::weight, U"\b-.eE09", U"\r+,a"},
        {KeyFilter::phase, U"\b\r-.09", U"eE+,"},
        {KeyFilter::withEnter, U"\b\r09", U"-.e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.filter));
        for (char32_t k : c.accepted)
            EXPECT_TRUE(acceptsKey(c.filter, k)) << static_cast<unsigned>(k);
        for (char32_t k : c.rejected)
            EXPECT_FALSE(acceptsKey(c.filter, k)) << static_cast<unsigned>(k);
        EXPECT_FALSE(acceptsKey(c.filter, U'\u0661')); // Arabic-Indic digit one: above 255
    }
}

// The position counts from 1 and names the first character that does not fit: in "1.5.2" the
// second point, at 4. A text that breaks off is reported one past its end, so "-" gives 2. A valid
// number gives no message.
TEST(DataProcessNumbers, InvalidExpressionsNameTheirFirstWrongCharacter) {
    struct Case {
        const char* text;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"2.5", std::nullopt},
        {"-1e-3", std::nullopt},
        {"a", "Invalid expression at position: 1"},
        {"1.5.2", "Invalid expression at position: 4"},
        {"3 ", "Invalid expression at position: 2"},
        {"-", "Invalid expression at position: 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(invalidExpression(c.text), c.message) << c.text;
}

// An absolute folder from the environment is used as it stands. If it is unset or relative, the
// cache falls back to .cache in the home folder. The program's own subfolder is appended in both
// cases.
TEST(DataProcessCache, TheCacheFolderFollowsTheXdgRule) {
    EXPECT_EQ(defaultCacheFolder(std::string("/x/cache"), "/home/u"), "/x/cache/zorvanek-nmr");
    EXPECT_EQ(defaultCacheFolder(std::nullopt, "/home/u"), "/home/u/.cache/zorvanek-nmr");
    EXPECT_EQ(defaultCacheFolder(std::string(""), "/home/u"), "/home/u/.cache/zorvanek-nmr");
    EXPECT_EQ(defaultCacheFolder(std::string("rel"), "/home/u"), "/home/u/.cache/zorvanek-nmr");
}

} // namespace
