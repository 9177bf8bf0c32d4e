// Run control over the simulated spectrometer in virtual time: a run to its end and a run
// stopped by the operator with their memo lines and bytes, hypercomplex acquisition with its NA
// loop lines, repeat scan giving NA back, the acquisition phase, the option boxes, the
// overwrite question, a run with the link closed, and a long run whose every sample is checked.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/run_controller.h"
#include "run_rig.h"
#include "simulator/spectrometer.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using acquisition::RunController;
using sim::SimulatedPort;

using Texts = std::vector<std::string>;

// Drives the run controller as an operator would, by clicks, key presses and box texts, and checks
// what follows in its controls and memo, in the bytes the simulated devices were sent and in the
// summed records. The RunTest cases begin with rig(), which compiles a program, builds the
// controller and, unless told otherwise, opens the link. A test then marks how much has been
// written, acts, and pumps the dispatcher until a condition holds before it compares. The wall
// clock is fixed, so the memo's times can be compared as plain text.
TEST(RunTimeText, PlainNumbersWithoutLeadingZeros) {
    EXPECT_EQ(acquisition::runTimeText(FixedWallClock().localNow()), "2013/5/13 9:5:0");
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    EXPECT_EQ(acquisition::runTimeText(t), "2026/12/31 23:59:58");
}

// Stands in for the window: it keeps questions and errors in order and counts the saves. A
// question is answered yes unless the test clears answer first.
struct Hooks final : acquisition::RunHooks {
    bool confirm(const std::string& q) override {
        questions.push_back(q);
        return answer;
    }
    void showError(const std::string& t) override { errors.push_back(t); }
    std::string dataFilePath() const override { return folder; }
    std::string dataFile() const override { return file; }
    void saveDataSet() override { ++saves; }
    Texts questions;
    Texts errors;
    bool answer = true;
    std::string folder;
    std::string file;
    int saves = 0;
};

// PD 1 ms keeps a scan short; NA, AL and the pulse are the test's.
std::string program(int na, int al = 16) {
    // DELAY(ACQTIME) aside, na and al are the only parts that vary; the tests below rely on the 5u
    // pulse and on DW = 10u for their expected numbers.
    return lines({"uses = gates.ini;", "TIME T90 = 5u;", "AUX PD = 1m;",
                  "AUX NA = " + std::to_string(na) + ";", "AUX AL = " + std::to_string(al) + ";",
                  "AUX DW = 10u;", "start", "init", "pulse(T90; TX)", "pulse(1u; RX)",
                  "delay(ACQTIME)", "relax"});
}

class RunTest : public RunRig {
protected:
    // With pattern the receiver sends counted samples instead of a signal; with open false the
    // link stays closed. ASSERT_TRUE needs a function returning void, so the results are left in
    // members.
    void rig(const std::string& text, bool pattern = false, bool open = true) {
        ppg = compile(text);
        ASSERT_TRUE(ppg->compiled) << diagnostics(*ppg);
        build(hooks, pattern);
        // Goes on after build(), which provides run. Variable changes the controller asks for pass
        // through the fixture's variables.
        run->setVariableSetter(
            [this](int i, TUnitOfTime u, double v) { return variables->setVariable(i, u, v); });
        if (open)
            openLink();
    }
    // Bytes written since mark.
    std::string pulserSince(std::size_t mark) const {
        // A mark equal to the present size gives an empty string, so "nothing was sent" is a
        // comparison with "".
        return sim->writtenText(SimulatedPort::pulser).substr(mark);
    }
    std::string receiverSince(std::size_t mark) const {
        return sim->writtenText(SimulatedPort::receiver).substr(mark);
    }
    // Taken after rig(), a mark leaves out what was written while the link was opened.
    std::size_t pulserMark() const { return sim->writtenText(SimulatedPort::pulser).size(); }
    std::size_t receiverMark() const { return sim->writtenText(SimulatedPort::receiver).size(); }
    // Copies the samples inside with(), so a test can hold one state and compare it with a later
    // one. k must be below records().
    std::vector<std::complex<double>> record(std::uint32_t k) const {
        return run->acquiredData()->with([k](const TFID_2D& set) {
            std::vector<std::complex<double>> z;
            for (std::uint32_t i = 0; i < set.FID[k].AL(); ++i)
                z.emplace_back(set.FID[k].real.sig[i], set.FID[k].imag.sig[i]);
            return z;
        });
    }

