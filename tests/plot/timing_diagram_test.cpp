// The timing diagram of a hand-made program shape, its broken axis and its drawing through the
// recording canvas (6 pixels a character, 13 high), with the geometry worked out by hand.
//
// The shape, at 10 counts a microsecond: channel 1 plays TX+BLANK 5 µs (line 1), a 10 µs delay
// (line 2), RX 5 µs (line 3), a 1 s delay (line 4) and TX 5 µs (line 5), all inside a loop of 8
// (line 0); channel 2 holds DEC for 20 µs (line 1). The axis pieces are 5, 10, 5, 1e6 and 5 µs:
// the median of their distinct durations (5, 10, 1e6) is 10 µs, so T = 20 µs and only the 1 s
// piece is broken, drawn 2 T = 40 wide (20 · (1 + log10(50000) / 2) would be 67): 65 axis units
// in all.
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plot/recording_canvas.h"
#include "plot/timing_diagram.h"
#include "plot/timing_drawing.h"

namespace znmr::plot {
void PrintTo(const TimingSource& s, std::ostream* os) {
    *os << "CH" << s.channel << " line " << s.listingLine << " source " << s.sourceLine;
}
} // namespace znmr::plot

namespace znmr::test {
namespace {

using plot::TimingSource;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Calls = std::vector<std::string>;

constexpr double clockMHz = 10;

// Bit i of a channel's word is the i-th gate of its table.
std::vector<std::string> gatesOn(int channel, std::uint64_t word) {
    static const std::vector<std::vector<std::string>> tables = {
        {"TX", "RX", "TRIG", "BLANK"}, {"DEC"}, {"TX3"}};
    std::vector<std::string> on;
    const auto& table = tables[static_cast<std::size_t>(channel - 1)];
    for (std::size_t i = 0; i < table.size(); ++i)
        if ((word >> i) & 1)
            on.push_back(table[i]);
    return on;
}

sequence::Segment segment(int channel, std::uint64_t start, std::uint64_t counts,
                          std::uint64_t word, int line) {
    sequence::Segment s;
    s.channel = channel;
    s.start = start;
    s.counts = counts;
    s.word = word;
    s.line = line;
    return s;
}

sequence::ProgramShape handMadeShape() {
    sequence::ProgramShape shape;
    shape.segments = {
        segment(1, 0, 50, 0b1001, 1),      segment(2, 0, 200, 0b1, 1),
        segment(1, 50, 100, 0, 2),         segment(1, 150, 50, 0b10, 3),
        segment(1, 200, 0, 0b100, 6), // a zero-length line shows nothing
        segment(1, 200, 10'000'000, 0, 4), segment(1, 10'000'200, 50, 0b1, 5),
    };
    sequence::LoopMark loop;
    loop.channel = 1;
    loop.beginLine = 0;
    loop.endLine = 6;
    loop.count = 8;
    loop.start = 0;
    loop.end = 10'000'250;
    shape.loops = {loop};
    shape.end = {10'000'250, 200, 0};
    return shape;
}

const std::vector<std::vector<int>> sourceLines = {{-1, 10, 11, 12, 13}, {-1, 20}};

plot::TimingDiagram handMadeDiagram() {
    return plot::buildTimingDiagram(handMadeShape(), gatesOn, clockMHz, sourceLines);
}

TEST(TimingDiagram, RowsFollowChannelThenGateFileOrder) {
    const auto d = handMadeDiagram();
    std::vector<std::string> rows;
    for (const auto& r : d.rows)
        rows.push_back("CH" + std::to_string(r.channel) + " " + r.gate);
    // BLANK is on before RX but comes after it in the gate file.
    EXPECT_THAT(rows, ElementsAre("CH1 TX", "CH1 RX", "CH1 BLANK", "CH2 DEC"));
}

TEST(TimingDiagram, BarsCarryTimesListingAndSourceLines) {
    const auto d = handMadeDiagram();
    struct Expected {
        double start, end;
        TimingSource source;
    };
    const std::vector<std::vector<Expected>> bars = {
        {{0, 5, {1, 1, 10}}, {1000020, 1000025, {1, 5, -1}}}, // line 5 is past the table
        {{15, 20, {1, 3, 12}}},
        {{0, 5, {1, 1, 10}}},
        {{0, 20, {2, 1, 20}}},
    };
    ASSERT_EQ(d.rows.size(), bars.size());
    for (std::size_t r = 0; r < bars.size(); ++r) {
        ASSERT_EQ(d.rows[r].bars.size(), bars[r].size()) << d.rows[r].gate;
        for (std::size_t i = 0; i < bars[r].size(); ++i) {
            const auto& bar = d.rows[r].bars[i];
            EXPECT_DOUBLE_EQ(bar.startUs, bars[r][i].start) << d.rows[r].gate << " " << i;
            EXPECT_DOUBLE_EQ(bar.endUs, bars[r][i].end) << d.rows[r].gate << " " << i;
            EXPECT_EQ(bar.source, bars[r][i].source) << d.rows[r].gate << " " << i;
        }
    }
    EXPECT_EQ(d.segments.size(), 6u); // the zero-length line left out
    ASSERT_EQ(d.loops.size(), 1u);
    EXPECT_EQ(d.loops[0].label, "×8");
    EXPECT_EQ(d.loops[0].source, (TimingSource{1, 0, -1}));
    EXPECT_DOUBLE_EQ(d.loops[0].endUs, 1000025);
}

TEST(TimingDiagram, AxisBreaksOnlyThePiecesFarLongerThanTheMedian) {
    const auto d = handMadeDiagram();
    struct Piece {
        double start, end, width;
        bool broken;
    };
    const std::vector<Piece> expected = {
        {0, 5, 5, false},        {5, 15, 10, false},           {15, 20, 5, false},
        {20, 1000020, 40, true}, {1000020, 1000025, 5, false},
    };
    ASSERT_EQ(d.axis.pieces.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& p = d.axis.pieces[i];
        EXPECT_DOUBLE_EQ(p.startUs, expected[i].start) << i;
        EXPECT_DOUBLE_EQ(p.endUs, expected[i].end) << i;
        EXPECT_DOUBLE_EQ(p.width, expected[i].width) << i;
        EXPECT_EQ(p.broken, expected[i].broken) << i;
    }
    EXPECT_DOUBLE_EQ(d.axis.totalWidth(), 65);
    EXPECT_DOUBLE_EQ(d.axis.position(500020), 40); // half-way through the broken piece
}

TEST(TimingDiagram, BrokenPieceGrowsWithEachDecadeUpToItsCap) {
    // Four 1 µs pulses and one delay: T = 2 µs, a delay of T is not broken.
    struct Case {
        std::uint64_t delayCounts;
        double width;
    };
    for (const Case& c : std::vector<Case>{{20, 2}, {200, 3}, {2000, 4}, {2'000'000, 4}}) {
        sequence::ProgramShape shape;
        for (int i = 0; i < 4; ++i)
            shape.segments.push_back(segment(1, static_cast<std::uint64_t>(i) * 10, 10, 1, i));
        shape.segments.push_back(segment(1, 40, c.delayCounts, 0, 4));
        shape.end = {40 + c.delayCounts, 0, 0};
        const auto d = plot::buildTimingDiagram(shape, gatesOn, clockMHz, {});
        ASSERT_EQ(d.axis.pieces.size(), 5u);
        EXPECT_DOUBLE_EQ(d.axis.pieces[4].width, c.width) << c.delayCounts;
    }
}

TEST(TimingDiagram, ShortPiecesAreDrawnAtLeastAnEighthOfTheMedianWide) {
    // Pulses of 5, 5 and 6 µs and a 100 ns strobe: m = 5 µs, T = 10 µs.
    sequence::ProgramShape shape;
    shape.segments = {segment(1, 0, 50, 1, 0), segment(1, 50, 50, 1, 1), segment(1, 100, 60, 1, 2),
                      segment(1, 160, 1, 0b100, 3)};
    shape.end = {161, 0, 0};
    const auto d = plot::buildTimingDiagram(shape, gatesOn, 10, {});
    ASSERT_EQ(d.axis.pieces.size(), 4u);
    EXPECT_NEAR(d.axis.pieces[3].endUs - d.axis.pieces[3].startUs, 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(d.axis.pieces[3].width, 0.625);
    EXPECT_FALSE(d.axis.pieces[3].broken);
}

TEST(TimingDiagram, DurationsAreWrittenInTheirUnit) {
    struct Case {
        double us;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{0, "0"},
                                           {0.025, "25 ns"},
                                           {5, "5 µs"},
                                           {1500, "1.5 ms"},
                                           {1e6, "1 s"},
                                           {1000017, "1.00002 s"},
                                           {999999.9, "1 s"}})
        EXPECT_EQ(plot::formatDuration(c.us), c.text) << c.us;
}

// On 400 x 300: labels 30 wide (BLANK) put the axis's 0 at x = 42 and its end at 400 - 26 =
// 374, 332 pixels for 65 units. Channel 1's header (one loop level, 19 high) runs from y = 4,
// its rows are 23 high from y = 23; channel 2's header from 96, its row from 113; the axis at
// 142.
class TimingDrawing : public ::testing::Test {
protected:
    TimingDrawing() : diagram(handMadeDiagram()), canvas(400, 300) {
        layout = plot::drawTimingDiagram(canvas, diagram);
    }
    plot::TimingDiagram diagram;
    plot::RecordingCanvas canvas;
    plot::TimingLayout layout;
};

TEST_F(TimingDrawing, LaysOutRowsAndAxis) {
    EXPECT_EQ(layout.plotLeft, 42);
    EXPECT_EQ(layout.plotRight, 374);
    std::vector<std::pair<int, int>> rows;
    for (const auto& r : layout.rows)
        rows.emplace_back(r.top, r.bottom);
    EXPECT_THAT(rows, ElementsAre(std::pair{23, 46}, std::pair{46, 69}, std::pair{69, 92},
                                  std::pair{113, 136}));
    EXPECT_EQ(layout.axisTop, 142);
    EXPECT_EQ(layout.minimumHeight, 146); // rows of 15, under the same headers and axis
    struct Column {
        double us;
        int x;
    };
    for (const Column& c :
         std::vector<Column>{{0, 42}, {5, 68}, {20, 144}, {1000020, 348}, {1000025, 374}})
        EXPECT_EQ(layout.x(diagram.axis, c.us), c.x) << c.us;
}

TEST_F(TimingDrawing, DrawsBarsLabelsLoopAndBreaks) {
    const Calls& calls = canvas.calls();
    for (const char* expected : {
             "textOut 8 28 \"TX\"",     // row labels centred in their rows
             "textOut 8 74 \"BLANK\"",  //
             "textOut 4 7 \"CH1\"",     // the channel's header
             "fillRect 42 25 68 44",    // TX, line 1
             "fillRect 348 25 374 44",  // TX, line 5, after the break
             "fillRect 119 48 144 67",  // RX
             "fillRect 42 115 144 134", // DEC
             "textOut 199 5 \"×8\"",    // the loop's count, centred over its bracket
             "moveTo 42 23", "lineTo 42 20", "lineTo 374 20", "lineTo 374 23", "moveTo 243 145",
             "lineTo 247 137",          // the break across the axis at x = 246
             "textOut 237 162 \"1 s\"", // its true duration
             "textOut 53 147 \"5 µs\"", "textOut 101 147 \"15 µs\"", // a boundary time
         })
        EXPECT_THAT(calls, Contains(expected));
    // "20 µs" would touch the "15 µs" before it.
    EXPECT_THAT(calls, Not(Contains(HasSubstr("\"20 µs\""))));
}

TEST_F(TimingDrawing, HitTestFindsTheEventUnderThePixel) {
    struct Case {
        int x, y;
        std::optional<TimingSource> hit;
    };
    const std::vector<Case> cases = {
        {47, 30, TimingSource{1, 1, 10}},  // inside the first TX bar
        {69, 30, TimingSource{1, 1, 10}},  // just past its right edge
        {80, 30, TimingSource{1, 2, 11}},  // no bar there: the delay of that time
        {130, 50, TimingSource{1, 3, 12}}, // RX
        {300, 80, TimingSource{1, 4, 13}}, // the BLANK row in the broken delay: the delay
        {360, 80, TimingSource{1, 5, -1}}, // and after it: the TX line
        {60, 120, TimingSource{2, 1, 20}}, // DEC
        {200, 120, std::nullopt},          // channel 2 has ended
        {100, 10, TimingSource{1, 0, -1}}, // the loop's bracket: its LOOP line
        {300, 200, std::nullopt},          // under the axis
    };
    for (const Case& c : cases)
        EXPECT_EQ(plot::hitTest(diagram, layout, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(TimingDrawing, SelectionHighlightsTheSegmentOverItsChannel) {
    canvas.clear();
    plot::drawTimingDiagram(canvas, diagram, {}, TimingSource{1, 2, 11});
    const Calls& calls = canvas.calls();
    const auto at = std::find(calls.begin(), calls.end(), "brushColor FFC400");
    ASSERT_NE(at, calls.end());
    EXPECT_EQ(*(at + 1), "fillRect 67 23 120 92"); // 5 .. 15 µs through channel 1's rows
}

TEST(TimingDrawingEmpty, SaysSoWhenNoGateIsOn) {
    sequence::ProgramShape shape;
    shape.segments = {segment(1, 0, 100, 0, 1)};
    shape.end = {100, 0, 0};
    const auto d = plot::buildTimingDiagram(shape, gatesOn, clockMHz, {});
    plot::RecordingCanvas canvas(300, 100);
    plot::drawTimingDiagram(canvas, d);
    EXPECT_THAT(canvas.calls(), Contains("textOut 81 43 \"No gate is switched on.\""));
}

} // namespace
} // namespace znmr::test
