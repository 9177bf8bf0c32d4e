#pragma once

#include <cstdint>
#include <string>

#include "compiler/gates.h"

namespace znmr {

// Opcodes of the pulse programmer, as they stand in instruction lines.
namespace opcode {
inline constexpr const char* END_PPG = "00";
inline constexpr const char* LOOP0 = "10";
inline constexpr const char* LOOP1 = "11";
inline constexpr const char* LOOP2 = "12";
inline constexpr const char* END_LOOP0 = "18";
inline constexpr const char* END_LOOP1 = "19";
inline constexpr const char* END_LOOP2 = "1A";
inline constexpr const char* OUT = "A1";
inline constexpr const char* WAIT_HIGH = "A2";
inline constexpr const char* WAIT_LOW = "A3";
inline constexpr const char* OUT_SHAPED = "AF";
inline constexpr const char* READY = "FF";
} // namespace opcode

// One instruction line: "{index, 3 hex} = {opcode} {operand, 10 hex} {lines 63..32} {lines 31..0}".
std::string instructionLine(int index, const char* opcode, std::uint64_t operand,
                            TlineBitsSet word);

// The line with a new 40-bit field (10 hex digits from column 10); address, opcode and output
// word stay. A line too short for the fixed columns is padded with blanks first.
std::string withOperand(const std::string& line, std::uint64_t operand);

// The output lines of a word for descriptions: "with no active gates", "with an active gate 5",
// "with active gates 0,5,40".
std::string gatesText(TlineBitsSet word);

} // namespace znmr