    Hooks hooks;
};

TEST_F(RunTest, ARunToItsEnd) {
    rig(program(3));
    const auto p = pulserMark();
    const auto r = receiverMark();
    run->runStopButtonClick();
    settle();
    EXPECT_TRUE(run->running());
    EXPECT_EQ(run->controls().runStopCaption, "Stop");
    EXPECT_FALSE(run->controls().transferEnabled);
    EXPECT_TRUE(run->controls().acqPhaseReadOnly);
    ASSERT_TRUE(pump([&] { return controls.finished == 1; }));

    EXPECT_EQ(run->infoMemo().lines(), (Texts{"", "Sequence started at 2013/5/13 9:5:0.",
                                              "Sequence FINISHED at 2013/5/13 9:5:0."}));
    EXPECT_EQ(pulserSince(p), "G\r");
    // "G" after the prompt, then the pulser's end mark echoed.
    EXPECT_EQ(pulser->terminal().last(), "G*");
    // The settings, each character its own write, then the run's G and a CR per block.
    const std::string settings = receiverSince(r);
    EXPECT_EQ(settings.substr(0, 17), "\rSET AL 0000000F\r") << "the drain's CR, then AL - 1";
    EXPECT_NE(settings.find("SET NA 00000003\rSET DW 00000190\rSET ST 00000001\rSET AF 00000004\r"),
              std::string::npos);
    EXPECT_NE(settings.find("G\r\r\r\r"), std::string::npos);
    EXPECT_EQ(run->reception()->blocksReceived(), 3u);

    EXPECT_FALSE(run->running());
    EXPECT_EQ(run->controls().runStopCaption, "Run");
    EXPECT_TRUE(run->controls().runStopEnabled);
    EXPECT_FALSE(run->controls().acqPhaseReadOnly);
    EXPECT_EQ(run->controls().acqCountText, "3/3 scans");
    ASSERT_EQ(records(), 1u);
    run->acquiredData()->with([](const TFID_2D& set) { EXPECT_EQ(set.FID[0].actualNA, 3); });
    // Three scans of the 90° pulse, 20000 per scan on the −y axis.
    EXPECT_NEAR(-record(0)[0].imag(), 60000, 600);
    EXPECT_EQ(hooks.saves, 0); // automatic save is off
}

TEST_F(RunTest, StopWritesTheCounterIntoTheAbortLineAndSendsI) {
    rig(program(100000));
    const auto p = pulserMark();
    run->runStopButtonClick();
    settle();
    ASSERT_TRUE(pump([&] { return run->reception()->blocksReceived() >= 3; }));
    run->runStopButtonClick();
    settle();
    const std::string counter = run->controls().acqCountText;
    EXPECT_NE(counter.find("/100000 scans"), std::string::npos) << counter;
    EXPECT_EQ(run->infoMemo().lines(),
              (Texts{"", "Sequence started at 2013/5/13 9:5:0.",
                     "Sequence aborted (" + counter + ") at 2013/5/13 9:5:0."}));
    EXPECT_EQ(pulserSince(p), "G\rI\r");
    EXPECT_EQ(pulser->terminal().last(), "GI");
    EXPECT_FALSE(run->running());
    EXPECT_TRUE(run->aborted());
    EXPECT_EQ(run->controls().runStopCaption, "Run");
    EXPECT_TRUE(run->controls().variableEditEnabled);
    EXPECT_TRUE(run->controls().repeatScanEnabled);
    // The simulator's "*" never comes for a stopped run.
    dispatcher.runUntil([] { return false; }, 20ms);
    EXPECT_EQ(controls.finished, 0);
}

