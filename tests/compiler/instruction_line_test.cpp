// The fixed columns of an instruction line, which the pulser reads by position.
#include "compiler/instruction_line.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>

#include "instruction_match.h"

namespace znmr {
namespace {

TEST(InstructionLine, ColumnsOfAddressOpcodeOperandAndWord) {
    struct Case {
        int index;
        std::uint8_t opcode;
        std::uint64_t operand;
        TlineBitsSet word;
        const char* line;
    };
    const Case cases[] = {
        {0, 0xA1, 0, 0, "000 = A1 0000000000 00000000 00000000"},
        {0xABC, 0xAF, 0x18C, 0x8000000000000001ull, "ABC = AF 000000018C 80000000 00000001"},
        {0xFFF, 0x00, 0xFFFFFFFFFFull, ~0ull, "FFF = 00 FFFFFFFFFF FFFFFFFF FFFFFFFF"},
        // The operand field holds 40 bits; anything above them is not the pulser's.
        {0x7FF, 0xFF, 0x123456789ABull, 0x0123456789ABCDEFull,
         "7FF = FF 23456789AB 01234567 89ABCDEF"},
        // An address past three digits (a listing too long to load) keeps all of its digits.
        {0x1000, 0x10, 5, TlineBitsSet{1} << 40, "1000 = 10 0000000005 00000100 00000000"},
        {0x12345, 0xA2, 1, 1, "12345 = A2 0000000001 00000000 00000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(instructionLine(c.index, c.opcode, c.operand, c.word), c.line);
    }
}

// The pulser (and its simulation) takes a line only when every column is where it belongs;
// what the compiler writes must read back to the same fields.
TEST(InstructionLine, ParsesItsOwnLinesAndRefusesAnythingOffColumn) {
    struct Case {
        const char* label;
        std::string line;
        std::optional<Instruction> expected;
    };
    const Case cases[] = {
        {"written by instructionLine",
         instructionLine(0x2A, opcode::OUT_SHAPED, 0x18C, 0x8000000000000001ull),
         Instruction{0x2A, 0xAF, 0x18C, 0x8000000000000001ull}},
        {"lower-case digits", "00a = af 00000000ff 0000000a 0000000b",
         Instruction{10, 0xAF, 0xFF, 0xA0000000Bull}},
        // A line from a text file is trimmed by whoever reads the file, not here.
        {"trailing CR", "001 = FF 0000000000 00000000 00000000\r", std::nullopt},
        {"four-digit address", instructionLine(0x1000, opcode::OUT, 5, 0), std::nullopt},
        {"short operand", "001 = A1 00000000 00000000 00000000", std::nullopt},
        {"non-hex digit", "001 = A1 000000000G 00000000 00000000", std::nullopt},
        {"missing separator", "001 - A1 0000000000 00000000 00000000", std::nullopt},
        {"blank moved", "001 = A1 0000000000 0000000000000000 ", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<Instruction> got = parseInstructionLine(c.line);
        test::expectInstruction(got, c.expected);
    }
}

TEST(InstructionLine, StartsAsALineWithAnAddressAndItsSeparator) {
    const std::pair<const char*, bool> cases[] = {
        {"005 = ", true},    {"00F = A1 00", true}, {"005 =", false}, {"05 = A1", false},
        {"G05 = A1", false}, {"CH1", false},        {"", false},
    };
    for (const auto& [line, starts] : cases)
        EXPECT_EQ(startsAsInstructionLine(line), starts) << '"' << line << '"';
}

// The live update rewrites one field and leaves the others as they were written.
TEST(InstructionLine, RewritesOneFieldInPlace) {
    const std::string line = "01C = A1 000000031C 00000000 00000001";
    EXPECT_EQ(withOperand(line, 0x123), "01C = A1 0000000123 00000000 00000001");
    EXPECT_EQ(withOutputWord(line, 0x8000000000000002ull), "01C = A1 000000031C 80000000 00000002");
    EXPECT_EQ(outputWordOf("01C = A1 000000031C 40000000 0000000F"), 0x400000000000000Full);
    // A line cut short (an unfilled placeholder) gets its missing columns as blanks.
    EXPECT_EQ(withOperand("005 = AA", 7), "005 = AA 0000000007                  ");
    EXPECT_EQ(withOutputWord("005 = AA", 1), "005 = AA            00000000 00000001");
    EXPECT_EQ(outputWordOf("005 = AA"), 0u);
    EXPECT_EQ(opcodeText(opcode::END_LOOP2), "1A");
    EXPECT_EQ(opcodeText(opcode::END_PPG), "00");
}

} // namespace
} // namespace znmr
