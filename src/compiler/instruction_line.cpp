#include "compiler/instruction_line.h"

#include "common/number_format.h"

namespace znmr {

std::string instructionLine(int index, const char* opcode, std::uint64_t operand,
                            TlineBitsSet word) {
    std::string s = hex(static_cast<unsigned long long>(index), 3);
    s += " = ";
    s += opcode;
    s += ' ';
    s += hex(operand & 0xFFFFFFFFFFull, 10);
    s += ' ';
    s += hex(word >> 32, 8);
    s += ' ';
    s += hex(word & 0xFFFFFFFFull, 8);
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
