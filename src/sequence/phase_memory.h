#pragma once

// The phase-list memory of one pulser channel: up to seven transmitter lists and, on the channel
// that holds the acquisition-phase gates, the receiver's list. Every OUT word is decoded through
// the channel's phase-machine gates; the setup pulses load the lists, the pointer-reset and
// toggle lines step them.

#include <array>
#include <cstdint>
#include <optional>

#include "sequence/gate_map.h"

namespace znmr::sequence {

class PhaseMemory {
public:
    static constexpr int kLists = 7;
    static constexpr std::size_t kCapacity = 128;

    PhaseMemory() = default;
    // A board with a smaller memory keeps at most `capacity` entries a list (kCapacity at most).
    explicit PhaseMemory(PhaseMachineGates gates, std::size_t capacity = kCapacity);

    // The entry at the pointer of the list the word selects; nullopt when it selects none or
    // that list is empty.
    std::optional<double> listPhase(std::uint64_t word) const;
    // The acquisition list's entry at its pointer; nullopt when that list is empty.
    std::optional<int> acqPhase() const;
    // The list operations an OUT word strobes: clear, pointer reset, toggle, then the command.
    void apply(std::uint64_t word);

    // The lists as they stand (index 0..6 for the lists 1..7), for checks.
    struct List {
        std::size_t length = 0;
        std::size_t pointer = 0;
        std::array<double, kCapacity> entries{};
    };
    const List& list(int order) const { return lists_[static_cast<std::size_t>(order - 1)]; }
    const List& acqList() const { return acq_; }

private:
    // The list the word addresses: the acquisition list while its select line is on, else
    // list 1..7 by the select field; nullptr for none.
    List* selected(std::uint64_t word);
    const List* selected(std::uint64_t word) const;
    template <typename Fn> void forAll(Fn fn);

    PhaseMachineGates gates_;
    std::size_t capacity_ = kCapacity;
    bool hasAcq_ = false;
    std::array<List, kLists> lists_{};
    List acq_{};
};

} // namespace znmr::sequence
