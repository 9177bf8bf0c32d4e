#pragma once

// A channel's listing as the pulser holds it: the instruction lines it was sent, decoded.

#include <optional>
#include <string>
#include <vector>

#include "compiler/instruction_line.h"

namespace znmr::sequence {

// One line as it came through a text file, which may keep its CR or trailing blanks; nullopt
// for anything that is not a well-formed instruction line.
std::optional<Instruction> decodeInstruction(const std::string& line);

// A channel's listing decoded; malformed lines become END_PPG at their address, so a damaged
// listing stops rather than runs on.
std::vector<Instruction> decodeListing(const std::vector<std::string>& lines);

} // namespace znmr::sequence
