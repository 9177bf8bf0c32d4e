#pragma once

// The operations that read a whole data set as one matrix (record r is row r, point k is
// column k): covariance and its normalisation, phase covariance weighting, and Householder
// tridiagonalization with its inverse, matrix square root and matrix square. They have no
// record form; the base class refuses it. Covariance, root matrix and square use OpenBLAS and
// LAPACK (blas_kernels.h) on up to the transform threads setting's threads, and refuse a size
// whose memory would pass the limit of memory_limit.h before allocating anything.

#include <string>

#include "data/fid.h"
#include "data/process_element.h"

namespace znmr {

enum class TCovarianceMode { cvReal, cvHyperComplex };

// The covariance matrix of the array over its points: the set becomes AL records of AL points.
// In hypercomplex mode records 2p and 2p+1 are the t1 real and imaginary parts of one
// increment. With innerProductQ the means are not subtracted.
class TCovariance : public TProcessElement {
public:
    TCovariance() : TProcessElement(TProcessMode::Covariance) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    TCovarianceMode covarianceMode = TCovarianceMode::cvReal;
    bool innerProductQ = false;
};

// Normalises a square (covariance) matrix to correlation coefficients.
class TCrossCorrelation : public TProcessElement {
public:
    TCrossCorrelation() : TProcessElement(TProcessMode::CrossCorrelation) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
};

// Phase covariance weighting: the array becomes one record holding, point by point, the
// correlation of the phases over the array with the phases the increments should give.
class TPCW : public TProcessElement {
public:
    TPCW() : TProcessElement(TProcessMode::phaseCovarianceWeighting) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    // The phase steps one full turn over the array (the records were phase-cycled in software)
    // rather than phaseIncrementDeg per record.
    bool softwarePhaseIncrement = false;
    float phaseIncrementDeg = 0;
};

// Householder tridiagonalization of a square set: the real parts become the tridiagonal
// matrix T, the imaginary parts the orthogonal Q with T = Q·A·Qᵀ.
class THausholder : public TProcessElement {
public:
    THausholder() : TProcessElement(TProcessMode::Hausholder) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;

    // The square root R of a symmetric positive semi-definite set (R·R = A; negative
    // eigenvalues count as 0) into the real parts, QᵀQ of its eigenvectors (the identity, as a
    // check) into the imaginary parts. The set is taken to be symmetric: only the triangle up to
    // the diagonal of each record is read. The "Root Matrix" command.
    int hausholder_2(TFID_2D& set, ProgressIndicator& progress);
    // The real parts of a square set replaced by their matrix square. The "sqr test" command.
    int sqr(TFID_2D& set);
};

// Rebuilds QᵀTQ from a decomposition (real parts T, imaginary parts Q) and QᵀQ beside it.
class TinverseHausholder : public TProcessElement {
public:
    TinverseHausholder() : TProcessElement(TProcessMode::inverseHausholder) {}
    using TProcessElement::Process;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
};

} // namespace znmr
