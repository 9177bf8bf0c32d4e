#pragma once

// The instruction line, the one text every part of the system shares with the pulse programmer:
//
//   "aaa = oo nnnnnnnnnn uuuuuuuu llllllll"
//
// a three-digit address, the opcode, the 40-bit operand and the 64 output lines (63..32, then
// 31..0), all hexadecimal. The pulser reads the fields by position, so their columns are fixed;
// this is the only place that knows them. The compiler writes lines with instructionLine, the
// live update rewrites their fields in place, the pulser (and its simulation) reads them back
// with parseInstructionLine.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/gates.h"

namespace znmr {

// The opcodes of the pulse programmer. In a line each stands as its two hexadecimal digits.
namespace opcode {
inline constexpr std::uint8_t END_PPG = 0x00;
inline constexpr std::uint8_t LOOP0 = 0x10; // the scan loop: its operand is NA
inline constexpr std::uint8_t LOOP1 = 0x11;
inline constexpr std::uint8_t LOOP2 = 0x12;
inline constexpr std::uint8_t END_LOOP0 = 0x18;
inline constexpr std::uint8_t END_LOOP1 = 0x19;
inline constexpr std::uint8_t END_LOOP2 = 0x1A;
inline constexpr std::uint8_t SHAPE_SELECT = 0x20;
inline constexpr std::uint8_t SHAPE_TABLE = 0x21;
inline constexpr std::uint8_t SHAPE_UPDATE = 0x22;
inline constexpr std::uint8_t SHAPE_DATA = 0x24;
inline constexpr std::uint8_t OUT = 0xA1;
inline constexpr std::uint8_t WAIT_HIGH = 0xA2;
inline constexpr std::uint8_t WAIT_LOW = 0xA3;
inline constexpr std::uint8_t ASYNC = 0xAA;
inline constexpr std::uint8_t OUT_SHAPED = 0xAF;
inline constexpr std::uint8_t JUMP = 0xB0;
inline constexpr std::uint8_t READY = 0xFF;
} // namespace opcode

// The flag masks a wait's operand holds.
namespace waitFlag {
inline constexpr std::uint64_t EXTERNAL = 0x01;      // TRIG_E
inline constexpr std::uint64_t RECEIVER_BUSY = 0x02; // TRIG_R, RCVR_BUSY
} // namespace waitFlag

// The columns of the fields (0-based start, digits).
namespace instructionColumns {
struct Field {
    std::size_t start;
    std::size_t digits;
};
inline constexpr Field address{0, 3};
inline constexpr Field opcode{6, 2};
inline constexpr Field operand{9, 10};
inline constexpr Field upperWord{20, 8}; // output lines 63..32
inline constexpr Field lowerWord{29, 8}; // output lines 31..0
// The whole line, and the separators between the fields.
inline constexpr std::size_t width = 37;
inline constexpr std::string_view addressSeparator = " = ";
} // namespace instructionColumns

// The pulser adds these clock counts to every OUT operand: no OUT is shorter.
inline constexpr std::uint64_t kOutBaseCounts = 4;

// One instruction line read back.
struct Instruction {
    int address = 0;
    std::uint8_t opcode = 0;
    std::uint64_t operand = 0; // 40 bits
    std::uint64_t word = 0;    // output lines 63..0 (for shape data: the low 64 data bits)
};

// One instruction line: "{index, 3 hex} = {opcode} {operand, 10 hex} {lines 63..32} {lines 31..0}".
std::string instructionLine(int index, std::uint8_t opcode, std::uint64_t operand,
                            TlineBitsSet word);

// The two digits an opcode stands as in a line ("A1").
std::string opcodeText(std::uint8_t opcode);

// The line read by its columns: exactly the width, the separators in place, every field
// hexadecimal (either case). nullopt for anything else.
std::optional<Instruction> parseInstructionLine(std::string_view line);

// What a sender meant as an instruction line, even if malformed: an address and " = ".
bool startsAsInstructionLine(std::string_view line);

// The line with a new 40-bit field (10 hex digits from column 10); address, opcode and output
// word stay. A line too short for the fixed columns is padded with blanks first.
std::string withOperand(const std::string& line, std::uint64_t operand);

// The output word of a line as its two word fields say (a short line padded with blanks).
TlineBitsSet outputWordOf(const std::string& line);
// The line with a new output word; what stands before the word fields stays (a short line is
// padded with blanks first), anything after them is dropped.
std::string withOutputWord(const std::string& line, TlineBitsSet word);

// The output lines of a word for descriptions: "with no active gates", "with an active gate 5",
// "with active gates 0,5,40".
std::string gatesText(TlineBitsSet word);

} // namespace znmr