TEST_F(RunTest, HypercomplexSendsTheNaLoopsAtTwiceNaAndFillsTwoRecords) {
    rig(program(5));
    run->stepRadioButton2Click();
    ASSERT_TRUE(run->controls().stepBoxEnabled);
    const auto p = pulserMark();
    run->nstComboBoxChange(1);
    EXPECT_EQ(run->NST(), 2);
    EXPECT_FALSE(run->options().stepEvery) << "hypercomplex transfers every scan";
    // NA is used at INIT, line 002 of every channel (after READY and the pointer reset).
    std::string expected;
    for (int n = 1; n <= 3; ++n)
        expected += "CH" + std::to_string(n) + "\r002 = 10 000000000A 00000000 00000000\r";
    EXPECT_EQ(pulserSince(p), expected + "CH1\r\r");
    EXPECT_EQ(sim->listing(1)[2], "002 = 10 000000000A 00000000 00000000");

    const auto r = receiverMark();
    run->runStopButtonClick();
    settle();
    ASSERT_TRUE(pump([&] { return controls.finished == 1; }));
    EXPECT_NE(receiverSince(r).find("SET NA 0000000A"), std::string::npos);
    ASSERT_EQ(records(), 2u);
    EXPECT_EQ(run->controls().acqCountText, "5 (2)/5 scans");
    EXPECT_EQ(run->reception()->blocksReceived(), 10u);
    for (std::uint32_t k = 0; k < 2; ++k)
        EXPECT_NEAR(-record(k)[0].imag(), 5 * 20000.0, 1000) << k;
}

// A new compile returns the scan type to normal without a word to the pulser, which still holds
// the old program.
TEST_F(RunTest, ResettingTheScanTypeSendsNothing) {
    rig(program(5));
    run->nstComboBoxChange(1);
    ASSERT_EQ(run->NST(), 2);
    // Marked after the change to hypercomplex, which does write to the pulser.
    const auto p = pulserMark();
    run->resetScanType();
    EXPECT_EQ(run->NST(), 1);
    EXPECT_EQ(run->options().nstIndex, 0);
    EXPECT_EQ(pulserSince(p), "");
}

TEST_F(RunTest, RepeatScanOnThenOffGivesNaBackExactly) {
    rig(program(7));
    const int na = ppg->Variables.index("NA");
    run->repeatScanCheckBoxClick(true);
    EXPECT_TRUE(run->controls().fftVisible);
    EXPECT_EQ(ppg->Variables[na].Value, 9999999);
    // Hex 98967F is 9999999, so the pulser's loop has the new count as well as the compiled
    // program.
    EXPECT_EQ(sim->listing(1)[2], "002 = 10 000098967F 00000000 00000000");
    // Switched on only to show that ending the repeat scan clears it too.
    run->fftRepeatScanCheckBoxClick(true);
    run->repeatScanCheckBoxClick(false);
    EXPECT_FALSE(run->options().fftRepeatScan);
    // The 7 must come back in all three places: the saved value, the program's variable and the
    // pulser's loop line.
    EXPECT_EQ(run->savedNA(), 7);
    EXPECT_EQ(ppg->Variables[na].Value, 7);
    EXPECT_EQ(sim->listing(1)[2], "002 = 10 0000000007 00000000 00000000");
}

TEST_F(RunTest, ARepeatScanKeepsTheLatestBlockUntilStopped) {
    rig(program(2));
    run->repeatScanCheckBoxClick(true);
    run->runStopButtonClick();
    settle();
    EXPECT_FALSE(run->controls().acqPhaseReadOnly) << "the phase may change during a repeat scan";
    ASSERT_TRUE(pump([&] { return run->reception()->blocksReceived() >= 4; }));
    run->stopRun();
    settle();
    EXPECT_EQ(run->infoMemo().lines().back(), "Sequence aborted (Repeat scan) at 2013/5/13 9:5:0.");
    // One block's worth, not a sum.
    EXPECT_NEAR(-record(0)[0].imag(), 20000, 600);
}

