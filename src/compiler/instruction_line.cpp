/*
 * Converts instructions to and from fixed-column hexadecimal text and edits single fields of such
 * lines. Writer, parser and editors take their positions from instructionColumns, so a layout
 * change there reaches them together. The parser is strict and returns nothing on a malformed
 * line, while the editing functions pad a short line with blanks and do not check its contents.
 */
#include "compiler/instruction_line.h"

#include "common/ascii.h"
#include "common/number_format.h"

namespace znmr {

namespace {

namespace col = instructionColumns;

constexpr char hexDigits[] = "0123456789ABCDEF";

// Exactly `width` upper-case digits of value, most significant first, at out.
char* putHex(char* out, std::uint64_t value, std::size_t width) {
    // Digits are taken from the low end, so the loop runs backwards; digits beyond width are
    // dropped, as 0x1234 at width 3 gives 234.
    for (std::size_t i = width; i-- > 0;) {
        out[i] = hexDigits[value & 0xF];
        value >>= 4;
    }
    return out + width;
}

// The caller must make sure that s reaches the end of the field, since s[i] is not bounds-checked.
std::optional<std::uint64_t> hexField(std::string_view s, col::Field field) {
    std::uint64_t v = 0;
    for (std::size_t i = field.start; i < field.start + field.digits; ++i) {
        const int d = hexDigit(s[i]);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + static_cast<std::uint64_t>(d);
    }
    return v;
}

// The blank after each field but the last.
bool blankAfter(std::string_view s, col::Field field) {
    return s[field.start + field.digits] == ' ';
}

// Keeps the substr calls at fixed columns from throwing on a short line; a longer line is not cut.
std::string padded(const std::string& line) {
    std::string s = line;
    if (s.size() < col::width)
        s.resize(col::width, ' ');
    return s;
}

} // namespace

std::string instructionLine(int index, std::uint8_t opcode, std::uint64_t operand,
                            TlineBitsSet word) {
    // Every line of a listing passes here, so it is written in place rather than pieced
    // together; an address past three digits (a listing already too long) keeps them all.
    const auto address = static_cast<std::uint64_t>(index);
    // Index 4096 is 0x1000, so the width grows from 3 to 4. The limit of 16 keeps the shift below
    // 64 bits.
    std::size_t addressWidth = col::address.digits;
    while (addressWidth < 16 && (address >> (4 * addressWidth)) != 0)
        ++addressWidth;
    // Starting from blanks means the gaps need no writing: each p + 1 below just steps over one. A
    // widened address shifts the later fields, and parseInstructionLine then rejects the line for
    // its length.
    std::string s(col::width - col::address.digits + addressWidth, ' ');
    char* p = putHex(s.data(), address, addressWidth);
    p[1] = '=';
    p += col::addressSeparator.size();
    p = putHex(p, opcode, col::opcode.digits);
    p = putHex(p + 1, operand & 0xFFFFFFFFFFull, col::operand.digits);
    p = putHex(p + 1, word >> 32, col::upperWord.digits);
    putHex(p + 1, word & 0xFFFFFFFFull, col::lowerWord.digits);
    return s;
}

std::string opcodeText(std::uint8_t opcode) {
    std::string s(col::opcode.digits, '0');
    putHex(s.data(), opcode, col::opcode.digits);
    return s;
}

std::optional<Instruction> parseInstructionLine(std::string_view s) {
    // The length must be tested first, because the later checks and hexField read at fixed
    // positions.
    if (s.size() != col::width ||
        s.substr(col::address.digits, col::addressSeparator.size()) != col::addressSeparator ||
        !blankAfter(s, col::opcode) || !blankAfter(s, col::operand) ||
        !blankAfter(s, col::upperWord))
        return std::nullopt;
    const auto address = hexField(s, col::address);
    const auto opcode = hexField(s, col::opcode);
    const auto operand = hexField(s, col::operand);
    const auto upper = hexField(s, col::upperWord);
    const auto lower = hexField(s, col::lowerWord);
    if (!address || !opcode || !operand || !upper || !lower)
        return std::nullopt;
    Instruction in;
    in.address = static_cast<int>(*address);
    in.opcode = static_cast<std::uint8_t>(*opcode);
    in.operand = *operand;
    in.word = (*upper << 32) | *lower;
    return in;
}

// Looks only at the address and separator, so a line with damaged later fields still counts as an
// instruction line.
bool startsAsInstructionLine(std::string_view s) {
    return s.size() >= col::opcode.start && hexField(s, col::address) &&
           s.substr(col::address.digits, col::addressSeparator.size()) == col::addressSeparator;
}

std::string withOperand(const std::string& line, std::uint64_t operand) {
    const std::string s = padded(line);
    return s.substr(0, col::operand.start) + hex(operand, static_cast<int>(col::operand.digits)) +
           s.substr(col::operand.start + col::operand.digits);
}

// Unreadable or padded positions count as 0, so a line that ends before the output word gives the
// empty set.
TlineBitsSet outputWordOf(const std::string& line) {
    const std::string s = padded(line);
    return hexToLineSet(s.substr(col::upperWord.start, col::upperWord.digits) +
                        s.substr(col::lowerWord.start, col::lowerWord.digits));
}

// Text after the lower word is dropped, whereas withOperand keeps what follows its field.
std::string withOutputWord(const std::string& line, TlineBitsSet word) {
    return padded(line).substr(0, col::upperWord.start) +
           hex(word >> 32, static_cast<int>(col::upperWord.digits)) + ' ' +
           hex(word & 0xFFFFFFFFull, static_cast<int>(col::lowerWord.digits));
}

// The word 0x5 gives "with active gates 0,2".
std::string gatesText(TlineBitsSet word) {
    const std::vector<int> lines = linesOf(word);
    if (lines.empty())
        return "with no active gates";
    if (lines.size() == 1)
        return "with an active gate " + std::to_string(lines.front());
    std::string s = "with active gates ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            s += ',';
        s += std::to_string(lines[i]);
    }
    return s;
}

} // namespace znmr
