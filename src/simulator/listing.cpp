/*
 * Reads the pulser's listing text back into instructions. decodeInstruction takes one line by
 * fixed columns and refuses anything that deviates; decodeListing applies it to a whole channel
 * and puts a stop wherever a line is refused, so the result has exactly one instruction per line.
 */
#include "simulator/listing.h"

namespace znmr::sim {
namespace {

// "aaa = oo nnnnnnnnnn uuuuuuuu llllllll"
constexpr std::size_t kLineLength = 37;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The caller must have checked that the columns exist. Up to 16 digits fit the result without
// overflow.
std::optional<std::uint64_t> hexField(const std::string& s, std::size_t from, std::size_t count) {
    std::uint64_t v = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const int d = hexDigit(s[i]);
        if (d < 0) {
            return std::nullopt;
        }
        v = v * 16 + static_cast<std::uint64_t>(d);
    }
    return v;
}

} // namespace

std::optional<Instruction> decodeInstruction(const std::string& line) {
    // A line that came through a text file may keep its CR.
    std::string s = line;
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) {
        s.pop_back();
    }
    // The length is tested first, so the column tests and field reads below stay inside the
    // string. "00A = 05 0000000010 00000001 80000000" gives address 10, opcode 5, operand 16 and
    // word 0x180000000.
    if (s.size() != kLineLength || s.compare(3, 3, " = ") != 0 || s[8] != ' ' || s[19] != ' ' ||
        s[28] != ' ') {
        return std::nullopt;
    }
    const auto address = hexField(s, 0, 3);
    const auto opcode = hexField(s, 6, 2);
    const auto operand = hexField(s, 9, 10);
    const auto upper = hexField(s, 20, 8);
    const auto lower = hexField(s, 29, 8);
    if (!address || !opcode || !operand || !upper || !lower) {
        return std::nullopt;
    }
    Instruction in;
    in.address = static_cast<int>(*address);
    in.opcode = static_cast<std::uint8_t>(*opcode);
    in.operand = *operand;
    in.word = (*upper << 32) | *lower;
    return in;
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
            // The stop takes the damaged line's place instead of dropping it, so later
            // instructions keep their positions.
            Instruction stop;
            stop.address = address;
            stop.opcode = op::endPpg;
            code.push_back(stop);
            continue;
        }
        code.push_back(*in);
    }
    return code;
}

} // namespace znmr::sim
