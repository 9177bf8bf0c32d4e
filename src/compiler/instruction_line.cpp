#include "compiler/instruction_line.h"

#include "common/number_format.h"

namespace znmr {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

// Exactly `width` upper-case digits of value, most significant first, at out.
char* putHex(char* out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = hexDigits[value & 0xF];
        value >>= 4;
    }
    return out + width;
}

} // namespace

std::string instructionLine(int index, const char* opcode, std::uint64_t operand,
                            TlineBitsSet word) {
    // Every line of a listing passes here, so it is written in place rather than pieced
    // together; an address past three digits (a listing already too long) keeps them all.
    constexpr std::size_t fixedWidth = 37;
    const std::size_t opWidth = std::char_traits<char>::length(opcode);
    const auto address = static_cast<std::uint64_t>(index);
    int addressWidth = 3;
    while (addressWidth < 16 && (address >> (4 * addressWidth)) != 0)
        ++addressWidth;
    std::string s(fixedWidth - 5 + static_cast<std::size_t>(addressWidth) + opWidth, ' ');
    char* p = putHex(s.data(), address, addressWidth);
    p[1] = '=';
    p += 3;
    for (std::size_t i = 0; i < opWidth; ++i)
        *p++ = opcode[i];
    p = putHex(p + 1, operand & 0xFFFFFFFFFFull, 10);
    p = putHex(p + 1, word >> 32, 8);
    putHex(p + 1, word & 0xFFFFFFFFull, 8);
    return s;
}

std::string withOperand(const std::string& line, std::uint64_t operand) {
    constexpr std::size_t width = 37;
    constexpr std::size_t operandStart = 9;
    constexpr std::size_t operandWidth = 10;
    std::string s = line;
    if (s.size() < width)
        s.resize(width, ' ');
    return s.substr(0, operandStart) + hex(operand, static_cast<int>(operandWidth)) +
           s.substr(operandStart + operandWidth);
}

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
