// The timing diagram of small compiled programs against times worked out by hand: real times
// after loops, the receiver wait held to the end of the acquisition window, a wait for an outside
// trigger, a repeating asynchronous sequence, and the loop-trigger example.
//
// At the compiler's 160 MHz every program starts with READY and the 1 µs pointer reset (0 .. 1),
// then the scan loop (LOOP0, NA 1) from 1 µs; RELAX is PD, a 1 µs toggle pulse and a receiver
// wait. AL 100 × DW 1 µs makes a 100 µs acquisition window.
#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "plot/program_timing.h"
#include "plot/recording_canvas.h"
#include "plot/timing_drawing.h"
#include "ppg_fixture.h"

namespace znmr::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

const std::string head = lines({"uses = gates.ini;", "AUX PD = 1m;", "AUX NA = 1;", "AUX AL = 100;",
                                "AUX DW = 1u;", "start", "init"});

// A loop of 3 passes of 10 µs (TX 1 .. 3, delay 3 .. 11 drawn), then RX: drawn at 11 µs, real
// 1 + 3 · 10 = 31 µs.
const std::string loopOfThree = head + lines({"loop(1; 3)", "pulse(2u; TX)", "delay(8u)",
                                              "endlp(1)", "pulse(1u; RX)", "relax"});

// Loop 2 (4 passes of 3 µs) inside loop 1 (3 passes): one outer pass is 2 + 12 + 1 = 15 µs. RX
// is drawn at 6 µs, real 1 + 2 + 12 = 15 µs; the last TX drawn at 7 µs, real 1 + 3 · 15 = 46 µs.
const std::string nestedLoops =
    head + lines({"loop(1; 3)", "pulse(2u; TX)", "loop(2; 4)", "delay(3u)", "endlp(2)",
                  "pulse(1u; RX)", "endlp(1)", "pulse(1u; TX)", "relax"});

// RX 1 .. 2, then the wait for the receiver: the window ends at 1 + 100 = 101 µs, so the wait
// holds 99 µs and the TX after it starts at 101 µs.
const std::string receiverWait =
    head + lines({"pulse(1u; RX)", "wait_l(TRIG_R)", "pulse(1u; TX)", "relax"});

class ProgramTiming : public PpgFixture {
protected:
    plot::TimingDiagram diagram(const std::string& program) {
        ppg = compile(program);
        EXPECT_TRUE(ppg->compiled) << diagnostics(*ppg);
        return plot::programTimingDiagram(*ppg);
    }
    std::unique_ptr<TnmrPPG> ppg;
};

const plot::TimingRow* rowOf(const plot::TimingDiagram& d, int channel, const std::string& gate) {
    for (const auto& r : d.rows)
        if (r.channel == channel && r.gate == gate)
            return &r;
    return nullptr;
}

