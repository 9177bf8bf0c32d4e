#pragma once

// A multi-dimensional counter over arrayed variables: each dimension is one group of variables
// that step together, and the counter advances like an odometer with dimension 0 fastest. The
// array run keeps its single position itself; this is the building block for runs that step
// several groups independently.

#include <memory>
#include <vector>

namespace znmr::acquisition {

class TArrayCounterElement {
public:
    TArrayCounterElement() = default;

    int arrayLength() const { return FArrayLength; }
    // Nothing in the array run sets a length, so whoever builds a counter chooses it here.
    void setArrayLength(int n) { FArrayLength = n; }
    int NOfArrayedVariables() const { return FNOfArrayedVariables; }

    // Appends varIndex unless it is there already.
    void addArrayedVariable(int varIndex);
    // The position of varIndex in arrayedVariableIndex, -1 when absent.
    int getIndex(int varIndex) const;
    // Removes varIndex, keeping the order of the others.
    void deleteArrayedVariable(int varIndex);
    // Removes every variable.
    void deleteArrayedVariable();

    std::vector<int> arrayedVariableIndex;
    int currentPosition = 0;

private:
    int FArrayLength = 0;
    int FNOfArrayedVariables = 0;
};

class TArrayCounter {
public:
    TArrayCounter() = default;

    int dimension() const { return FDimension; }
    void addDimension();
    // Removes dimension k, keeping the order of the others; a k out of range does nothing.
    void deleteDimension(int k);
    // Every position back to 0, not finished.
    void reset();
    // One step: dimension 0 advances; a dimension at its end goes back to 0 and carries into
    // the next; a carry out of the last one sets finished.
    void toggle();

    std::vector<std::unique_ptr<TArrayCounterElement>> arrayCounterElement;
    bool finished = false;

private:
    int FDimension = 0;
};

} // namespace znmr::acquisition
