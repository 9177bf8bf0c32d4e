/*
 * Replays sent lines onto the held listings. The selected channel and the fresh flag are members,
 * so a transfer may be split over several take() calls and still continue where the last one
 * stopped.
 */
#include "sequence/held_listings.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "compiler/instruction_line.h"

namespace znmr::sequence {

namespace {

// "CH1" .. "CH3"; 0 for any other channel header, nullopt for a line that is not one.
std::optional<int> channelHeader(const std::string& line) {
    if (line.size() < 3 || line.compare(0, 2, "CH") != 0 ||
        !std::all_of(line.begin() + 2, line.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // More than two digits give 0 before std::stoi can throw on a number too large for int.
    const int n = line.size() > 4 ? 0 : std::stoi(line.substr(2));
    return n >= 1 && n <= kChannels ? n : 0;
}

} // namespace

bool HeldListings::take(const std::vector<std::string>& sent) {
    const Listings before = listings_;
    for (const std::string& line : sent) {
        if (const auto header = channelHeader(line)) {
            channel_ = *header;
            fresh_ = true;
            continue;
        }
        if (!startsAsInstructionLine(line))
            continue;
        // The flag is used up even when the line then fails to parse or has no channel, so only
        // the first instruction line after a header can clear a listing.
        const bool fresh = std::exchange(fresh_, false);
        const std::optional<Instruction> in = parseInstructionLine(line);
        if (channel_ == 0 || !in)
            continue;
        auto& lines = listings_[static_cast<std::size_t>(channel_ - 1)];
        const auto address = static_cast<std::size_t>(in->address);
        if (fresh && address == 0)
            lines.clear();
        if (address == lines.size())
            lines.push_back(line);
        else if (address < lines.size())
            lines[address] = line;
    }
    // A transfer that repeats what is held changes nothing.
    return listings_ != before;
}

} // namespace znmr::sequence
