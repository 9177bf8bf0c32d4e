#pragma once

// The listings as the pulser holds them: what a transfer put there, with every live update and
// array step written over it. The lines are read as the pulser reads them: "CHn" selects a
// channel; a line at address 000 straight after it begins that channel's listing afresh (a
// transfer), any other line overwrites its address or extends the listing by one (an update).
// What the timing diagram of a running program is drawn from, since a loop count sent as an
// update changes the pulser's listing and not the compiled one.

#include <array>
#include <string>
#include <vector>

#include "sequence/pulser_executor.h"

namespace znmr::sequence {

class HeldListings {
public:
    using Listings = std::array<std::vector<std::string>, kChannels>;

    HeldListings() = default;
    explicit HeldListings(Listings listings) : listings_(std::move(listings)) {}

    // Takes lines as they were sent; true when a listing line changed. Lines for no channel, a
    // channel past the third, or an address past the listing's end are left out, as the pulser
    // refuses them.
    bool take(const std::vector<std::string>& sent);

    const Listings& listings() const { return listings_; }

private:
    Listings listings_;
    int channel_ = 0;    // 1..3; 0: none selected yet
    bool fresh_ = false; // a "CHn" came and no line after it yet
};

} // namespace znmr::sequence
