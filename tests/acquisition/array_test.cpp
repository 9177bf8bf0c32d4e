// Array experiments: the odometer counter, the Array tab's controls and every message of its
// Apply buttons, the list lines, and inversion-recovery arrays run on the simulated
// spectrometer in virtual time, with the delay's lines the pulser holds at every point and the
// first value back after the last point and after Stop.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/array_counter.h"
#include "acquisition/array_panel.h"
#include "acquisition/run_controller.h"
#include "run_rig.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using acquisition::ArrayPanel;
using acquisition::RunController;
using acquisition::TArrayCounter;
using acquisition::TArrayCounterElement;

using Texts = std::vector<std::string>;
using Positions = std::vector<int>;

// Collects one entry per dimension in the order the dimensions were added, so a whole counter
// state can be compared with a single list.
Positions positions(const TArrayCounter& c) {
    Positions p;
    for (const auto& e : c.arrayCounterElement)
        p.push_back(e->currentPosition);
    return p;
}

// Each case builds a counter from its lengths, toggles it through one full round and checks
// positions and finished after every toggle. A last toggle and reset then show that a round can be
// begun again from the start.
TEST(ArrayCounter, ToggleAdvancesLikeAnOdometerWithTheFirstDimensionFastest) {
    struct Case {
        const char* label;
        std::vector<int> lengths;
        std::vector<Positions> after; // positions after each toggle
        int finishedAt;               // the toggle (from 1) after which finished is set
    };
    // For 2 x 3 the first position runs 0, 1 and wraps to 0, and each wrap moves the second one
    // on: 00, 10, 01, 11, 02, 12. The sixth toggle wraps both, so the positions are all zero again
    // and finished is set. A dimension of 1 wraps on every toggle, so it never leaves 0 and passes
    // the step straight on.
    const Case cases[] = {
        {"one dimension of 3", {3}, {{1}, {2}, {0}}, 3},
        {"2 x 3", {2, 3}, {{1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 0}}, 6},
        {"a dimension of 1 always carries", {1, 2}, {{0, 1}, {0, 0}}, 2},
        {"2 x 1 x 2", {2, 1, 2}, {{1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 0}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TArrayCounter counter;
        // The length goes to back(), the element just added; a fresh element has length 0, as the
        // next test shows, so it has to be set before the first toggle.
        for (const int n : c.lengths) {
            counter.addDimension();
            counter.arrayCounterElement.back()->setArrayLength(n);
        }
        EXPECT_EQ(counter.dimension(), static_cast<int>(c.lengths.size()));
        for (std::size_t t = 0; t < c.after.size(); ++t) {
            counter.toggle();
            EXPECT_EQ(positions(counter), c.after[t]) << "toggle " << t + 1;
            // finished must stay false up to the last toggle of the round, so this catches a flag
            // that comes too early as well as one that is missing.
            EXPECT_EQ(counter.finished, static_cast<int>(t + 1) >= c.finishedAt)
                << "toggle " << t + 1;
        }
        // After the full round the positions are already zero. One more toggle moves them away,
        // for example to {1} for the single dimension of 3, so that reset() has something to bring
        // back.
        counter.toggle();
        counter.reset();
        EXPECT_EQ(positions(counter), Positions(c.lengths.size(), 0));
        EXPECT_FALSE(counter.finished);
    }
}

TEST(ArrayCounter, ElementsAndDimensionsKeepTheirOrder) {
    TArrayCounterElement e;
    EXPECT_EQ(e.arrayLength(), 0);
    EXPECT_EQ(e.NOfArrayedVariables(), 0);
    EXPECT_EQ(e.currentPosition, 0);
    // The second 4 must be ignored and the first must keep its place, which gives 4, 7, 2, 9 in
    // the order of first arrival.
    for (const int v : {4, 7, 4, 2, 9})
        e.addArrayedVariable(v);
    EXPECT_EQ(e.arrayedVariableIndex, (std::vector<int>{4, 7, 2, 9})) << "4 only once";
    EXPECT_EQ(e.NOfArrayedVariables(), 4);
    // getIndex() looks a variable up by its number and returns its place in the list: variable 2
    // stands at place 2, after 4 and 7. A number that is not in the list gives -1.
    EXPECT_EQ(e.getIndex(2), 2);
    EXPECT_EQ(e.getIndex(5), -1);
    e.deleteArrayedVariable(7);
    e.deleteArrayedVariable(5); // not there: nothing
    EXPECT_EQ(e.arrayedVariableIndex, (std::vector<int>{4, 2, 9}));
    EXPECT_EQ(e.NOfArrayedVariables(), 3);
    // Called without an argument it empties the whole list, unlike the calls above that take out
    // one variable.
    e.deleteArrayedVariable();
    EXPECT_TRUE(e.arrayedVariableIndex.empty());
    EXPECT_EQ(e.NOfArrayedVariables(), 0);

    TArrayCounter c;
    EXPECT_EQ(c.dimension(), 0);
    for (const int n : {2, 3, 4}) {
        c.addDimension();
        c.arrayCounterElement.back()->setArrayLength(n);
    }
    // Deleting the middle dimension closes the gap, so the lengths 2, 3, 4 become 2, 4 in the same
    // order. Index 5 lies beyond the end and must change nothing.
    c.deleteDimension(1);
    c.deleteDimension(5);
    ASSERT_EQ(c.dimension(), 2);
    EXPECT_EQ(c.arrayCounterElement[0]->arrayLength(), 2);
    EXPECT_EQ(c.arrayCounterElement[1]->arrayLength(), 4);
}

// The run's array part goes to the panel, as the window's hooks pass it on; each step can be
// watched right after it started the next point, and each return to the first values once they
// went out (both are steps of the link's queue).
struct Hooks final : acquisition::RunHooks {
    // Neither pointer is owned. start() sets both after build(), because the run is given these
    // hooks before the panel that serves them exists.
    ArrayPanel* panel = nullptr;
    link::PulserLink* pulser = nullptr;
    // Both callbacks are empty unless a test sets them, which is why they are tested before use.
    // They must be set before the step they are to watch.
    std::function<void()> afterStep;
    std::function<void()> afterReset;
    std::vector<std::string> arrayedVariableNames() const override {
        return panel->arrayedVariableNames();
    }
    int arrayLength() const override { return panel->arrayLength(); }
    // The panel takes its step first and the callback is queued behind it, so the callback finds
    // the new value already sent. The other way round it would still see the previous point's
    // lines.
    void arrayStep() override {
        panel->arrayStep();
        if (afterStep)
            pulser->afterSent(afterStep);
    }
    void resetArrayToFirst() override {
        panel->resetArrayToFirst();
        if (afterReset)
            pulser->afterSent(afterReset);
    }
};

// Keeps the messages in order instead of showing them, so a test can check the exact text and also
// that no further message came with it.
struct ArrayHooks final : acquisition::ArrayPanelHooks {
    void showError(const std::string& t) override { errors.push_back(t); }
    Texts errors;
};

// One variable of every kind the array tab offers.
const std::string everyKind =
    lines({"uses = gates.ini;", "TIME T1 = 10u;", "LOOP N = 5;", "AMP A = 80;", "PHASE P = 90;",
           "INT K = 3;", "FREQ F = 10;", "AUX AL = 512;", "AUX DW = 10u;", "start", "init",
           "pulse(T1; TX, AMP(A), PH(P), INTG(K), IV(K))", "loop(1; N)", "delay(T1)", "endlp(1)",
           "pulse(T1; DDS(1; F), TX2)", "pulse(5u; RX, DDS(F))", "delay(ACQTIME)", "relax"});

std::string inversionRecovery() {
    return std::string(ZNMR_SOURCE_DIR) + "/examples/inversion-recovery.ppg";
}

class ArrayTest : public RunRig {
protected:
    // The panel and the run hold plain pointers to the program, so they are released before ppg is
    // replaced. Calling this a second time within a test gives a fresh rig with nothing arrayed.
    void rigText(const std::string& text) {
        release();
        ppg = compile(text);
        start();
    }
    // Same order as rigText(), but the program is read from disk. loadFromFile() reports success
    // with 0, and compile() is a separate step whose result start() checks.
    void rigFile(const std::string& file) {
        release();
        ppg = std::make_unique<TnmrPPG>(3, file);
        ASSERT_EQ(ppg->loadFromFile(file), 0);
        ppg->compile();
        start();
    }
    // The order matters: build() makes the parts the panel's constructor refers to, then the panel
    // gets its program, its run and its listener, and the link is opened last, when all of them
    // are connected. The release() here is harmless after the caller's own, since the panel
    // pointer is then already null.
    void start() {
        ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
        release();
        build(hooks);
        array = std::make_unique<ArrayPanel>(*variables, *pulser, *clock, wall, arrayHooks);
        hooks.panel = array.get();
        hooks.pulser = pulser.get();
        array->setProgram(ppg.get());
        array->setRunController(run.get());
        array->setInfoListener([this](const std::string& l) { heard.push_back(l); });
        openLink();
    }
    // The array panel goes before the run and the links it holds.
    void release() override {
        array.reset();
        RunRig::release();
    }
    int index(const std::string& name) const { return ppg->Variables.index(name); }
    // The reference points into the current program, so it must not be used after rigText() or
    // rigFile() has replaced it; the tests ask for the variable again instead.
    const TVariable& var(const std::string& name) const { return ppg->Variables[index(name)]; }
    // Checks the box and chooses the variable in the combo.
    void choose(const std::string& name) {
        // The box is clicked only while it is unchecked, so adding a second variable to an array
        // does not click it again.
        if (!array->enableArrayChecked())
            array->enableArrayCheckBoxClick(true);
        // The position has to be looked up each time, because a variable leaves the list once it
        // is arrayed and those after it move up. Choosing one that is already arrayed therefore
        // fails here.
        const auto& items = array->comboItems();
        const auto it = std::find(items.begin(), items.end(), name);
        ASSERT_NE(it, items.end()) << name;
        array->variableComboBoxSelect(static_cast<int>(it - items.begin()));
    }
    // Chooses the variable and applies a linear array; a blank unit text is no unit chosen.
    void applyLinear(const std::string& name, const std::string& initial,
                     std::optional<TUnitOfTime> initialUnit, const std::string& increment,
                     std::optional<TUnitOfTime> incrementUnit, const std::string& length) {
        choose(name);
        // The fields are filled after choose(), because choosing a variable writes its own value,
        // unit and a length of 1 into them and would overwrite anything typed before.
        array->linearArrayRadioButtonClick();
        array->setInitialText(initial);
        array->setInitialUnit(initialUnit);
        array->setIncrementText(increment);
        array->setIncrementUnit(incrementUnit);
        array->setLengthText(length);
        array->arrayApplyButtonClick();
    }
    void applyListed(const std::string& name, const std::string& text) {
        choose(name);
        array->randomArrayRadioButtonClick();
        array->setRandomArrayText(text);
        array->randomArrayApplyButtonClick();
    }
    std::vector<std::string> arrayedNames() const { return array->arrayedVariableNames(); }
    // The lines of channel 1 that carry the variable, as the simulated pulser holds them and as
    // the patched listing has them.
    Texts heldLines(const std::string& name) const {
        // Channels count from 0 in the variable's tables but from 1 in the simulator, so index 0
        // and listing(1) mean the same channel. A variable may stand in several lines, so all its
        // Count(0) places are gathered. at() throws if the pulser holds fewer lines than the
        // program expects.
        Texts held;
        const TVariable& v = var(name);
        const auto listing = sim->listing(1);
        for (int m = 0; m < v.Count(0); ++m)
            held.push_back(listing.at(static_cast<std::size_t>(v.whereIs(0, m))));
        return held;
    }
    // Uses the same line numbers as heldLines(), so the two results can be compared entry by entry
    // to see whether the pulser and the patched program agree.
    Texts compiledLines(const std::string& name) const {
        Texts lines;
        const TVariable& v = var(name);
        for (int m = 0; m < v.Count(0); ++m)
            lines.push_back(ppg->compiledPPG[0].at(static_cast<std::size_t>(v.whereIs(0, m))));
        return lines;
    }

    Hooks hooks;
    ArrayHooks arrayHooks;
    std::unique_ptr<ArrayPanel> array;
};

// Follows one session through the tab: check the box, choose variables of two kinds, switch
// between the linear and the listed form, apply two arrays, then uncheck. The last part checks
// that both the panel and the variables are back in their state without an array.
TEST_F(ArrayTest, TheBoxFillsTheComboAndUncheckingUndoesEverything) {
    rigText(everyKind);
    array->enableArrayCheckBoxClick(true);
    EXPECT_TRUE(array->enableArrayChecked());
    EXPECT_TRUE(run->arrayMode());
    EXPECT_EQ(array->comboText(), "Select from below");
    Texts expected;
    // The expected list keeps the program's own order and leaves out ACQTIME, NA and the two AUX
    // variables, which cannot be arrayed.
    for (const TVariable& v : ppg->Variables.Variable)
        if (v.Name != "ACQTIME" && v.Name != "NA" && v.Name != "AL" && v.Name != "DW")
            expected.push_back(v.Name);
    EXPECT_EQ(array->comboItems(), expected);
    // The list above is derived from the program, so a variable missing there would be missing on
    // both sides. These names make sure each kind is really offered; PD is not declared in the
    // text but belongs to the program's variables all the same.
    for (const char* name : {"T1", "N", "A", "P", "K", "F", "PD"})
        EXPECT_NE(std::find(expected.begin(), expected.end(), name), expected.end()) << name;

    choose("T1");
    EXPECT_TRUE(array->linearApplyEnabled());
    EXPECT_EQ(array->groupCaption(), "T1");
    EXPECT_TRUE(array->groupVisible());
    EXPECT_TRUE(array->radioButtonsVisible());
    EXPECT_FALSE(array->randomPanelVisible());
    // The declared 10u is split into the text 10 and its unit. The increment and its unit stay
    // blank, so Apply cannot go through until the user fills them in.
    EXPECT_EQ(array->initialText(), "10");
    EXPECT_EQ(array->initialUnit(), TUnitOfTime::microSeconds);
    EXPECT_EQ(array->incrementText(), "");
    EXPECT_EQ(array->incrementUnit(), std::nullopt);
    EXPECT_EQ(array->lengthText(), "1");
    EXPECT_TRUE(array->unitBoxesVisible());
    array->randomArrayRadioButtonClick();
    EXPECT_TRUE(array->randomPanelVisible());
    choose("A");
    EXPECT_TRUE(array->randomPanelVisible()) << "Random array stays checked";
    // An amplitude has no unit of time, so the unit boxes disappear when the choice moves from T1
    // to A.
    EXPECT_FALSE(array->unitBoxesVisible());
    EXPECT_EQ(array->initialText(), "80");
    array->linearArrayRadioButtonClick();
    EXPECT_FALSE(array->randomPanelVisible());

    // Two arrays of equal length, 10, 20, 30 and 10, 15, 20, so that unchecking has more than one
    // variable to undo.
    applyLinear("T1", "10", TUnitOfTime::microSeconds, "10", TUnitOfTime::microSeconds, "3");
    applyLinear("A", "10", std::nullopt, "5", std::nullopt, "3");
    ASSERT_EQ(arrayedNames(), (Texts{"T1", "A"}));
    array->enableArrayCheckBoxClick(false);
    EXPECT_FALSE(array->enableArrayChecked());
    EXPECT_FALSE(run->arrayMode());
    // The array index counts from 1, and 1 is also its value when no array is running.
    EXPECT_EQ(run->arrayIndex(), 1);
    EXPECT_TRUE(array->arrayVariableList().empty());
    EXPECT_TRUE(array->comboItems().empty());
    EXPECT_EQ(array->comboText(), "no array");
    EXPECT_FALSE(array->linearApplyEnabled());
    EXPECT_FALSE(array->groupVisible());
    EXPECT_FALSE(array->radioButtonsVisible());
    EXPECT_EQ(array->NOfArray(), 0);
    EXPECT_TRUE(arrayedNames().empty());
    EXPECT_EQ(var("T1").kindOfArray, TKindOfArray::Fixed);
    EXPECT_EQ(var("A").kindOfArray, TKindOfArray::Fixed);
    EXPECT_TRUE(arrayHooks.errors.empty());
}

// The program is taken away after the rig is built, so the click finds nothing to list. The box
// must not stay checked and the run must not be left in array mode.
TEST_F(ArrayTest, WithoutACompiledProgramTheBoxUnchecksItself) {
    rigText(everyKind);
    array->setProgram(nullptr);
    array->enableArrayCheckBoxClick(true);
    EXPECT_FALSE(array->enableArrayChecked());
    EXPECT_FALSE(run->arrayMode());
    EXPECT_TRUE(array->comboItems().empty());
}

// Every refusal of the linear Apply: the message, the edit it clears, and nothing arrayed.
TEST_F(ArrayTest, LinearApplyRefusesWithItsMessages) {
    rigText(everyKind);
    constexpr auto u = TUnitOfTime::microSeconds;
    constexpr auto none = std::nullopt;
    enum Edit { noEdit, initialEdit, incrementEdit, lengthEdit };
    struct Case {
        const char* variable;
        const char* initial;
        std::optional<TUnitOfTime> initialUnit;
        const char* increment;
        std::optional<TUnitOfTime> incrementUnit;
        const char* length;
        const char* message;
        Edit cleared;
    };
    // The last rows pass all the text checks and fail on a computed value. A runs 70, 80, 90, 100,
    // 110 and is refused at its fifth point; N runs 3, 2, 1, 0 and is refused at its fourth. Times
    // are reported in microseconds, so 10 ns appears as 0.01. The message adds th to any number,
    // and the text is compared as it stands.
    const Case cases[] = {
        {"T1", "", u, "1", u, "3", "Initial value empty.", noEdit},
        {"T1", "  ", u, "1", u, "3", "Initial value empty.", noEdit},
        {"T1", "1x", u, "1", u, "3", "Invalid expression for initial value.", initialEdit},
        {"T1", "1", u, "", u, "3", "Increment empty.", noEdit},
        {"T1", "1", u, "ten", u, "3", "Invalid expression for increment.", incrementEdit},
        {"T1", "1", u, "1", u, "", "Array Length empty.", noEdit},
        {"T1", "1", u, "1", u, "three", "Invalid expression for array length.", lengthEdit},
        {"T1", "1", u, "1", u, "2.5", "Array length must be an integer.", lengthEdit},
        {"T1", "1", u, "1", u, "0", "Array length must be a positive integer.", lengthEdit},
        {"T1", "1", u, "1", u, "-3", "Array length must be a positive integer.", lengthEdit},
        {"T1", "1", none, "1", u, "3",
         "Unit of time (n, u, m, or s) has not been selected for the initial value.", noEdit},
        {"T1", "1", u, "1", none, "3",
         "Unit of time (n, u, m, or s) has not been selected for the increment.", noEdit},
        // The smallest delay is 25 ns.
        {"T1", "10", TUnitOfTime::nanoSeconds, "10", TUnitOfTime::nanoSeconds, "3",
         "Out of range at 1th array: 0.01.", noEdit},
        {"A", "70", none, "10", none, "5", "Out of range at 5th array: 110.", noEdit},
        {"N", "3", none, "-1", none, "4", "Out of range at 4th array: 0.", noEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " " + c.initial + " " + c.increment + " " +
                     c.length);
        // Cleared for each case, so comparing with a list of one proves that a refused Apply gives
        // exactly one message.
        arrayHooks.errors.clear();
        applyLinear(c.variable, c.initial, c.initialUnit, c.increment, c.incrementUnit, c.length);
        EXPECT_EQ(arrayHooks.errors, Texts{c.message});
        EXPECT_EQ(array->shownPage(), acquisition::ArrayInfoPage::variables);
        // A field may be empty for two reasons: Apply cleared it, or it was entered empty. The
        // text of two blanks counts as empty for the message but is left in the field, so here it
        // must not read as empty.
        EXPECT_EQ(array->initialText().empty(), c.cleared == initialEdit || !*c.initial);
        EXPECT_EQ(array->incrementText().empty(), c.cleared == incrementEdit || !*c.increment);
        EXPECT_EQ(array->lengthText().empty(), c.cleared == lengthEdit || !*c.length);
        EXPECT_FALSE(array->arrayApplied());
        EXPECT_EQ(array->NOfArray(), 0);
        EXPECT_EQ(var(c.variable).kindOfArray, TKindOfArray::Fixed);
        EXPECT_TRUE(array->arrayVariableList().empty());
        EXPECT_TRUE(array->groupVisible()) << "the group stays for a correction";
    }
    // An undone range check leaves the variable as if never arrayed.
    EXPECT_EQ(var("A").arrayLength(), 1);
    EXPECT_EQ(var("A").Value, 80);
}

TEST(LinearArrayLine, NamesTheSeriesInItsUnits) {
    struct Case {
        double initial;
        TUnitOfTime initialUnit;
        double increment;
        TUnitOfTime incrementUnit;
        int length;
        const char* expected;
    };
    const Case cases[] = {
        {10, TUnitOfTime::milliSeconds, 30, TUnitOfTime::milliSeconds, 11,
         "VD: 10m + (n−1)·30m, n = 1..11"},
        {1, TUnitOfTime::Seconds, 250, TUnitOfTime::microSeconds, 2,
         "VD: 1s + (n−1)·250u, n = 1..2"},
        {0.5, TUnitOfTime::milliSeconds, -0.1, TUnitOfTime::milliSeconds, 5,
         "VD: 0.5m − (n−1)·0.1m, n = 1..5"},
        {-90, TUnitOfTime::noUnit, 0, TUnitOfTime::noUnit, 1, "VD: -90 + (n−1)·0, n = 1..1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(acquisition::linearArrayLine("VD", c.initial, c.initialUnit, c.increment,
                                               c.incrementUnit, c.length),
                  c.expected);
    }
}

TEST_F(ArrayTest, LinearArraysListTheirSeriesInTheUnitsGiven) {
    rigText(everyKind);
    // The length of the text written so far. The first array value equals the declared 10u, so
    // growth of this text is the sign that Apply sent it at all.
    const auto p = sim->writtenText(sim::SimulatedPort::pulser).size();
    applyLinear("T1", "10", TUnitOfTime::microSeconds, "10", TUnitOfTime::microSeconds, "3");
    EXPECT_TRUE(arrayHooks.errors.empty()) << arrayHooks.errors.front();
    EXPECT_EQ(array->arrayVariableList(), (Texts{"T1: 10u + (n−1)·10u, n = 1..3"}));
    const TVariable& t1 = var("T1");
    EXPECT_EQ(t1.kindOfArray, TKindOfArray::Linear);
    EXPECT_EQ(t1.arrayLength(), 3);
    // The values are kept in microseconds, whatever units were typed: 10, 10 + 10, 10 + 20.
    EXPECT_EQ(t1.ArrayedValues, (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(t1.initialValue, 10);
    EXPECT_EQ(t1.increment, 10);
    EXPECT_TRUE(array->arrayApplied());
    // An arrayed variable is no longer offered, so it cannot be arrayed a second time from the
    // combo.
    EXPECT_EQ(std::find(array->comboItems().begin(), array->comboItems().end(), "T1"),
              array->comboItems().end());
    EXPECT_FALSE(array->groupVisible());
    EXPECT_FALSE(array->radioButtonsVisible());
    EXPECT_EQ(array->chosenVariable(), -1);
    // The first value went to the pulser (the same as the declared one here).
    EXPECT_NE(sim->writtenText(sim::SimulatedPort::pulser).size(), p);

    // The units scale to microseconds; a second variable shares the length.
    applyLinear("A", "10", std::nullopt, "2.5", std::nullopt, "3");
    EXPECT_EQ(array->arrayVariableList().back(), "A: 10 + (n−1)·2.5, n = 1..3");
    EXPECT_EQ(var("A").Value, 10) << "set to its first value";
    arrayHooks.errors.clear();
    // The first array applied fixes the length for those that follow. T1 has 3 points, so 4 points
    // for K are refused and K is not added.
    applyLinear("K", "1", std::nullopt, "1", std::nullopt, "4");
    EXPECT_EQ(arrayHooks.errors, Texts{"Array length is 4, but should be 3."});
    EXPECT_EQ(arrayedNames(), (Texts{"T1", "A"}));
    EXPECT_EQ(array->arrayLength(), 3);

    // Phases and frequencies take values outside their declared range (though not beyond
    // what a phase or the synthesizer's 1000 MHz can be, which every point is tried against).
    arrayHooks.errors.clear();
    // P runs -720, -220, 280 and F runs 900, 300, -300.
    applyLinear("P", "-720", std::nullopt, "500", std::nullopt, "3");
    applyLinear("F", "900", std::nullopt, "-600", std::nullopt, "3");
    EXPECT_TRUE(arrayHooks.errors.empty()) << arrayHooks.errors.front();
    EXPECT_EQ(arrayedNames(), (Texts{"T1", "A", "P", "F"}));
    EXPECT_EQ(var("F").ArrayedValues, (std::vector<double>{900, 300, -300}));

    // A refused range check undoes only the variable being added.
    applyLinear("N", "2", std::nullopt, "-1", std::nullopt, "3");
    EXPECT_EQ(arrayHooks.errors, Texts{"Out of range at 3th array: 0."});
    EXPECT_EQ(arrayedNames(), (Texts{"T1", "A", "P", "F"}));
    EXPECT_EQ(array->arrayVariableList().size(), 4u);

    // Another unit each: 1 ms, then steps of 500 ns.
    rigText(everyKind);
    // 1 ms is 1000 us and 500 ns is 0.5 us, so the second value is 1000.5. The list line still
    // shows the units as typed.
    applyLinear("T1", "1", TUnitOfTime::milliSeconds, "500", TUnitOfTime::nanoSeconds, "2");
    EXPECT_EQ(array->arrayVariableList(), (Texts{"T1: 1m + (n−1)·500n, n = 1..2"}));
    EXPECT_EQ(var("T1").ArrayedValues, (std::vector<double>{1000, 1000.5}));
    EXPECT_EQ(var("T1").Value, 1000);
}

TEST_F(ArrayTest, ListedArraysTakeTheNonEmptyLinesAsTyped) {
    rigText(everyKind);
    // The empty line is skipped, and the carriage return and the blanks around 40 are stripped,
    // which leaves three values. No unit is given, and T1 takes them as microseconds.
    applyListed("T1", "10\n\n20\r\n  40  \n");
    EXPECT_TRUE(arrayHooks.errors.empty()) << arrayHooks.errors.front();
    EXPECT_EQ(array->arrayVariableList(), (Texts{"T1:  (3 items; 10,20,40)"}));
    EXPECT_EQ(var("T1").kindOfArray, TKindOfArray::Random);
    EXPECT_EQ(var("T1").ArrayedValues, (std::vector<double>{10, 20, 40}));
    EXPECT_TRUE(array->randomArrayLines().empty()) << "the memo is cleared";
    EXPECT_TRUE(array->arrayApplied());
    EXPECT_FALSE(array->groupVisible());

    struct Case {
        const char* variable;
        const char* text;
        const char* message;
    };
    // The number in brackets is as far as the text could be read: 2 from 2x0, 7.25 from 7.25.3,
    // and 0 when nothing could. The third row has two lines where three are needed, yet its
    // message is about the expression, so the texts are checked before the length. The length in
    // turn is held against T1's 3.
    const Case cases[] = {
        {"A", "10\n2x0\n30", "Invalid expression: 2x0 (2?)"},
        {"A", "10\nabc\n30", "Invalid expression: abc (0?)"},
        {"A", "1.5e1\n7.25.3", "Invalid expression: 7.25.3 (7.25?)"},
        {"A", "10\n20", "Array length is 2, but should be 3."},
        {"A", "10\n20\n30\n40", "Array length is 4, but should be 3."},
        {"A", "10\n120\n30", "Out of range at 2th array: 120."},
        {"N", "1\n0\n2", "Out of range at 2th array: 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        arrayHooks.errors.clear();
        applyListed(c.variable, c.text);
        EXPECT_EQ(arrayHooks.errors, Texts{c.message});
        // T1 was applied before the loop and must survive each refusal; it is also what sets the
        // required length of 3.
        EXPECT_EQ(arrayedNames(), Texts{"T1"});
        EXPECT_EQ(var(c.variable).kindOfArray, TKindOfArray::Fixed);
        EXPECT_EQ(array->arrayVariableList().size(), 1u);
    }

    // Empty lines only: nothing happens, not even a message.
    arrayHooks.errors.clear();
    applyListed("A", "\n \n");
    EXPECT_TRUE(arrayHooks.errors.empty());
    EXPECT_EQ(arrayedNames(), Texts{"T1"});

    applyListed("P", "-400\n0\n400");
    EXPECT_TRUE(arrayHooks.errors.empty()) << arrayHooks.errors.front();
    EXPECT_EQ(array->arrayVariableList().back(), "P:  (3 items; -400,0,400)");
}

// Unfinished means that array mode is on but the latest Apply did not succeed, or there was none.
// The test leaves the tab in each of these states, and also after a good Apply and with the box
// unchecked.
TEST_F(ArrayTest, LeavingTheTabUnfinishedDisablesTheArray) {
    rigText(everyKind);
    array->enableArrayCheckBoxClick(true);
    array->TabSheet6Exit();
    EXPECT_EQ(arrayHooks.errors,
              Texts{"Array setting has not been finished, and has been disabled automatically."});
    EXPECT_FALSE(array->enableArrayChecked());
    EXPECT_FALSE(run->arrayMode());
    EXPECT_EQ(array->comboText(), "no array");

    // Once a variable is arrayed, leaving is fine; a failed Apply after it is not.
    arrayHooks.errors.clear();
    applyLinear("A", "10", std::nullopt, "5", std::nullopt, "3");
    array->TabSheet6Exit();
    EXPECT_TRUE(arrayHooks.errors.empty());
    EXPECT_TRUE(array->enableArrayChecked());
    // The empty increment makes this Apply fail while A is still arrayed from before. Leaving now
    // drops the whole array, A included, not just the failed K.
    applyLinear("K", "1", std::nullopt, "", std::nullopt, "3");
    array->TabSheet6Exit();
    // The last message is compared because the refused Apply has already left its own in the list.
    EXPECT_EQ(arrayHooks.errors.back(),
              "Array setting has not been finished, and has been disabled automatically.");
    EXPECT_TRUE(arrayedNames().empty());
    EXPECT_EQ(var("A").kindOfArray, TKindOfArray::Fixed);

    // Not in array mode: leaving says nothing.
    arrayHooks.errors.clear();
    array->TabSheet6Exit();
    EXPECT_TRUE(arrayHooks.errors.empty());
}

// These entries return their message, or nullopt when the array was accepted, instead of going
// through showError().
TEST_F(ArrayTest, CommandLineEntriesGoThroughTheSameChecks) {
    rigText(everyKind);
    EXPECT_EQ(array->setLinearArray("T1", "1", TUnitOfTime::milliSeconds, "10",
                                    TUnitOfTime::milliSeconds, "4"),
              std::nullopt);
    EXPECT_TRUE(array->enableArrayChecked()) << "the entry checks the box";
    EXPECT_EQ(array->arrayVariableList(), (Texts{"T1: 1m + (n−1)·10m, n = 1..4"}));
    // Without a unit letter a time is in microseconds.
    EXPECT_EQ(array->setListedArray("K", {{"1", {}}, {"2", {}}, {"3", {}}}),
              "Array length is 3, but should be 4.");
    EXPECT_EQ(array->setLinearArray("A", "10", {}, "5", {}, "2.5"),
              "Array length must be an integer.");
    EXPECT_EQ(array->setLinearArray("NOPE", "1", {}, "1", {}, "4"),
              "Cannot find the variable NOPE.");
    // NOPE is not a variable at all, while NA is one that may not be arrayed; the two get
    // different messages.
    EXPECT_EQ(array->setLinearArray("NA", "1", {}, "1", {}, "4"), "NA cannot be arrayed.");
    EXPECT_EQ(array->setLinearArray("T1", "1", {}, "1", {}, "4"), "T1 cannot be arrayed.")
        << "arrayed already";
    EXPECT_EQ(array->setListedArray("A", {{"10", {}}, {"120", {}}, {"30", {}}, {"40", {}}}),
              "Out of range at 2th array: 120.");
    // Two items where four are needed, but the unreadable 2x is reported first, as in the listed
    // arrays of the tab.
    EXPECT_EQ(array->setListedArray("A", {{"10", {}}, {"2x", TUnitOfTime::milliSeconds}}),
              "Invalid expression: 2x (2?)");
    EXPECT_TRUE(arrayHooks.errors.empty()) << "the entries return their messages";
    // A new rig, since T1 is arrayed in the old one and its length of 4 would refuse the three
    // items below.
    rigText(everyKind);
    // Each item carries its own unit: 1 ms becomes 1000, 2.5 without a unit stays 2.5
    // microseconds, and 3 s becomes 3000000.
    EXPECT_EQ(
        array->setListedArray(
            "T1", {{"1", TUnitOfTime::milliSeconds}, {"2.5", {}}, {"3", TUnitOfTime::Seconds}}),
        std::nullopt);
    EXPECT_EQ(array->arrayVariableList(), (Texts{"T1:  (3 items; 1000,2.5,3000000)"}));
    EXPECT_EQ(var("T1").ArrayedValues, (std::vector<double>{1000, 2.5, 3000000}));
}

// An inversion-recovery series of 8 delays, two sub-acquisitions each: every step sends the
// new delay before the next point starts, the records come point after point, and the first
// delay is back at the end.
TEST_F(ArrayTest, AnInversionRecoveryArrayRunsEveryPointInOrder) {
    rigFile(inversionRecovery());
    // The combo's positions count from 0, so position 1 selects two sub-acquisitions.
    run->nstComboBoxChange(1);
    ASSERT_EQ(run->NST(), 2);
    ASSERT_EQ(array->setLinearArray("VD", "1", TUnitOfTime::milliSeconds, "2",
                                    TUnitOfTime::milliSeconds, "8"),
              std::nullopt);
    // Lets the first value reach the pulser before its lines are read as the reference for the
    // later comparisons.
    settle();
    ASSERT_TRUE(run->options().enableArray);
    const Texts firstLines = heldLines("VD");
    EXPECT_EQ(firstLines, compiledLines("VD"));
    EXPECT_EQ(var("VD").Value, 1000);

    // A snapshot of one point. The strings and lines are copied because the next step overwrites
    // them, and the checks run only after the whole array has finished.
    struct Step {
        int arrayIndex;
        double vd;
        Texts held;
        Texts compiled;
        std::string counter;
        std::chrono::nanoseconds sequence;
    };
    std::vector<Step> steps;
    hooks.afterStep = [&] {
        steps.push_back({run->arrayIndex(), var("VD").Value, heldLines("VD"), compiledLines("VD"),
                         array->arrayCountText(), sim->lastSequenceDuration()});
    };
    Texts resetHeld;
    double resetVd = 0;
    hooks.afterReset = [&] {
        resetHeld = heldLines("VD");
        resetVd = var("VD").Value;
    };
    run->runStopButtonClick();
    settle();
    EXPECT_EQ(run->controls().arrayCountText, "Array (VD) 1/8");
    // Has to be read before pump() runs the later points. Each point adds 2 ms to two scans of two
    // sub-acquisitions, 8 ms in all, so point 2 lasts 8 ms longer than this and point 8 lasts 56
    // ms longer.
    const auto firstSequence = sim->lastSequenceDuration();
    ASSERT_TRUE(pump([&] { return controls.finished == 8; }));

    // Eight points need seven steps, because the first value is already in place when the run
    // starts.
    ASSERT_EQ(steps.size(), 7u);
    for (std::size_t s = 0; s < steps.size(); ++s) {
        SCOPED_TRACE("step to point " + std::to_string(s + 2));
        const Step& step = steps[s];
        EXPECT_EQ(step.arrayIndex, static_cast<int>(s + 2));
        // Step 0 leads to point 2, with 1000 + 2000 = 3000 us; the last leads to point 8 with
        // 15000 us.
        EXPECT_EQ(step.vd, 1000 + 2000.0 * static_cast<double>(s + 1));
        EXPECT_EQ(step.held, step.compiled) << "the pulser holds the patched lines";
        // Equal lines alone would also be found if neither side had changed, so each point must
        // differ from the one before, and the first step from the starting lines.
        EXPECT_NE(step.held, s ? steps[s - 1].held : firstLines);
        // The panel's counter is written without a blank after Array, unlike the text of the run's
        // controls checked above.
        EXPECT_EQ(step.counter, "Array(VD) " + std::to_string(s + 2) + "/8");
        // Two scans of each sub-acquisition, each 2 ms longer per point.
        EXPECT_EQ(step.sequence - firstSequence,
                  std::chrono::milliseconds(2 * 2 * 2 * static_cast<int>(s + 1)));
    }
    // Eight points with two sub-acquisitions each give one record apiece.
    EXPECT_EQ(records(), 16u);
    // Each record holds the two scans of its sub-acquisition, 20000 each on the −y axis: nothing
    // of another point.
    run->acquiredData()->with([](const TFID_2D& set) {
        // Two scans add up to about 40000. A scan gone astray to another record would leave about
        // 20000 in one and 60000 in the other, far outside the tolerance of 1000.
        for (std::uint32_t r = 0; r < set.length_2D(); ++r)
            EXPECT_NEAR(-set.FID[r].imag.sig[0], 2 * 20000.0, 1000) << r;
    });
    // These were taken when the return to the first value went out; the lines read next are those
    // held after the run has ended.
    EXPECT_EQ(resetHeld, firstLines);
    EXPECT_EQ(resetVd, 1000);
    EXPECT_EQ(heldLines("VD"), firstLines);
    EXPECT_EQ(run->arrayIndex(), 1);
    EXPECT_FALSE(run->running());
    Texts expected = {"", "Sequence started at 2013/5/13 9:5:0."};
    // Point 1 is announced by the sequence's own start line, so the array lines begin at 2. All
    // times are the same because the wall clock given to the panel stands still during the run.
    for (int k = 2; k <= 8; ++k)
        expected.push_back("Array (" + std::to_string(k) + "/8) started at 2013/5/13 9:5:0.");
    expected.push_back("Sequence FINISHED at 2013/5/13 9:5:0.");
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(array->shownPage(), acquisition::ArrayInfoPage::information);
}

TEST_F(ArrayTest, RecordsArriveOnePointAfterAnother) {
    rigFile(inversionRecovery());
    // The delays go up and down again, so the points have to follow the order of the list, not the
    // size of the values.
    ASSERT_EQ(array->setListedArray("VD", {{"1", TUnitOfTime::milliSeconds},
                                           {"5", TUnitOfTime::milliSeconds},
                                           {"2", TUnitOfTime::milliSeconds}}),
              std::nullopt);
    settle();
    std::vector<std::uint32_t> recordsAtStep;
    hooks.afterStep = [&] { recordsAtStep.push_back(records()); };
    // The step's hook runs once the next point's scans started: the finished points have their
    // records, and the new one has its own only if its reception thread already began.
    run->runStopButtonClick();
    settle();
    ASSERT_TRUE(pump([&] { return controls.finished == 3; }));
    ASSERT_EQ(recordsAtStep.size(), 2u);
    // The step to point 2 may see one or two records, the step to point 3 two or three.
    for (std::uint32_t k = 0; k < 2; ++k) {
        EXPECT_GE(recordsAtStep[k], k + 1) << k;
        EXPECT_LE(recordsAtStep[k], k + 2) << k;
    }
    // One record for each of the three points, as the number of sub-acquisitions was not changed
    // here.
    EXPECT_EQ(records(), 3u);
}

// Stops a five-point array in the middle, where the pulser holds a later value, and checks that
// variable, pulser lines and index all go back to the first point.
TEST_F(ArrayTest, StopBringsTheFirstValueBack) {
    rigFile(inversionRecovery());
    ASSERT_EQ(array->setLinearArray("VD", "1", TUnitOfTime::milliSeconds, "4",
                                    TUnitOfTime::milliSeconds, "5"),
              std::nullopt);
    settle();
    const Texts firstLines = heldLines("VD");
    run->runStopButtonClick();
    settle();
    // The delays are 1, 5, 9, 13 and 17 ms, so at index 3 the variable must read 9000 us. Stopping
    // at point 1 would prove nothing, as its value is the first one anyway.
    ASSERT_TRUE(pump([&] { return run->arrayIndex() == 3; }));
    EXPECT_EQ(var("VD").Value, 9000);
    EXPECT_NE(heldLines("VD"), firstLines);
    // The same button starts and stops: this click comes while the run is going, so it aborts.
    run->runStopButtonClick();
    settle();
    EXPECT_FALSE(run->running());
    EXPECT_EQ(run->arrayIndex(), 1);
    EXPECT_EQ(var("VD").Value, 1000);
    EXPECT_EQ(heldLines("VD"), firstLines);
    // rfind() with position 0 tests whether the line begins with this text; what follows the
    // bracket is left open.
    EXPECT_EQ(heard.back().rfind("Sequence aborted (", 0), 0u) << heard.back();
    // No further point follows the stop.
    dispatcher.runUntil([] { return false; }, 20ms);
    // The condition above is never true, so the dispatcher runs for its full 20 ms, and a step
    // still waiting would have moved the index away from 1.
    EXPECT_EQ(run->arrayIndex(), 1);
}

} // namespace
} // namespace znmr::test
