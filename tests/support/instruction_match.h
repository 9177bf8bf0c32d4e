#pragma once

// Whether an instruction read back from a line is the one expected, field by field, or both
// are absent: the listing's readers and the compiler's own reader are held to the same fields.

#include <gtest/gtest.h>

#include <optional>

#include "compiler/instruction_line.h"

namespace znmr::test {

inline void expectInstruction(const std::optional<Instruction>& got,
                              const std::optional<Instruction>& expected) {
    ASSERT_EQ(got.has_value(), expected.has_value());
    if (got) {
        EXPECT_EQ(got->address, expected->address);
        EXPECT_EQ(got->opcode, expected->opcode);
        EXPECT_EQ(got->operand, expected->operand);
        EXPECT_EQ(got->word, expected->word);
    }
}

} // namespace znmr::test
