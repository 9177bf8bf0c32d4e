#pragma once

// Operations on spectra: automatic phase correction, fitted baselines, magnitude and power.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/baseline_recognition.h"
#include "data/process_added.h"

namespace znmr {

// ------------------------------------------------------------------------------ autophase

// The phase that makes a spectrum absorptive, as the phase steps write it: phase0 degrees of
// TFIDPhase0, then phase1 degrees of TFIDPhase1 about the record's pivot, so that point k turns
// by phase0 + phase1 (pivot - k) / AL degrees.
struct TPhaseAngles {
    double phase0 = 0;
    double phase1 = 0;
};

// The angles that make `spectrum` absorptive with its lines, taken together, positive
// (auto_phase.cpp names the method). With firstOrder false only phase0 is searched and phase1 is
// 0. A record without lines above its noise (zeros, or fewer than 11 points) gives zeros.
TPhaseAngles findAutoPhase(const TFID& spectrum, bool firstOrder = true);

// One phase for a whole set: found from the lines of its record of the most energy (its index
// into `reference` when given), the half turn chosen so that the lines of all records together
// come out positive. Applied to every record it keeps each record's sign relative to the others:
// the inverted lines of an inversion recovery stay negative.
TPhaseAngles findSetPhase(const TFID_2D& set, bool firstOrder = true,
                          std::size_t* reference = nullptr);

// Zeroth- and first-order phase found from the spectra and applied to them. The recipe step is
// "autophase" (one phase for the set, findSetPhase), "autophase=each" (each record its own phase,
// its own lines positive: for a set of unrelated spectra), and either with the zeroth order only
// ("autophase=p0", "autophase=each:p0"), for spectra whose first-order phase was already removed.
// The angles are found again whenever it is applied.
class TAutoPhase : public AddedElementOf<TAutoPhase> {
public:
    TAutoPhase() : AddedElementOf(TProcessMode::autoPhase) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
    std::string recipeArgument() const override;
    static std::unique_ptr<TAutoPhase> fromRecipe(const std::string& arg);

    bool zerothOrderOnly() const { return FZerothOnly; }
    void setZerothOrderOnly(bool only) { FZerothOnly = only; }
    bool eachRecord() const { return FEach; }
    void setEachRecord(bool each) { FEach = each; }
    // The angles applied to each record by the last Process, record by record.
    const std::vector<TPhaseAngles>& found() const { return FFound; }
    // The record (from 0) the last Process on a set of several records found the set's phase
    // from; none after the form of each record, or a set of one.
    std::optional<std::size_t> referenceRecord() const { return FReference; }

private:
    bool FZerothOnly = false;
    bool FEach = false;
    std::vector<TPhaseAngles> FFound;
    std::optional<std::size_t> FReference;
};

// ------------------------------------------------------------------------------- baseline

// A ppm interval, in either order.
struct TPpmRange {
    double from = 0;
    double to = 0;
    bool operator==(const TPpmRange&) const = default;
};

// The points of a spectrum that hold no signal of either sign in its real channel, as the
// default airPLS baseline finds them (baseline_recognition.cpp names the method).
std::vector<bool> signalFreePoints(const TFID& spectrum);

enum class TBaselineMethod { polynomial, airpls };

// baseline=poly:N[:PPM-PPM,...] or baseline=airpls[:LAMBDA]. A polynomial of order N (0..12) is
// fitted to the signal-free points, found automatically or given as ppm ranges, of both
// channels and subtracted from them. airPLS fits a smooth line through the signal-free points
// of the real channel and subtracts it from it. On a set the signal-free points are found once,
// from all records together, and every record is fitted through them; LAMBDA is its penalty for a
// record of lambdaReferencePoints points, scaled by (AL / lambdaReferencePoints)^4 for others so
// that it means the same smoothness in ppm whatever the zero fill.
class TBaselineFit : public AddedElementOf<TBaselineFit> {
public:
    static constexpr int maxOrder = 12;
    static constexpr double defaultLambda = 1e6;
    static constexpr double lambdaReferencePoints = 4096;

    TBaselineFit() : AddedElementOf(TProcessMode::baselineFit) {}
    using TProcessElement::Process;
    // Takes the ppm ranges' points from the set; the record form refuses ranges.
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
    std::string recipeArgument() const override;
    static std::unique_ptr<TBaselineFit> fromRecipe(const std::string& arg);

    TBaselineMethod method() const { return FMethod; }
    int order() const { return FOrder; }
    const std::vector<TPpmRange>& ranges() const { return FRanges; }
    double lambda() const { return FLambda; }
    void setPolynomial(int order, std::vector<TPpmRange> ranges = {});
    void setAirpls(double lambda = defaultLambda);

    // The baseline shape the element fits to records of n points.
    std::unique_ptr<BaselineShape> shapeFor(std::size_t n, double stiffening = 1) const;

private:
    // Fits the records through the points `given`, or through those found free in all of them.
    int fitRecords(std::vector<TFID*> records, std::optional<std::vector<bool>> given);

    TBaselineMethod FMethod = TBaselineMethod::polynomial;
    int FOrder = 0;
    std::vector<TPpmRange> FRanges;
    double FLambda = defaultLambda;
    // The argument as the recipe gave it, written back as it was; empty after a setter.
    std::string FText;
};

// ---------------------------------------------------------------------- magnitude, power

// |z| into the real channel, 0 into the imaginary one.
class TMagnitudeMode : public AddedElementOf<TMagnitudeMode> {
public:
    TMagnitudeMode() : AddedElementOf(TProcessMode::magnitudeMode) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
    std::string recipeArgument() const override { return ""; }
    static std::unique_ptr<TMagnitudeMode> fromRecipe(const std::string& arg);
};

// |z|^2 into the real channel, 0 into the imaginary one.
class TPowerMode : public AddedElementOf<TPowerMode> {
public:
    TPowerMode() : AddedElementOf(TProcessMode::powerMode) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
    std::string recipeArgument() const override { return ""; }
    static std::unique_ptr<TPowerMode> fromRecipe(const std::string& arg);
};

// The complex conjugate: the imaginary channel negated. On a time signal it turns the sense of
// its rotation, so that the spectrum comes out mirrored; an echo-selected (N-type) indirect
// dimension needs it before its transform to put the diagonal of a 2-D spectrum on F1 = F2.
class TConjugate : public AddedElementOf<TConjugate> {
public:
    TConjugate() : AddedElementOf(TProcessMode::conjugate) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
    std::string recipeArgument() const override { return ""; }
    static std::unique_ptr<TConjugate> fromRecipe(const std::string& arg);
};

} // namespace znmr
