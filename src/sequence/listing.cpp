#include "sequence/listing.h"

#include <string_view>

namespace znmr::sequence {

std::optional<Instruction> decodeInstruction(const std::string& line) {
    std::string_view s = line;
    while (!s.empty() && (s.back() == '\r' || s.back() == ' '))
        s.remove_suffix(1);
    return parseInstructionLine(s);
}

std::vector<Instruction> decodeListing(const std::vector<std::string>& lines) {
    std::vector<Instruction> code;
    code.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int address = static_cast<int>(i);
        auto in = decodeInstruction(lines[i]);
        // Jumps name positions, so a line that claims another position is as damaged as one
        // that does not read at all.
        if (!in || in->address != address) {
            Instruction stop;
            stop.address = address;
            stop.opcode = opcode::END_PPG;
            code.push_back(stop);
            continue;
        }
        code.push_back(*in);
    }
    return code;
}

} // namespace znmr::sequence
