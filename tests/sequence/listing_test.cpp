// Instruction lines and output words as the simulated pulser reads them back.
#include <gtest/gtest.h>

#include "instruction_match.h"
#include "sequence/gate_map.h"
#include "sequence/listing.h"
#include "sequence/phase_memory.h"

namespace znmr::sequence {
namespace {

// One line of listing text and what decoding it must give; an empty expected value means the line
// has to be refused, not decoded to some default.
struct DecodeCase {
    const char* label;
    std::string line;
    std::optional<Instruction> expected;
};

Instruction instr(int address, std::uint8_t opcode, std::uint64_t operand, std::uint64_t word) {
    return {address, opcode, operand, word};
}

// The last two hex groups form one 64-bit word, the first being the upper half: 0000000a 0000000b
// reads as 0xA0000000B. Column positions count as much as the digits, so a line of the right
// length with one blank moved is refused, while lower-case hex and a trailing carriage return are
// accepted.
TEST(DecodeInstruction, ReadsWellFormedLinesAndRefusesTheRest) {
    const std::vector<DecodeCase> cases = {
        {"out", "003 = A1 000000031C 00000000 00000001", instr(3, 0xA1, 0x31C, 1)},
        {"upper field", "7FF = A1 0000000000 C0000000 00000000",
         instr(0x7FF, 0xA1, 0, 0xC000000000000000ULL)},
        {"40-bit operand", "010 = 10 FFFFFFFFFF 12345678 9ABCDEF0",
         instr(16, 0x10, 0xFFFFFFFFFFULL, 0x123456789ABCDEF0ULL)},
        {"lower-case digits", "00a = af 00000000ff 0000000a 0000000b",
         instr(10, 0xAF, 0xFF, 0xA0000000BULL)},
        {"trailing CR", "001 = FF 0000000000 00000000 00000000\r", instr(1, 0xFF, 0, 0)},
        {"empty", "", std::nullopt},
        {"unfilled ASYNC", "005 = ", std::nullopt},
        {"short operand", "001 = A1 00000000 00000000 00000000", std::nullopt},
        {"non-hex digit", "001 = A1 000000000G 00000000 00000000", std::nullopt},
        {"missing separator", "001 - A1 0000000000 00000000 00000000", std::nullopt},
        {"blank moved", "001 = A1 0000000000 0000000000000000 ", std::nullopt},
        {"too long", "001 = A1 0000000000 00000000 000000000", std::nullopt},
        {"text", "hello, pulser", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto got = decodeInstruction(c.line);
        test::expectInstruction(got, c.expected);
    }
}

// A bad line keeps its slot, so the index in the result still equals the address. Line "005"
// stands at index 2 and therefore becomes END_PPG at address 2, and the valid line after it is
// still decoded at 3.
TEST(DecodeListing, MalformedOrMisplacedLinesBecomeEndPpgAtTheirPosition) {
    const auto code = decodeListing({
        "000 = FF 0000000000 00000000 00000000",
        "garbage",
        "005 = A1 0000000010 00000000 00000001", // claims another position
        "003 = A1 0000000010 00000000 00000001",
    });
    // Stops the test on a wrong size, because the loop below indexes the expected table by the
    // size of the decoded code.
    ASSERT_EQ(code.size(), 4U);
    const std::vector<std::pair<int, std::uint8_t>> expected = {
        {0, opcode::READY}, {1, opcode::END_PPG}, {2, opcode::END_PPG}, {3, opcode::OUT}};
    for (std::size_t i = 0; i < code.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(code[i].address, expected[i].first);
        EXPECT_EQ(code[i].opcode, expected[i].second);
    }
    EXPECT_EQ(code[1].word, 0U);
    EXPECT_EQ(code[3].operand, 0x10U);
}

// A gate table with one gate of each width that matters, some lines out of order.
TGates sampleGates() {
    TGates g;
    g.add("TX", "LOGIC");
    // gate.back() is the gate added last, so the assignments must directly follow their own add
    // call. The first argument is the value bit, the second the output line.
    g.gate.back()->gateAssign(0, 0);
    g.add("Sel", "INTEGER", 3);
    g.gate.back()->gateAssign(0, 9);
    g.gate.back()->gateAssign(1, 11);
    g.gate.back()->gateAssign(2, 10);
    g.add("HIGH", "LOGIC_VECTOR", 2);
    g.gate.back()->gateAssign(0, 63);
    g.gate.back()->gateAssign(1, 70); // no such line: always reads 0
    g.add("RX2", "LOGIC");
    g.gate.back()->setChannel(2);
    g.gate.back()->gateAssign(0, 1);
    return g;
}

// Names match whatever their case. Full scale follows from the width alone, so HIGH still reports
// 3 although its upper bit can never be read and its value stops at 1. An unknown gate gives an
// undefined field that reads 0 with full scale 0.
TEST(GateMap, FieldsReadTheirLinesAsValueBits) {
    const GateMap map(sampleGates());
    struct Case {
        const char* gate;
        std::uint64_t word;
        std::uint64_t value;
        std::uint64_t fullScale;
    } const cases[] = {
        {"tx", 0x1, 1, 1},
        {"TX", 0x2, 0, 1},
        {"SEL", 1ULL << 9, 1, 7},
        {"sel", 1ULL << 10, 4, 7},
        {"SEL", (1ULL << 11) | (1ULL << 9), 3, 7},
        {"HIGH", 1ULL << 63, 1, 3},
        {"HIGH", ~0ULL, 1, 3},
        {"NOPE", ~0ULL, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gate);
        const GateField f = map.field(c.gate);
        EXPECT_EQ(f.value(c.word), c.value);
        EXPECT_EQ(f.fullScale(), c.fullScale);
    }
    EXPECT_FALSE(map.field("NOPE").defined());
    // SEL is listed with just one of its three lines set, so any nonzero value counts as on. Bit
    // 0x2 adds nothing, since its only gate belongs to channel 2.
    EXPECT_EQ(map.gatesOn(1, 0x1 | (1ULL << 10) | 0x2), (std::vector<std::string>{"TX", "SEL"}));
    EXPECT_EQ(map.gatesOn(2, 0x3), (std::vector<std::string>{"RX2"}));
    EXPECT_TRUE(map.gatesOn(3, ~0ULL).empty());
}

TEST(GateMap, FromFileReportsTheFilesMessages) {
    std::string error;
    EXPECT_FALSE(GateMap::fromFile("/nonexistent/gates.ini", error));
    EXPECT_EQ(error, "Gate definition file \"/nonexistent/gates.ini\" is not found.");
    const auto map =
        GateMap::fromFile(std::string(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates", error);
    // Must hold before the map is dereferenced below.
    ASSERT_TRUE(map);
    // Mixed-case names in the file are the same gates as their upper-case spellings.
    EXPECT_EQ(map->field("F1PhaseList").lines, map->field("F1PHASELIST").lines);
    EXPECT_TRUE(map->phaseMachine(1).acqSelect.defined());
    EXPECT_FALSE(map->phaseMachine(2).acqSelect.defined());
    EXPECT_EQ(map->phaseMachine(2).toggle.channel, 2);
}

// One bit per phase-machine gate: lines 0..9 and an 8-bit phase on 10..17.
struct Machine {
    PhaseMachineGates gates;
    Machine() {
        // Builds a field of a single line on channel 1.
        auto line = [](int l) { return GateField{1, {l}}; };
        gates.listSelect = {1, {0, 1, 2}};
        gates.cycleInit = line(3);
        gates.mode = {1, {4, 5}};
        gates.command = line(6);
        gates.pointerInit = line(7);
        gates.toggle = line(8);
        gates.acqSelect = line(9);
        gates.phase = {1, {10, 11, 12, 13, 14, 15, 16, 17}};
        gates.listLength = {1, {18, 19, 20}};
        gates.acqPhase = {1, {21, 22}};
    }
    static std::uint64_t list(std::uint64_t k) { return k; }
    static constexpr std::uint64_t init = 1U << 3, command = 1U << 6, pointer = 1U << 7,
                                   toggle = 1U << 8, acq = 1U << 9;
    static std::uint64_t mode(std::uint64_t m) { return m << 4; }
    static std::uint64_t phase(std::uint64_t code) { return code << 10; }
    static std::uint64_t length(std::uint64_t n) { return n << 18; }
    static std::uint64_t acqCode(std::uint64_t q) { return q << 21; }
};

// Command with mode 2 sets the selected list's length, and with mode 1 stores a phase at its
// pointer. Toggle moves the pointer on, so it has to come between two stores or the second would
// overwrite the first.
TEST(PhaseMemory, LengthEntriesPointersAndToggles) {
    PhaseMemory mem(Machine{}.gates);
    using M = Machine;
    const std::uint64_t loadSteps[] = {
        M::init,
        M::command | M::list(2) | M::mode(2) | M::length(3),
        M::pointer | M::list(2) | M::mode(1) | M::phase(0),
        M::command | M::list(2) | M::mode(1) | M::phase(0),
        M::toggle | M::list(2) | M::mode(1) | M::phase(85),
        M::command | M::list(2) | M::mode(1) | M::phase(85),
        M::toggle | M::list(2) | M::mode(1) | M::phase(255),
        M::command | M::list(2) | M::mode(1) | M::phase(255),
        M::command | M::acq | M::mode(2) | M::length(2),
        M::command | M::acq | M::mode(1) | M::acqCode(3),
        M::toggle | M::acq,
        M::command | M::acq | M::mode(1) | M::acqCode(2),
    };
    for (const auto w : loadSteps)
        mem.apply(w);
    EXPECT_EQ(mem.list(2).length, 3U);
    EXPECT_EQ(mem.list(2).pointer, 2U);
    // Phase codes are scaled so that 255 is a full turn: 85 * 360 / 255 = 120 degrees.
    EXPECT_DOUBLE_EQ(mem.list(2).entries[1], 120.0);
    EXPECT_DOUBLE_EQ(mem.list(2).entries[2], 360.0);
    EXPECT_EQ(mem.list(1).length, 0U);
    // A list whose length was never set has no phase to give, and neither has a word that selects
    // no list.
    EXPECT_FALSE(mem.listPhase(M::list(1)));
    EXPECT_FALSE(mem.listPhase(0));
    EXPECT_DOUBLE_EQ(*mem.listPhase(M::list(2)), 360.0);

    // No list selected: every pointer, the acquisition list's too.
    mem.apply(M::pointer);
    EXPECT_DOUBLE_EQ(*mem.listPhase(M::list(2)), 0.0);
    EXPECT_EQ(mem.acqPhase(), 3);
    // Each list wraps at its own length. From pointer 0, the list of three goes 1, 2, 0 and the
    // acquisition list of two goes 1, 0, 1. Each applied word with toggle set counts as a step,
    // even when the word before it was the same.
    const std::vector<std::pair<double, int>> afterToggles = {{120, 2}, {360, 3}, {0, 2}};
    for (const auto& [phase, acq] : afterToggles) {
        mem.apply(M::toggle);
        EXPECT_DOUBLE_EQ(*mem.listPhase(M::list(2)), phase);
        EXPECT_EQ(mem.acqPhase(), acq);
    }
    // A selected list alone moves.
    mem.apply(M::toggle | M::list(2));
    EXPECT_EQ(mem.list(2).pointer, 1U);
    EXPECT_EQ(mem.acqList().pointer, 1U);

    // Init drops the lengths and entries rather than just rewinding the pointers, so both lookups
    // come back empty.
    mem.apply(M::init);
    EXPECT_FALSE(mem.listPhase(M::list(2)));
    EXPECT_FALSE(mem.acqPhase());
}

// With default gates no field has any lines, so even a word with all bits set must change nothing.
TEST(PhaseMemory, WithoutGatesNothingIsStored) {
    PhaseMemory mem;
    mem.apply(~0ULL);
    EXPECT_FALSE(mem.listPhase(~0ULL));
    EXPECT_FALSE(mem.acqPhase());
}

} // namespace
} // namespace znmr::sequence