TEST_F(RunTest, AnAcquisitionPhaseTypedTwiceRotatesOnce) {
    rig(program(2));
    // Without data the edit goes back to 0.
    run->setAcqPhaseText("30");
    EXPECT_FALSE(run->acqPhaseEditKeyPress('5'));
    EXPECT_EQ(run->options().acqPhaseText, "0");

    run->runStopButtonClick();

    settle();
    ASSERT_TRUE(pump([&] { return controls.finished == 1; }));
    const auto before = record(0);
    EXPECT_FALSE(run->acqPhaseEditKeyPress('a'));
    EXPECT_TRUE(run->acqPhaseEditKeyPress('3'));
    EXPECT_TRUE(run->acqPhaseEditKeyPress('.'));
    run->setAcqPhaseText("30");
    run->acqPhaseEditKeyPress(13);
    const auto turned = std::polar(1.0, 30 * 3.14159265358979 / 180);
    for (std::size_t i : {0u, 5u, 15u})
        EXPECT_LT(std::abs(record(0)[i] - before[i] * turned), 1e-6 * std::abs(before[0]));
    const auto once = record(0);
    run->acqPhaseEditKeyPress(13);
    EXPECT_EQ(record(0), once);
    run->acquiredData()->with([](const TFID_2D& set) { EXPECT_EQ(set.acqPhase(), 30.0f); });

    run->setAcqPhaseText("3..0");
    run->acqPhaseEditKeyPress(13);
    EXPECT_EQ(hooks.errors, (Texts{"Acq Phase: Invalid number."}));
    EXPECT_EQ(record(0), once);
}

TEST_F(RunTest, TheDataTransferBoxTakesDigitsAndMakesZeroOne) {
    rig(program(2));
    EXPECT_FALSE(run->stepComboBoxKeyPress('x'));
    EXPECT_TRUE(run->stepComboBoxKeyPress('0'));
    // 8 is Backspace, which has to pass the digit filter for the box to be editable.
    EXPECT_TRUE(run->stepComboBoxKeyPress(8));
    run->setStepText("0");
    run->stepComboBoxKeyPress(13);
    EXPECT_EQ(run->options().stepText, "1");
    // The second button takes the step from the box, 4; the first one gives 1 whatever the box
    // holds, and disables it.
    run->setStepText("4");
    run->stepRadioButton2Click();
    EXPECT_EQ(run->STEP(), 4);
    run->stepRadioButton1Click();
    EXPECT_EQ(run->STEP(), 1);
    EXPECT_FALSE(run->controls().stepBoxEnabled);
    // Spin noise saves a text file and transfers every scan.
    run->stepRadioButton2Click();
    run->spinNoiseCheckBoxClick(true);
    EXPECT_TRUE(run->options().saveTextData);
    EXPECT_FALSE(run->options().stepEvery);
}

TEST_F(RunTest, RefusingToOverwriteStartsNothing) {
    rig(program(2));
    hooks.folder = dir.path().string();
    hooks.file = dir.write("data.sm2d", "old").string();
    hooks.answer = false;
    run->setAutoSave(true);
    const auto p = pulserMark();
    const auto r = receiverMark();
    run->runStopButtonClick();
    settle();
    EXPECT_EQ(hooks.questions, (Texts{hooks.folder + " already exists. Overwrite?"}));
    EXPECT_FALSE(run->running());
    EXPECT_EQ(pulserSince(p), "");
    EXPECT_EQ(receiverSince(r), "");

    // Yes runs, and the finished run saves.
    hooks.answer = true;
    run->runStopButtonClick();
    settle();
    ASSERT_TRUE(pump([&] { return controls.finished == 1; }));
    EXPECT_EQ(hooks.saves, 1);
    EXPECT_FALSE(run->controls().pathEnabled == false);
}

TEST_F(RunTest, WithTheLinkClosedTheRunOnlyChangesItsState) {
    rig(program(2), false, false);
    run->runStopButtonClick();
    settle();
    EXPECT_TRUE(run->running());
    EXPECT_EQ(run->controls().runStopCaption, "Stop");
    EXPECT_EQ(run->reception(), nullptr);
    EXPECT_EQ(run->infoMemo().lines(), (Texts{"", "Sequence started at 2013/5/13 9:5:0."}));
    run->runStopButtonClick();
    settle();
    EXPECT_FALSE(run->running());
    EXPECT_EQ(run->controls().runStopCaption, "Run");
    EXPECT_EQ(run->infoMemo().lines().back(), "Sequence aborted () at 2013/5/13 9:5:0.");
    EXPECT_EQ(sim->writtenText(SimulatedPort::pulser), "");
    EXPECT_EQ(sim->writtenText(SimulatedPort::receiver), "");
}

