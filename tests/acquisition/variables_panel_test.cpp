// The Variables tab over the simulated spectrometer: what an Apply sends to the pulser and shows
// in the list and the memo, failed updates, the window's own checks, the where-used texts of
// the memo, the magnet current and the pause after the update lines.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/variables_panel.h"
#include "common/dispatcher.h"
#include "link/pulser_link.h"
#include "link/usb_link.h"
#include "ppg_fixture.h"
#include "recorded_messages.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using acquisition::VariableRow;
using acquisition::VariablesPanel;
using sim::SimulatedPort;

using Texts = std::vector<std::string>;

// The path is built from the source folder fixed at build time, so the tests find the example
// programs from whatever folder they are started in.
std::string example(const std::string& name) {
    return std::string(ZNMR_SOURCE_DIR) + "/examples/" + name;
}

// Loads and compiles a program for a Rig. The checks are EXPECT because a function that returns a
// value cannot use ASSERT; after a failure the program is still handed back and the test goes on
// with it, so the first failure reported here is the one to look at.
std::unique_ptr<TnmrPPG> compileFile(const std::string& file) {
    auto ppg = std::make_unique<TnmrPPG>(3, file);
    EXPECT_EQ(ppg->loadFromFile(file), 0);
    ppg->compile();
    EXPECT_TRUE(ppg->compiled) << file;
    return ppg;
}

// Each line with its CR, as the pulser receives it.
std::string crLines(const Texts& lines) {
    // An empty string in the list becomes a lone CR, which is how the NA update's closing empty
    // line is compared.
    std::string s;
    for (const auto& l : lines)
        s += l + "\r";
    return s;
}

// Errors and magnet currents have lists of their own, while the three notifications share one, so
// that a test can check their order as well: "transfer off" before "na" or "dw".
struct RecordedHooks final : acquisition::VariablesPanelHooks {
    void showError(const std::string& t) override { errors.push_back(t); }
    void setMagnetCurrent(double v) override { magnet.push_back(v); }
    void disableTransfer() override { calls.push_back("transfer off"); }
    void dwChanged() override { calls.push_back("dw"); }
    void naChanged() override { calls.push_back("na"); }
    Texts errors;
    std::vector<double> magnet;
    Texts calls;
};

// The panel's own clock: every pause with the bytes the pulser had received when it began, so a
// test sees that the pause follows the lines. The link runs on a clock of its own, whose 1 ms
// polls would blur the panel's pauses.
struct PauseClock final : link::Clock {
    // Keeps a reference to the simulator, which must therefore outlive the clock; in Rig the
    // simulator is declared first and so is destroyed later.
    explicit PauseClock(const sim::SimulatedSpectrometer& s) : sim(s) {}
    std::chrono::nanoseconds now() const override { return elapsed; }
    void sleepFor(std::chrono::nanoseconds d) override {
        // Time moves on by the length asked for and nothing really waits, so a 100 ms pause costs
        // a test no time.
        elapsed += d;
        // The text is copied at the start of the pause. A line sent after the pause would be
        // missing from it, and that is how a test tells "lines, then pause" from the reverse.
        pauses.push_back({d, sim.writtenText(SimulatedPort::pulser)});
    }
    struct Pause {
        std::chrono::nanoseconds length;
        std::string writtenBefore;
    };
    const sim::SimulatedSpectrometer& sim;
    std::chrono::nanoseconds elapsed{0};
    std::vector<Pause> pauses;
};

