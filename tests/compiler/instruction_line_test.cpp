// The fixed columns of an instruction line, which the pulser reads by position.
#include "compiler/instruction_line.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace znmr