TEST_F(ProgramTiming, BarsAfterLoopsAndWaitsAreWrittenInRealTime) {
    struct Case {
        const char* name;
        std::string program;
        const char* gate;
        std::size_t bar;
        double drawnUs, realUs;
    };
    const std::vector<Case> cases = {
        {"after a loop of 3", loopOfThree, "RX", 0, 11, 31},
        {"inside the first pass", loopOfThree, "TX", 0, 1, 1},
        {"after an inner loop", nestedLoops, "RX", 0, 6, 15},
        {"after the outer loop", nestedLoops, "TX", 1, 7, 46},
        {"after the receiver wait", receiverWait, "TX", 0, 101, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = diagram(c.program);
        const auto* row = rowOf(d, 1, c.gate);
        ASSERT_NE(row, nullptr);
        ASSERT_GT(row->bars.size(), c.bar);
        EXPECT_NEAR(row->bars[c.bar].startUs, c.drawnUs, 1e-9);
        EXPECT_NEAR(d.realUs(row->bars[c.bar].startUs), c.realUs, 1e-9);
    }
}

TEST_F(ProgramTiming, LoopsCarryTheirCountAndOneRealPass) {
    const auto d = diagram(nestedLoops);
    std::vector<std::string> marks;
    for (const auto& l : d.loops)
        if (l.channel == 1)
            marks.push_back(l.label + " " + l.passLabel);
    // The scan loop's pass: 45 µs of loops, the TX, PD and the toggle.
    EXPECT_THAT(marks, ElementsAre("×1 1.047 ms each", "×3 15 µs each", "×4 3 µs each"));
}

TEST_F(ProgramTiming, WaitsAreMarkedWithTheirExpectedLength) {
    struct Expected {
        double startUs, endUs;
        bool lengthKnown;
        std::string label;
    };
    struct Case {
        const char* name;
        std::string program;
        std::vector<Expected> waits; // channel 1's
    };
    const std::vector<Case> cases = {
        // RELAX's wait comes after PD, long after the window: it passes at once.
        {"receiver wait",
         receiverWait,
         {{2, 101, true, "RCVR_BUSY 99 µs"}, {1103, 1103, true, "RCVR_BUSY: idle"}}},
        {"outside trigger",
         head + lines({"wait_h(TRIG_E)", "pulse(1u; RX)", "relax"}),
         {{1, 1, false, "waits for TRIG_E"}, {1003, 1003, true, "RCVR_BUSY: idle"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = diagram(c.program);
        std::vector<plot::TimingWait> waits;
        for (const auto& w : d.waits)
            if (w.channel == 1)
                waits.push_back(w);
        ASSERT_EQ(waits.size(), c.waits.size());
        for (std::size_t i = 0; i < waits.size(); ++i) {
            EXPECT_NEAR(waits[i].startUs, c.waits[i].startUs, 1e-9) << i;
            EXPECT_NEAR(waits[i].endUs, c.waits[i].endUs, 1e-9) << i;
            EXPECT_EQ(waits[i].lengthKnown, c.waits[i].lengthKnown) << i;
            EXPECT_EQ(waits[i].label, c.waits[i].label) << i;
        }
    }
}

TEST_F(ProgramTiming, ReceiverRowShowsTheAcquisitionWindowFromTheRisingEdge) {
    const auto d = diagram(loopOfThree);
    ASSERT_EQ(d.windows.size(), 1u);
    const auto& w = d.windows[0];
    EXPECT_EQ(w.gate, "RX");
    EXPECT_NEAR(w.startUs, 11, 1e-9);
    EXPECT_NEAR(w.endUs, 111, 1e-9);
    EXPECT_EQ(w.label, "AL × DW 100 µs");
    EXPECT_NEAR(d.realUs(w.startUs), 31, 1e-9);
}

// Channel 2's sequence enters at 6 µs (after the 5 µs pulse), plays TX2 3 µs and 2 µs of delay
// and jumps back at 11 µs; channel 1's SYNC pulse ends at 6 + 20 + 1 + 100 µs + 4 counts =
// 127.025 µs, so it would play ceil(121.025 / 5) = 25 passes.
TEST_F(ProgramTiming, ContinueTrainGetsARepeatMarkUpToItsSync) {
    const auto d =
        diagram(head + lines({"pulse(5u; TX)", "async(SEQ)", "delay(20u)", "pulse(1u; RX)",
                              "delay(100u)", "sync(2)", "relax", "", "async(2; SEQ)",
                              "pulse(3u; TX2)", "delay(2u)", "continue"}));
    ASSERT_EQ(d.repeats.size(), 1u);
    const auto& r = d.repeats[0];
    EXPECT_EQ(r.channel, 2);
    EXPECT_NEAR(r.startUs, 6, 1e-9);
    EXPECT_NEAR(r.passEndUs, 11, 1e-9);
    EXPECT_NEAR(r.untilUs, 127.025, 1e-9);
    EXPECT_EQ(r.label, "↻ ×25 until SYNC");
    // Drawn once: one TX2 bar, not a bar for the whole train.
    const auto* tx2 = rowOf(d, 2, "TX2");
    ASSERT_NE(tx2, nullptr);
    ASSERT_EQ(tx2->bars.size(), 1u);
    EXPECT_NEAR(tx2->bars[0].endUs - tx2->bars[0].startUs, 3, 1e-9);
}

// What the drawing writes: the axis in real times, the loop's pass, the marks and the window's
// length (where the window is wide enough for it: not when it ends in a broken delay).
TEST_F(ProgramTiming, DrawingWritesRealTimesAndMarks) {
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> texts;
    };
    const std::string train =
        head +
        lines({"pulse(5u; TX)", "async(SEQ)", "delay(20u)", "pulse(1u; RX)", "delay(100u)",
               "sync(2)", "relax", "", "async(2; SEQ)", "pulse(3u; TX2)", "delay(2u)", "continue"});
    const std::vector<Case> cases = {
        {"loop of 3",
         loopOfThree,
         {"\"31 µs\"", "\"×3\"", "\"10 µs each\"", "\"RCVR_BUSY: idle\""}},
        {"receiver wait",
         receiverWait,
         {"\"RCVR_BUSY 99 µs\"", "\"101 µs\"", "\"AL × DW 100 µs\""}},
        {"train", train, {"\"↻ ×25 until SYNC\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = diagram(c.program);
        plot::RecordingCanvas canvas(1600, 800);
        plot::drawTimingDiagram(canvas, d);
        for (const std::string& text : c.texts)
            EXPECT_THAT(canvas.calls(), Contains(AllOf(StartsWith("textOut "), EndsWith(text))))
                << text;
    }
}

// A click on the line of marks finds the wait there, or the repeat over it. The receiver wait
// is listing line 4 (READY, the reset, LOOP0, RX before it) from program line 8.
TEST_F(ProgramTiming, ClicksOnTheMarksFindTheirLines) {
    const std::string train =
        head +
        lines({"pulse(5u; TX)", "async(SEQ)", "delay(20u)", "pulse(1u; RX)", "delay(100u)",
               "sync(2)", "relax", "", "async(2; SEQ)", "pulse(3u; TX2)", "delay(2u)", "continue"});
    struct Case {
        const char* name;
        std::string program;
        int channel;
        double atUs;
        std::optional<plot::TimingSource> hit; // nullopt: the repeat's own
    };
    const std::vector<Case> cases = {
        {"receiver wait", receiverWait, 1, 2, plot::TimingSource{1, 4, 8}},
        {"repeat", train, 2, 8, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = diagram(c.program);
        plot::RecordingCanvas canvas(1600, 800);
        const plot::TimingLayout l = plot::drawTimingDiagram(canvas, d);
        const auto box = std::find_if(l.channels.begin(), l.channels.end(),
                                      [&c](const auto& b) { return b.channel == c.channel; });
        ASSERT_NE(box, l.channels.end());
        ASSERT_GE(box->marksTop, 0);
        const auto expected = c.hit ? *c.hit : d.repeats.at(0).source;
        EXPECT_EQ(plot::hitTest(d, l, l.x(d.axis, c.atUs), box->marksTop + 2), expected);
    }
}

// The example's RX comes after 1 µs and 16 passes of 52 µs; its wait holds to the window's end
// at 833 + 512 · 2 = 1857 µs; then PD, the toggle and the closing 100004 counts.
TEST(ProgramTimingExample, LoopTriggerReceiverPulseIsAt833Microseconds) {
    TnmrPPG ppg(3, std::string(ZNMR_SOURCE_DIR) + "/examples/loop-trigger.ppg");
    ASSERT_EQ(ppg.loadFromFile(std::string(ZNMR_SOURCE_DIR) + "/examples/loop-trigger.ppg"), 0);
    ppg.compile();
    ASSERT_TRUE(ppg.compiled);
    const auto d = plot::programTimingDiagram(ppg);
    const plot::TimingRow* rx = rowOf(d, 1, "RX");
    ASSERT_NE(rx, nullptr);
    ASSERT_EQ(rx->bars.size(), 1u);
    EXPECT_NEAR(rx->bars[0].startUs, 53, 1e-9); // one pass drawn
    EXPECT_NEAR(d.realUs(rx->bars[0].startUs), 833, 1e-9);
    ASSERT_EQ(d.windows.size(), 1u);
    EXPECT_NEAR(d.realUs(d.windows[0].endUs), 1857, 1e-9);
    EXPECT_NEAR(d.realUs(d.channelEndUs[0]), 1857 + 1e6 + 1 + 100004 / 160.0, 1e-6);
    std::vector<std::string> labels;
    for (const auto& w : d.waits)
        if (w.channel == 1)
            labels.push_back(w.label);
    EXPECT_THAT(labels, ElementsAre("waits for TRIG_E", "RCVR_BUSY 1.023 ms", "RCVR_BUSY: idle"));
}

} // namespace
} // namespace znmr::test