TEST_F(RunTest, WithoutACompiledProgramRunDoesNothing) {
    rig(program(2));
    run->setProgram(nullptr);
    const auto p = pulserMark();
    run->runStopButtonClick();
    settle();
    EXPECT_FALSE(run->running());
    EXPECT_EQ(pulserSince(p), "");
    run->repeatScanCheckBoxClick(true);
    EXPECT_FALSE(run->options().repeatScan);
    run->nstComboBoxChange(1);
    EXPECT_EQ(run->options().nstIndex, 0);
}

TEST_F(RunTest, LeftoverReceiverBytesAreDiscardedAtTheStart) {
    rig(program(2));
    sim->inject(SimulatedPort::receiver, "12345");
    run->runStopButtonClick();
    settle();
    ASSERT_TRUE(pump([&] { return controls.finished == 1; }));
    EXPECT_EQ(heard.front(), "Garbage data in the buffer discarded (5/5).");
    // The memo itself starts afresh with the run.
    EXPECT_EQ(run->infoMemo().lines().front(), "");
}

// The window's links send from their own threads (the receiver's settings and drains, the
// pulser's lines and pauses): a run, with garbage waiting before it, puts the same bytes on
// both devices in the same order, and the memo and the receiver terminal hear the same, as when
// the main thread sends and waits itself.
TEST_F(RunTest, TheLinksThreadsSendARunAsTheMainThreadDoes) {
    struct Heard {
        std::string pulser;
        std::string receiver;
        Texts memo;
        Texts terminal;
    };
    const auto runOnce = [this](bool fromThreads) {
        ppg = compile(program(3));
        build(hooks);
        controls.finished = 0;
        heard.clear();
        pulser->setSendFromThread(fromThreads);
        receiver->setSendFromThread(fromThreads ? &dispatcher : nullptr);
        openLink();
        sim->inject(SimulatedPort::receiver, "12345");
        const auto p = pulserMark();
        const auto r = receiverMark();
        run->runStopButtonClick();
        settle();
        EXPECT_TRUE(pump([&] { return controls.finished == 1 && !receiver->busy(); }));
        Heard h{pulserSince(p), receiverSince(r), heard, receiver->terminal().lines()};
        release();
        return h;
    };
    const Heard main = runOnce(false);
    const Heard threads = runOnce(true);
    EXPECT_EQ(main.receiver.substr(0, 17), "\rSET AL 0000000F\r");
    EXPECT_EQ(main.memo.front(), "Garbage data in the buffer discarded (5/5).");
    EXPECT_EQ(threads.pulser, main.pulser);
    EXPECT_EQ(threads.receiver, main.receiver);
    EXPECT_EQ(threads.memo, main.memo);
    EXPECT_EQ(threads.terminal, main.terminal);
}

// Ten thousand blocks, each sample checked through the sums: a single byte lost or repeated
// anywhere would shift every later sample and change them.
TEST_F(RunTest, TenThousandBlocksLoseNoSample) {
    constexpr int na = 10000;
    constexpr std::uint32_t al = 8;
    rig(program(na, al), true);
    filter.chooseOff();
    run->runStopButtonClick();
    settle();
    ASSERT_TRUE(pump([&] { return controls.finished == 1; }));
    EXPECT_EQ(run->reception()->blocksReceived(), static_cast<std::uint64_t>(na));
    EXPECT_EQ(run->reception()->blocksCutShort(), 0u);
    EXPECT_EQ(heard.size(), 3u) << "no garbage line";
    double sumB = 0;
    for (int b = 0; b < na; ++b)
        sumB += (b % 4096) * 65536.0;
    const auto z = record(0);
    for (std::uint32_t j = 0; j < al; ++j) {
        const double re = sumB + na * static_cast<double>(j);
        EXPECT_EQ(z[j].real(), re) << j;
        EXPECT_EQ(z[j].imag(), -re - na) << j;
    }
}

} // namespace
} // namespace znmr::test
