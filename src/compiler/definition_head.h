#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace znmr {

// The head "NAME = ( CH n ;" that phase-list and shaped-pulse definitions share.
struct DefinitionHead {
    std::string name;     // upper case, blanks dropped
    int channel = 0;      // 1 .. the number of channels
    std::size_t next = 0; // index of the first character after the ';'
};

// Reads the head of s. `identifier` begins the messages about the name ("Phase-list", "Shaped
// pulse"); isTaken tells whether a name is declared already. Returns the fault's message, or
// nothing with `head` filled in.
std::optional<std::string>
readDefinitionHead(const std::string& s, int nChannels, const std::string& identifier,
                   const std::function<bool(const std::string&)>& isTaken, DefinitionHead& head);

} // namespace znmr
