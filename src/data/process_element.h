#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/fid.h"

namespace znmr {

// The kinds of process operation, in the order the saved operation lists number them.
enum class TProcessMode {
    cutHead,
    cutTail,
    phaseZero,
    ZeroFill,
    FFT,
    Pivot,
    phaseFirst,
    IFFT,
    DCOffsetCut,
    linearBaselineCorrection,
    LT,
    ILT,
    AddFID,
    subtractFID,
    multiplyFID,
    divideFID,
    JoinFID,
    Flatten,
    Transpose,
    averageOverT1,
    Covariance,
    CrossCorrelation,
    phaseCovarianceWeighting,
    extrapolate,
    apodization,
    multiplyScalar,
    divideScalar,
    Hausholder,
    inverseHausholder,
    // Added after the numbered kinds above, which saved lists rely on; these are written to
    // recipes only.
    groupDelay,    // removes a Bruker digital filter's group delay
    autoPhase,     // zeroth- and first-order phase found from the spectrum
    baselineFit,   // polynomial or iterative baseline of a spectrum
    magnitudeMode, // |z| into the real channel
    powerMode,     // |z|^2 into the real channel
    referencePPM,  // moves the ppm axis
    conjugate      // the complex conjugate
};
// How many kinds there are: keep it naming the last one.
inline constexpr std::size_t processModeCount =
    static_cast<std::size_t>(TProcessMode::conjugate) + 1;

// One operation on data: its parameters, how it applies itself to a record or a set, and the
// caption that lists it. Results are 0 for success; a failure sets error and errorMessage.
class TProcessElement {
public:
    virtual ~TProcessElement() = default;

    virtual int Process(TFID& fid);
    virtual int Process(TFID_2D& set);
    virtual std::string caption() const = 0;

    TProcessMode Mode() const { return FMode; }

    bool error = false;
    std::string errorMessage;
    bool warning = false;
    std::string warningMessage;

protected:
    explicit TProcessElement(TProcessMode mode) : FMode(mode) {}
    // Applies the record form to every record, in turn; 0.
    int processEveryRecord(TFID_2D& set);
    // The same spread over threads (forEveryRecord), for kinds whose record form cannot fail
    // and touches nothing but its record; 0.
    int processRecordsConcurrently(TFID_2D& set);
    // The forward or inverse transform of every record, spread over threads; then the set takes
    // the length its records were zero-filled to: a set whose AL no longer matched its records
    // would be saved with the wrong point count. 0.
    int transformEveryRecord(TFID_2D& set, bool forward);

private:
    TProcessMode FMode;
};

// Forward transform scaled by 1/N, so that FFT then IFFT gives the record back.
class TFIDFFT : public TProcessElement {
public:
    TFIDFFT() : TProcessElement(TProcessMode::FFT) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override { return transformEveryRecord(set, true); }
    std::string caption() const override;
};

// Inverse transform, unscaled.
class TFIDInverseFFT : public TProcessElement {
public:
    TFIDInverseFFT() : TProcessElement(TProcessMode::IFFT) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override { return transformEveryRecord(set, false); }
    std::string caption() const override;
};

// The operations applied so far, in order.
class TProcessOperations {
public:
    std::uint32_t Count() const { return static_cast<std::uint32_t>(Items.size()); }
    // Appends a new element of that kind with its defaults and returns it.
    TProcessElement* add(TProcessMode mode);
    void deleteAt(std::uint32_t k);
    void clear() { Items.clear(); }

    std::vector<std::unique_ptr<TProcessElement>> Items;
};

// Applies `work` to every record, spread over the transform threads (fft_core.h) in chunks of
// records when the set is large enough to pay for them. `work` may touch nothing but the record
// it is given; each record gets the same code as on one thread, so the results do not depend on
// the number of threads.
void forEveryRecord(TFID_2D& set, const std::function<void(TFID&)>& work);

// Marks the element failed with the message; returns 1, the result of a failure.
int failElement(TProcessElement& element, std::string message);

// Whether every record holds `al` points. The set's length and its records' lengths differ only
// between reading a parameter file and its data; a loop over the set's points would run past the
// shorter records.
bool recordsHaveLength(const TFID_2D& set, std::uint32_t al);
// "{prefix}: The records of the data set are not all {al} points long."
std::string lengthMismatch(const std::string& prefix, std::uint32_t al);

// The smallest power of two above the record's length (2 for one point).
std::uint32_t nextZeroFillSize(const TFID& fid);

} // namespace znmr
