/*
 * Steps several groups of variables through the combinations of their positions, the lowest
 * dimension fastest. Each group holds its variable indexes, its position and a length set by its
 * builder; toggle moves the positions and reset returns them to 0. Lengths must be set to at least
 * 1 before stepping, as the wrap test looks for an exact match.
 */
#include "acquisition/array_counter.h"

#include <algorithm>

namespace znmr::acquisition {

void TArrayCounterElement::addArrayedVariable(int varIndex) {
    if (getIndex(varIndex) >= 0)
        return;
    arrayedVariableIndex.push_back(varIndex);
    FNOfArrayedVariables = static_cast<int>(arrayedVariableIndex.size());
}

int TArrayCounterElement::getIndex(int varIndex) const {
    const auto it = std::find(arrayedVariableIndex.begin(), arrayedVariableIndex.end(), varIndex);
    return it == arrayedVariableIndex.end() ? -1
                                            : static_cast<int>(it - arrayedVariableIndex.begin());
}

void TArrayCounterElement::deleteArrayedVariable(int varIndex) {
    const int i = getIndex(varIndex);
    if (i < 0)
        return;
    arrayedVariableIndex.erase(arrayedVariableIndex.begin() + i);
    FNOfArrayedVariables = static_cast<int>(arrayedVariableIndex.size());
}

void TArrayCounterElement::deleteArrayedVariable() {
    arrayedVariableIndex.clear();
    FNOfArrayedVariables = 0;
}

void TArrayCounter::addDimension() {
    arrayCounterElement.push_back(std::make_unique<TArrayCounterElement>());
    FDimension = static_cast<int>(arrayCounterElement.size());
}

void TArrayCounter::deleteDimension(int k) {
    if (k < 0 || k >= FDimension)
        return;
    arrayCounterElement.erase(arrayCounterElement.begin() + k);
    FDimension = static_cast<int>(arrayCounterElement.size());
}

void TArrayCounter::reset() {
    for (auto& e : arrayCounterElement)
        e->currentPosition = 0;
    finished = false;
}

void TArrayCounter::toggle() {
    // With lengths 2 and 3 the positions run (0,0), (1,0), (0,1), (1,1), (0,2), (1,2); the sixth
    // step wraps both and sets finished.
    for (auto& e : arrayCounterElement) {
        if (e->currentPosition + 1 != e->arrayLength()) {
            ++e->currentPosition;
            return;
        }
        e->currentPosition = 0;
    }
    finished = true;
}

} // namespace znmr::acquisition
