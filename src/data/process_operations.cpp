// The list of applied operations: one element of every kind, made with its defaults.
#include "data/group_delay.h"
#include "data/process_1d.h"
#include "data/process_array.h"
#include "data/process_element.h"
#include "data/process_matrix.h"
#include "data/reference_ppm.h"
#include "data/spectrum_ops.h"

namespace znmr {

namespace {

// Maps a mode to a newly made element whose fields hold the initial values of its class; the
// caller owns it. The switch has no default label, so a mode without a case leaves it and reaches
// the null after it. A new kind of element needs its case here before add can make it.
std::unique_ptr<TProcessElement> makeElement(TProcessMode mode) {
    switch (mode) {
    case TProcessMode::cutHead:
        return std::make_unique<TFIDCutHead>();
    case TProcessMode::cutTail:
        return std::make_unique<TFIDCutTail>();
    case TProcessMode::phaseZero:
        return std::make_unique<TFIDPhase0>();
    case TProcessMode::ZeroFill:
        return std::make_unique<TFIDZeroFill>();
    case TProcessMode::FFT:
        return std::make_unique<TFIDFFT>();
    case TProcessMode::Pivot:
        return std::make_unique<TPivot>();
    case TProcessMode::phaseFirst:
        return std::make_unique<TFIDPhase1>();
    case TProcessMode::IFFT:
        return std::make_unique<TFIDInverseFFT>();
    case TProcessMode::DCOffsetCut:
        return std::make_unique<TFIDdcOffsetCut>();
    case TProcessMode::linearBaselineCorrection:
        return std::make_unique<TFIDlinearBaselineCorrection>();
    case TProcessMode::LT:
        return std::make_unique<TFIDLT>();
    case TProcessMode::ILT:
        return std::make_unique<TFIDILT>();
    case TProcessMode::AddFID:
        return std::make_unique<TFIDAddFID>();
    case TProcessMode::subtractFID:
        return std::make_unique<TFIDSubtractFID>();
    case TProcessMode::multiplyFID:
        return std::make_unique<TFIDMultiplyFID>();
    case TProcessMode::divideFID:
        return std::make_unique<TFIDDivideFID>();
    case TProcessMode::JoinFID:
        return std::make_unique<TFIDJoinFID>();
    case TProcessMode::Flatten:
        return std::make_unique<TFlatten>();
    case TProcessMode::Transpose:
        return std::make_unique<TTranspose>();
    case TProcessMode::averageOverT1:
        return std::make_unique<TaverageOverT1>();
    // With the defaults of TCovariance this is the real mode with the means subtracted;
    // hypercomplex mode or the inner product is set on the element afterwards.
    case TProcessMode::Covariance:
        return std::make_unique<TCovariance>();
    case TProcessMode::CrossCorrelation:
        return std::make_unique<TCrossCorrelation>();
    case TProcessMode::phaseCovarianceWeighting:
        return std::make_unique<TPCW>();
    case TProcessMode::extrapolate:
        return std::make_unique<TFIDExtrapolate>();
    case TProcessMode::apodization:
        return std::make_unique<TFIDApodization>();
    case TProcessMode::multiplyScalar:
        return std::make_unique<TFIDMultiplyScalar>();
    case TProcessMode::divideScalar:
        return std::make_unique<TFIDDivideScalar>();
    // The mode stands for the tridiagonalization that Process does. The root matrix and the matrix
    // square are separate methods of the same class and have no case here.
    case TProcessMode::Hausholder:
        return std::make_unique<THausholder>();
    case TProcessMode::inverseHausholder:
        return std::make_unique<TinverseHausholder>();
    case TProcessMode::groupDelay:
        return std::make_unique<TGroupDelay>();
    case TProcessMode::autoPhase:
        return std::make_unique<TAutoPhase>();
    case TProcessMode::baselineFit:
        return std::make_unique<TBaselineFit>();
    case TProcessMode::magnitudeMode:
        return std::make_unique<TMagnitudeMode>();
    case TProcessMode::powerMode:
        return std::make_unique<TPowerMode>();
    case TProcessMode::referencePPM:
        return std::make_unique<TReferencePPM>();
    case TProcessMode::conjugate:
        return std::make_unique<TConjugate>();
    }
    // Null tells add that the mode has no element, so that nothing is appended.
    return nullptr;
}

} // namespace

// Appends a default element at the end and returns it so that the caller can set its values. The
// list keeps ownership: the pointer must not be deleted and is dead once deleteAt removes the
// element. A mode that makes no element returns null and leaves the list as it was.
TProcessElement* TProcessOperations::add(TProcessMode mode) {
    auto element = makeElement(mode);
    if (!element)
        return nullptr;
    Items.push_back(std::move(element));
    // The local pointer was emptied by the move, so the address is taken from the stored item.
    return Items.back().get();
}

// Removes item k, and the items after it move down by one: after deleting 1 from items 0, 1, 2,
// the former item 2 is item 1. An index at or past the end is ignored, which also covers the empty
// list.
void TProcessOperations::deleteAt(std::uint32_t k) {
    if (k < Count())
        Items.erase(Items.begin() + k);
}

} // namespace znmr