// A program compiled and transferred to the simulated pulser, and the panel showing it.
struct Rig {
    // The members are built in the order of their declaration, not of this list. Messages,
    // controls and dispatcher stand before the link objects that take references to them, and
    // hooks before the panel; keep that order when adding a member.
    explicit Rig(const std::string& file)
        : clock(std::make_shared<link::VirtualClock>()),
          sim(std::make_shared<sim::SimulatedSpectrometer>(clock)), bus(sim::makeSimulatedBus(sim)),
          usb(*bus, messages), pulser(usb, dispatcher, *clock, messages, controls),
          pauseClock(*sim), panel(pulser, pauseClock, hooks), ppg(compileFile(file)) {
        EXPECT_TRUE(usb.openUSB());
        EXPECT_TRUE(pulser.transfer(true, ppg->compiledPPG));
        // The transfer has to be over before its bytes are counted, or its last lines would later
        // pass for lines of an update.
        settle();
        // Marks the end of the program's own bytes. The simulator's record of the pulser port
        // keeps growing, and sentSinceTransfer() cuts it at this mark.
        transferred = sim->writtenText(SimulatedPort::pulser).size();
        panel.setProgram(ppg.get());
    }
    // The lines go out from the link's thread: waits until they (and their pauses) have.
    void settle() {
        // Runs the work posted to the dispatcher in slices of 1 ms at most and looks again, until
        // the pulser link reports that it is idle. Tests read the simulator and the recorded
        // pauses after this, when the sending is finished.
        while (pulser.transferring())
            dispatcher.runUntil([this] { return !pulser.transferring(); }, 1ms);
    }
    // What went to the pulser after the transfer.
    std::string sentSinceTransfer() const {
        // Where nothing was sent the text ends exactly at the mark and the result is empty, which
        // the tests of refused updates compare with "".
        return sim->writtenText(SimulatedPort::pulser).substr(transferred);
    }
    // A variable's index in the program is also its row in the panel, so the result serves
    // selectItem(), setVariable() and rows() alike.
    int index(const std::string& name) const { return ppg->Variables.index(name); }
    // Selects the row, types the text and presses Apply.
    void apply(const std::string& name, const std::string& text) {
        // Selecting comes first because it refills the editor with the variable's present value
        // and disables Apply; text typed before it would be lost.
        panel.selectItem(index(name));
        panel.editChanged(text);
        panel.applyButtonClick();
        settle();
    }
    // The usage lines selectItem appends for the variable, as the memo shows them.
    Texts usage(const std::string& name) {
        // Selecting a row appends to the memo and leaves the earlier lines, so the new ones are
        // those past the old count. They are returned as a copy, which later selections do not
        // change.
        const std::size_t before = panel.infoMemo().lines().size();
        panel.selectItem(index(name));
        const Texts& all = panel.infoMemo().lines();
        return Texts(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    }

    std::shared_ptr<link::VirtualClock> clock;
    std::shared_ptr<sim::SimulatedSpectrometer> sim;
    std::unique_ptr<link::DeviceBus> bus;
    RecordedLinkMessages messages;
    link::PulserControls controls;
    QueueDispatcher dispatcher;
    link::UsbLink usb;
    link::PulserLink pulser;
    PauseClock pauseClock;
    RecordedHooks hooks;
    VariablesPanel panel;
    std::unique_ptr<TnmrPPG> ppg;
    std::size_t transferred = 0;
};

TEST(VariablesPanel, ListShowsEveryVariableWithItsValueText) {
    Rig rig(example("spin-echo.ppg"));
    // The order of the rows matters beyond this test: others read TAU as rows()[2]. ACQTIME is
    // derived from two other rows, 10 us x 1024 = 10240 us, shown as 10.24m.
    EXPECT_EQ(rig.panel.rows(), (std::vector<VariableRow>{
                                    {"T90", "90-degree pulse", "5u"},
                                    {"T180", "180-degree pulse", "10u"},
                                    {"TAU", "echo delay", "500u"},
                                    {"A90", "pulse amplitude", "80"},
                                    {"P180", "phase of the refocusing pulse", "90"},
                                    {"PD", "Pulse Delay", "1s"},
                                    {"NA", "Number of Accum", "4"},
                                    {"AL", "Acquisition Length", "1024"},
                                    {"DW", "Dwell time", "10u"},
                                    {"ACQTIME", "DW x AL", "10.24m"},
                                }));
    rig.panel.setProgram(nullptr);
    EXPECT_TRUE(rig.panel.rows().empty());
}

TEST(VariablesPanel, ApplyingADelaySendsTheRewrittenLinesThenPauses) {
    Rig rig(example("spin-echo.ppg"));
    rig.panel.selectItem(rig.index("TAU"));
    rig.panel.editChanged("1");
    EXPECT_TRUE(rig.panel.applyEnabled());
    rig.panel.applyButtonClick();
    rig.settle();

    // 1 us at 160 MHz is 160 counts, written as 160 - 4 = 0x9C; TAU is used at 004 and 006.
    const std::string line4 = "004 = A1 000000009C 00000000 00000000";
    const std::string line6 = "006 = A1 000000009C 00000000 00000000";
    // The same two addresses are rewritten on each of the three channels, each group under its
    // channel's name, and the list closes by going back to CH1.
    const Texts expected{"CH1", line4, line6, "CH2", line4, line6, "CH3", line4, line6, "CH1"};
    EXPECT_EQ(rig.ppg->updateCommand, expected);
    EXPECT_EQ(rig.sentSinceTransfer(), crLines(expected));
    // The simulator numbers its channels from 1 and the compiled listings are indexed from 0,
    // hence the c - 1.
    for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(rig.sim->listing(c), rig.ppg->compiledPPG[static_cast<std::size_t>(c - 1)])
            << "the pulser's memory matches the patched listing on CH" << c;
    EXPECT_TRUE(rig.sim->rejectedLines().empty());

    // One pause for the whole update, not one for each line or channel.
    ASSERT_EQ(rig.pauseClock.pauses.size(), 1u);
    EXPECT_EQ(rig.pauseClock.pauses[0].length, 100ms);
    // The recorded text begins with the transfer, which is cut off here. Equality with the full
    // list means that the last line had arrived when the pause began.
    EXPECT_EQ(rig.pauseClock.pauses[0].writtenBefore.substr(rig.transferred), crLines(expected));

    EXPECT_EQ(rig.panel.rows()[2], (VariableRow{"TAU", "echo delay", "1u"}));
    EXPECT_EQ(rig.panel.selected(), rig.index("TAU")) << "the row is selected again";
    EXPECT_EQ(rig.panel.editText(), "1");
    EXPECT_FALSE(rig.panel.applyEnabled());
    const Texts usage{"TAU (echo delay) is a time variable used at the following address(es):",
                      "  CH1: 004, 006", "  CH2: 004, 006", "  CH3: 004, 006"};
    // Nine lines in all: four from selecting TAU, the message of the update, and four more because
    // Apply selects the row again.
    Texts memo = usage;
    memo.push_back("TAU has been modified to 1u.");
    memo.insert(memo.end(), usage.begin(), usage.end());
    EXPECT_EQ(rig.panel.infoMemo().lines(), memo);
    EXPECT_TRUE(rig.hooks.errors.empty());
    // No other notification comes with it, since TAU is neither DW nor NA.
    EXPECT_EQ(rig.hooks.calls, Texts{"transfer off"});
}

TEST(VariablesPanel, TheUnitBoxGivesTheUnitOfATimeValue) {
    Rig rig(example("spin-echo.ppg"));
    rig.panel.selectItem(rig.index("TAU"));
    EXPECT_EQ(rig.panel.unit(), TUnitOfTime::microSeconds);
    rig.panel.editChanged("0.25");
    rig.panel.unitChanged(TUnitOfTime::milliSeconds);
    rig.panel.applyButtonClick();
    rig.settle();
    // 250 us: 40000 counts, 39996 = 0x9C3C.
    const std::string line4 = "004 = A1 0000009C3C 00000000 00000000";
    const std::string line6 = "006 = A1 0000009C3C 00000000 00000000";
    EXPECT_EQ(rig.sentSinceTransfer(),
              crLines({"CH1", line4, line6, "CH2", line4, line6, "CH3", line4, line6, "CH1"}));
    EXPECT_EQ(rig.panel.rows()[2].value, "0.25m");
    // The value keeps the unit it was entered in: 0.25 ms stays 0.25m in the list and is not
    // turned into 250u.
    EXPECT_EQ(rig.panel.unit(), TUnitOfTime::milliSeconds);
    // The four usage lines of the selection hold places 0 to 3, so the message of the update is at
    // 4.
    EXPECT_EQ(rig.panel.infoMemo().lines()[4], "TAU has been modified to 0.25m.");
}

// Applying a value to each kind takes the form of update that kind accepts, sends exactly the
// lines the compiler collected and tells the window what else depends on the variable.
TEST(VariablesPanel, ApplyTellsTheWindowWhatDependsOnTheVariable) {
    struct Case {
        const char* name;
        const char* text;
        const char* rowValue;
        Texts calls;
    };
    // NA and DW each add a call of their own after "transfer off"; an amplitude, a phase and AL
    // bring none.
    const Case cases[] = {
        {"NA", "8", "8", {"transfer off", "na"}}, {"DW", "20", "20u", {"transfer off", "dw"}},
        {"A90", "50", "50", {"transfer off"}},    {"P180", "180", "180", {"transfer off"}},
        {"AL", "2048", "2048", {"transfer off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so that the calls and the bytes sent belong to this one update.
        Rig rig(example("spin-echo.ppg"));
        rig.apply(c.name, c.text);
        EXPECT_TRUE(rig.hooks.errors.empty()) << rig.panel.infoMemo().last();
        EXPECT_EQ(rig.hooks.calls, c.calls);
        EXPECT_EQ(rig.panel.rows()[static_cast<std::size_t>(rig.index(c.name))].value, c.rowValue);
        // Without this check the comparison below would also hold if nothing had been collected
        // and nothing sent.
        EXPECT_FALSE(rig.ppg->updateCommand.empty());
        EXPECT_EQ(rig.sentSinceTransfer(), crLines(rig.ppg->updateCommand));
    }
}

TEST(VariablesPanel, NaUpdateSendsTheLoopLinesAndAnEmptyLine) {
    Rig rig(example("spin-echo.ppg"));
    rig.apply("NA", "8");
    // The count goes into the line as it is, 8 as 0000000008, unlike a delay, which is written 4
    // counts lower.
    const std::string loop = "002 = 10 0000000008 00000000 00000000";
    EXPECT_EQ(rig.sentSinceTransfer(), crLines({"CH1", loop, "CH2", loop, "CH3", loop, "CH1", ""}));
}

TEST(VariablesPanel, DwUpdateRefreshesAcqtimeInTheList) {
    Rig rig(example("spin-echo.ppg"));
    rig.apply("DW", "20");
    // DW alone was applied, but ACQTIME depends on it: 20 us x 1024 = 20480 us, shown as 20.48m.
    EXPECT_EQ(rig.panel.rows()[static_cast<std::size_t>(rig.index("ACQTIME"))].value, "20.48m");
}

TEST(VariablesPanel, AFailedUpdateRestoresTheEditorAndSendsNothing) {
    Rig rig(example("spin-echo.ppg"));
    const int tau = rig.index("TAU");
    rig.panel.selectItem(tau);
    // The editor is left with a text and a unit that differ both from the variable's 500 us and
    // from the values passed to setVariable() below, so that finding 500 and microseconds
    // afterwards proves the editor was refilled from the variable.
    rig.panel.editChanged("0.01");
    rig.panel.unitChanged(TUnitOfTime::nanoSeconds);
    // A copy, not a reference: it is compared after the failed update to show that the compiled
    // lines were left as they were.
    const std::vector<TStrings> listing = rig.ppg->compiledPPG;

    // Shorter than the shortest delay a time variable may have.
    EXPECT_FALSE(rig.panel.setVariable(tau, TUnitOfTime::microSeconds, 0.01));
    EXPECT_EQ(rig.hooks.errors, Texts{"Cannot update variable."});
    EXPECT_EQ(rig.panel.infoMemo().last(), "Out of range for variable TAU.");
    // Four usage lines and one message. setVariable() called directly does not select the row
    // again; that second usage text belongs to the Apply button, as the next test shows.
    EXPECT_EQ(rig.panel.infoMemo().lines().size(), 5u) << "the usage lines and the message";
    EXPECT_EQ(rig.panel.editText(), "500");
    EXPECT_EQ(rig.panel.unit(), TUnitOfTime::microSeconds);
    EXPECT_EQ(rig.sentSinceTransfer(), "");
    EXPECT_TRUE(rig.pauseClock.pauses.empty());
    EXPECT_EQ(rig.ppg->compiledPPG, listing);
    EXPECT_EQ(rig.panel.rows()[static_cast<std::size_t>(tau)].value, "500u");
}

TEST(VariablesPanel, AFailedApplyStillSelectsTheRowAgain) {
    Rig rig(example("spin-echo.ppg"));
    // 0 is a well-formed number, so it passes the editor's own check and is refused by the update
    // itself, as out of range for a loop.
    rig.apply("NA", "0");
    EXPECT_EQ(rig.hooks.errors, Texts{"Cannot update variable."});
    const Texts& memo = rig.panel.infoMemo().lines();
    // Four usage lines, the message at 4, and four usage lines again from 5 on.
    ASSERT_EQ(memo.size(), 9u);
    EXPECT_EQ(memo[4], "Out of Range for loop variable.");
    EXPECT_EQ(memo[5],
              "NA (Number of Accum) is a loop variable (Number of accumulations) used at the "
              "following address(es):");
    EXPECT_EQ(rig.panel.editText(), "4");
    EXPECT_EQ(rig.sentSinceTransfer(), "");
    // The window is told even though the update failed. Compare the texts that are not numbers in
    // WindowChecks, which bring no call at all.
    EXPECT_EQ(rig.hooks.calls, (Texts{"transfer off", "na"}));
}

TEST(VariablesPanel, WindowChecks) {
    Rig rig(example("spin-echo.ppg"));
    // The count is the first index past the last variable, so -1 and count test both ends of the
    // valid range.
    const int count = rig.ppg->Variables.count();
    EXPECT_FALSE(rig.panel.setVariable(-1, TUnitOfTime::noUnit, 1));
    EXPECT_FALSE(rig.panel.setVariable(count, TUnitOfTime::noUnit, 1));
    EXPECT_EQ(rig.hooks.errors, (Texts{"Invalid number.", "Invalid number."}));
    rig.hooks.errors.clear();

    // No row has been selected since the program was set, so the button has no variable to work
    // on.
    rig.panel.applyButtonClick();
    rig.settle();
    EXPECT_EQ(rig.hooks.errors, Texts{"Variable not selected."});
    rig.hooks.errors.clear();

    // Each of these is refused as a number: nothing at all, letters, a unit typed behind the value
    // (the unit comes from the unit box), a blank inside, and a doubled sign.
    for (const char* text : {"", "abc", "1u", "1 2", "--1"}) {
        SCOPED_TRACE(text);
        rig.panel.selectItem(rig.index("TAU"));
        rig.panel.editChanged(text);
        // Moves the unit away from TAU's microseconds, so that the check below shows that the unit
        // is restored along with the text.
        rig.panel.unitChanged(TUnitOfTime::milliSeconds);
        rig.panel.applyButtonClick();
        rig.settle();
        EXPECT_EQ(rig.hooks.errors, Texts{"Invalid expression."});
        EXPECT_EQ(rig.panel.editText(), "500");
        EXPECT_EQ(rig.panel.unit(), TUnitOfTime::microSeconds);
        EXPECT_FALSE(rig.panel.applyEnabled());
        rig.hooks.errors.clear();
    }
    // The text is checked before anything else happens: after five refused entries the window has
    // not been told of a change and the pulser has received nothing.
    EXPECT_TRUE(rig.hooks.calls.empty());
    EXPECT_EQ(rig.sentSinceTransfer(), "");

    rig.apply("TAU", " 2\t");
    EXPECT_TRUE(rig.hooks.errors.empty()) << "blanks around the number are dropped";
    EXPECT_EQ(rig.panel.rows()[2].value, "2u");

    rig.panel.setProgram(nullptr);
    // Index 0 was valid a moment ago; without a program the answer is the missing compilation, not
    // an invalid number.
    EXPECT_FALSE(rig.panel.setVariable(0, TUnitOfTime::microSeconds, 1));
    EXPECT_EQ(rig.hooks.errors, Texts{"Pulse program has not been compiled yet."});
}

TEST(VariablesPanel, AProgramThatDidNotCompileTakesNoUpdate) {
    Rig rig(example("spin-echo.ppg"));
    TnmrPPG failed(3);
    // The variable makes index 0 a valid one, so the refusal can come from the missing compilation
    // alone.
    failed.Variables.add("T1", TType::TimeVariable);
    rig.panel.setProgram(&failed);
    EXPECT_FALSE(rig.panel.setVariable(0, TUnitOfTime::microSeconds, 1));
    EXPECT_EQ(rig.hooks.errors, Texts{"Pulse program has not been compiled yet."});
    EXPECT_EQ(rig.sentSinceTransfer(), "");
}

TEST(VariablesPanel, SelectingARowDescribesWhereTheVariableIsUsed) {
    struct Case {
        const char* program;
        const char* name;
        Texts usage;
    };
    // The texts are compared to the letter, trailing ", " included: a place with a gate leaves one
    // behind, a place without a gate at the end of a line does not. The three channel lines are
    // there even for a variable used nowhere, such as AL, so a usage text has four lines.
    const Case cases[] = {
        {"ad9858-frequency.ppg",
         "T90",
         {"T90 (No caption) is a time variable used at the following address(es):", "  CH1: 004",
          "  CH2: 004", "  CH3: 008"}},
        {"spin-echo.ppg",
         "A90",
         {"A90 (pulse amplitude) is an amplitude variable used at the following address(es):",
          "  CH1: 003 (AMP1), 005 (AMP1), ", "  CH2: ", "  CH3: "}},
        {"spin-echo.ppg",
         "P180",
         {"P180 (phase of the refocusing pulse) is a phase variable used at the following "
          "address(es):",
          "  CH1: 005 (PH1), ", "  CH2: ", "  CH3: "}},
        {"ad9858-frequency.ppg",
         "F0",
         {"F0 (carrier frequency, MHz) is a frequency variabe used at the following address(es):",
          "  CH1: ", "  CH2: ", "  CH3: 001 (DDS), "}},
        {"loop-trigger.ppg",
         "N",
         {"N (number of pulses) is a loop variable used at the following address(es):",
          "  CH1: 004", "  CH2: 004", "  CH3: 004"}},
        {"spin-echo.ppg",
         "AL",
         {"AL (Acquisition Length) is an integer variable used at the following address(es):",
          "  CH1: ", "  CH2: ", "  CH3: "}},
        {"spin-echo.ppg",
         "ACQTIME",
         {"ACQTIME (DW x AL) is a time variable used at the following address(es):", "  CH1: ",
          "  CH2: ", "  CH3: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(example(c.program));
        EXPECT_EQ(rig.usage(c.name), c.usage);
        EXPECT_EQ(rig.panel.variablesPageShown(), 1);
    }
}

TEST(VariablesPanel, SelectingARowSetsUpTheEditor) {
    struct Case {
        const char* name;
        const char* editText;
        bool unitVisible;
        TUnitOfTime unit;
        const char* label;
        bool editEnabled;
    };
    // The order of the cases matters. A90 has no unit, and the milliseconds expected for it are
    // left over from ACQTIME just before; moving either case changes what the hidden box holds.
    const Case cases[] = {
        {"PD", "1", true, TUnitOfTime::Seconds, "Edit PD", true},
        {"ACQTIME", "10.24", true, TUnitOfTime::milliSeconds, "ACQTIME=DW*AL", false},
        {"A90", "80", false, TUnitOfTime::milliSeconds, "Edit A90", true},
        {"T90", "5", true, TUnitOfTime::microSeconds, "Edit T90", true},
    };
    // One rig serves all the cases, because what is tested includes what one selection leaves
    // behind for the next.
    Rig rig(example("spin-echo.ppg"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Any edit enables Apply, even a text that is no number and, in the first round, with no
        // row selected. Selecting the row must then replace the text and disable the button again.
        rig.panel.editChanged("typed");
        EXPECT_TRUE(rig.panel.applyEnabled());
        rig.panel.selectItem(rig.index(c.name));
        EXPECT_EQ(rig.panel.selected(), rig.index(c.name));
        EXPECT_EQ(rig.panel.editText(), c.editText);
        EXPECT_EQ(rig.panel.unitVisible(), c.unitVisible);
        EXPECT_EQ(rig.panel.unit(), c.unit) << "a hidden unit box keeps its item";
        EXPECT_EQ(rig.panel.labelText(), c.label);
        EXPECT_EQ(rig.panel.editEnabled(), c.editEnabled);
        EXPECT_FALSE(rig.panel.applyEnabled());
    }
}

// A gate-less place followed by another place is separated from it by ", "; a place with a gate
// is always followed by its name and ", ".
TEST(VariablesPanel, AddressesWithAndWithoutGateAreSeparated) {
    Rig rig(example("spin-echo.ppg"));
    TVariable& a90 = rig.ppg->Variables.byName("A90");
    // The first argument is the channel counted from 0, so 1 is CH2, where A90 has no places of
    // its own. The third is the gate, -1 for none.
    a90.addUse(1, 7, -1, -1);
    a90.addUse(1, 9, rig.ppg->gates.index("AMP1"), -1);
    a90.addUse(1, 10, -1, -1);
    EXPECT_EQ(rig.usage("A90")[2], "  CH2: 007, 009 (AMP1), 00A");
}

TEST(VariablesPanel, NoSelectionChangesNothing) {
    Rig rig(example("spin-echo.ppg"));
    rig.panel.selectItem(rig.index("TAU"));
    // Clears the selection and nothing else: the memo keeps TAU's four lines and the label still
    // names TAU, yet Apply finds no variable selected.
    rig.panel.selectItem(-1);
    EXPECT_EQ(rig.panel.selected(), -1);
    EXPECT_EQ(rig.panel.infoMemo().lines().size(), 4u);
    EXPECT_EQ(rig.panel.variablesPageShown(), 1);
    EXPECT_EQ(rig.panel.labelText(), "Edit TAU");
    rig.panel.applyButtonClick();
    rig.settle();
    EXPECT_EQ(rig.hooks.errors, Texts{"Variable not selected."});
}

TEST(VariablesPanel, EnterPressesApplyOnlyWhenEnabled) {
    Rig rig(example("spin-echo.ppg"));
    rig.panel.selectItem(rig.index("TAU"));
    EXPECT_FALSE(rig.panel.editKeyPress('7')) << "other keys go to the editor";
    // The result tells whether the panel took the key. Enter (13) is taken even while Apply is
    // disabled, and then has no effect.
    EXPECT_TRUE(rig.panel.editKeyPress(13));
    EXPECT_EQ(rig.sentSinceTransfer(), "") << "Apply was not enabled";
    EXPECT_TRUE(rig.hooks.calls.empty());

    rig.panel.editChanged("1");
    EXPECT_TRUE(rig.panel.editKeyPress(13));
    rig.settle();
    EXPECT_EQ(rig.panel.rows()[2].value, "1u");
    // Enter takes the same path as the button: the lines sent are those the update collected.
    EXPECT_EQ(rig.sentSinceTransfer(), crLines(rig.ppg->updateCommand));
}

TEST(VariablesPanel, EditsDuringARunDoNotEnableApply) {
    Rig rig(example("spin-echo.ppg"));
    rig.panel.selectItem(rig.index("TAU"));
    rig.panel.setRunning(true);
    rig.panel.editChanged("1");
    rig.panel.unitChanged(TUnitOfTime::milliSeconds);
    EXPECT_FALSE(rig.panel.applyEnabled());
    rig.panel.setRunning(false);
    // The text typed during the run is still in the editor; once the run is over, a change of the
    // unit alone is enough to enable Apply.
    rig.panel.unitChanged(TUnitOfTime::microSeconds);
    EXPECT_TRUE(rig.panel.applyEnabled());
}

TEST(VariablesPanel, MagnetCurrentGoesToTheSupplyAndInitialisesThePulser) {
    Rig rig(example("spin-echo.ppg"));
    // Added after the compilation, so no compiled line uses it. The program is set again below so
    // that the panel lists the new variable, as its last row.
    rig.ppg->Variables.add("Magnet Current", TType::ampVariable);
    rig.panel.setProgram(rig.ppg.get());
    const std::vector<TStrings> listing = rig.ppg->compiledPPG;
    rig.apply("Magnet Current", "2.5");

    // The value goes to the supply through the hook, while the pulser gets the single command "i"
    // in place of update lines, followed by the same 100 ms pause.
    EXPECT_EQ(rig.hooks.magnet, std::vector<double>{2.5});
    EXPECT_EQ(rig.ppg->Variables.byName("Magnet Current").Value, 2.5);
    EXPECT_EQ(rig.ppg->Variables.byName("Magnet Current").Numeric, 2.5);
    EXPECT_EQ(rig.panel.rows().back(), (VariableRow{"Magnet Current", "", "2.5"}));
    EXPECT_FALSE(rig.panel.applyEnabled());
    EXPECT_EQ(rig.sentSinceTransfer(), "i\r");
    ASSERT_EQ(rig.pauseClock.pauses.size(), 1u);
    EXPECT_EQ(rig.pauseClock.pauses[0].length, 100ms);
    EXPECT_EQ(rig.pauseClock.pauses[0].writtenBefore.substr(rig.transferred), "i\r");
    // Nothing in the compiled program depends on the current, so its listing stays as it was.
    EXPECT_EQ(rig.ppg->compiledPPG, listing);
    EXPECT_TRUE(rig.hooks.errors.empty());
    // Four lines from selecting the row and four from selecting it again after Apply; the "has
    // been modified" line of an ordinary update does not appear.
    EXPECT_EQ(rig.panel.infoMemo().lines().size(), 8u) << "two usage texts and no message";
}

} // namespace
} // namespace znmr::test
