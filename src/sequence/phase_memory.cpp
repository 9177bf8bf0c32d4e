/*
 * Keeps one channel's phase lists and changes them as output words strobe them. apply() is the one
 * method that alters a list, while listPhase() and acqPhase() read the entry at a list's pointer.
 * A caller that wants the phase a word plays with must therefore read it before applying that
 * word.
 */
#include "sequence/phase_memory.h"

#include <algorithm>
#include <utility>

namespace znmr::sequence {
namespace {

constexpr std::uint64_t kModeEntry = 1;
constexpr std::uint64_t kModeLength = 2;

} // namespace

// hasAcq_ is taken from the member gates_, because the parameter has been moved from by then; this
// relies on gates_ being declared before hasAcq_.
PhaseMemory::PhaseMemory(PhaseMachineGates gates, std::size_t capacity)
    : gates_(std::move(gates)), capacity_(std::min(capacity, kCapacity)),
      hasAcq_(gates_.acqSelect.defined()) {}

const PhaseMemory::List* PhaseMemory::selected(std::uint64_t word) const {
    if (hasAcq_ && gates_.acqSelect.on(word)) {
        return &acq_;
    }
    const std::uint64_t order = gates_.listSelect.value(word);
    if (order >= 1 && order <= kLists) {
        return &lists_[static_cast<std::size_t>(order - 1)];
    }
    return nullptr;
}

PhaseMemory::List* PhaseMemory::selected(std::uint64_t word) {
    return const_cast<List*>(std::as_const(*this).selected(word));
}

template <typename Fn> void PhaseMemory::forAll(Fn fn) {
    for (List& l : lists_) {
        fn(l);
    }
    if (hasAcq_) {
        fn(acq_);
    }
}

std::optional<double> PhaseMemory::listPhase(std::uint64_t word) const {
    // The acquisition select does not change which transmitter list a pulse takes.
    const std::uint64_t order = gates_.listSelect.value(word);
    if (order < 1 || order > kLists) {
        return std::nullopt;
    }
    const List& l = lists_[static_cast<std::size_t>(order - 1)];
    if (l.length == 0) {
        return std::nullopt;
    }
    return l.entries[l.pointer % kCapacity];
}

std::optional<int> PhaseMemory::acqPhase() const {
    if (!hasAcq_ || acq_.length == 0) {
        return std::nullopt;
    }
    return static_cast<int>(acq_.entries[acq_.pointer % kCapacity]);
}

// The steps build on each other: a word that both resets and toggles a list of 4 entries leaves
// its pointer at 1, and a command in the same word writes there.
void PhaseMemory::apply(std::uint64_t word) {
    if (gates_.cycleInit.on(word)) {
        forAll([](List& l) { l = List{}; });
    }
    List* sel = selected(word);
    if (gates_.pointerInit.on(word)) {
        if (sel != nullptr) {
            sel->pointer = 0;
        } else {
            forAll([](List& l) { l.pointer = 0; });
        }
    }
    // With no list selected, a toggle steps all of them; a pointer at 3 in a list of 4 wraps to 0.
    if (gates_.toggle.on(word)) {
        auto advance = [](List& l) { l.pointer = l.length == 0 ? 0 : (l.pointer + 1) % l.length; };
        if (sel != nullptr) {
            advance(*sel);
        } else {
            forAll(advance);
        }
    }
    if (sel == nullptr || !gates_.command.on(word)) {
        return;
    }
    const std::uint64_t mode = gates_.mode.value(word);
    if (mode == kModeLength) {
        sel->length = static_cast<std::size_t>(
            std::min<std::uint64_t>(gates_.listLength.value(word), capacity_));
        // A shorter length folds the pointer back into the list: pointer 5 with a new length of 4
        // becomes 1.
        sel->pointer = sel->length == 0 ? 0 : sel->pointer % sel->length;
    } else if (mode == kModeEntry && sel->pointer < capacity_) {
        // Writing an entry leaves the pointer where it is. Moving on takes a toggle, and a toggle
        // on a list of length 0 stays at 0, so the length has to be set before the later entries
        // can be reached.
        if (sel == &acq_) {
            sel->entries[sel->pointer] = static_cast<double>(gates_.acqPhase.value(word) & 3U);
        } else {
            // The field's full scale stands for 360 degrees: with 8 phase lines it is 255, and a
            // value of 51 gives 72.
            const std::uint64_t full = gates_.phase.fullScale();
            sel->entries[sel->pointer] = full == 0 ? 0.0
                                                   : static_cast<double>(gates_.phase.value(word)) *
                                                         360.0 / static_cast<double>(full);
        }
    }
}

} // namespace znmr::sequence
