/*
 * Builds the running list of applied operations, as elements and as one text line for each. An
 * applied element is first offered to the last listed one, which takes over its parameters if both
 * have the same mode and that kind merges. Otherwise a default element of that mode is appended,
 * given the parameters and captioned. The elements and the lines grow together, so index k means
 * the same operation in both.
 */
#include "data/process_list.h"

#include "data/process_1d.h"
#include "data/process_added.h"
#include "data/process_array.h"
#include "data/process_matrix.h"

namespace znmr {

namespace {

// Null when the element is not a T; a class derived from T matches too, so a chain of these tests
// may catch a whole family in one branch.
template <class T> const T* as(const TProcessElement& e) {
    return dynamic_cast<const T*>(&e);
}
template <class T> T* as(TProcessElement& e) {
    return dynamic_cast<T*>(&e);
}

// Folds an operation into the last element of its kind; false for kinds that do not merge.
bool fold(const TProcessElement& applied, TProcessElement& last) {
    // The casts of the last element are used without a null test: the caller must have found both
    // modes equal first.
    if (const auto* a = as<TFIDCutHead>(applied)) {
        auto* l = as<TFIDCutHead>(last);
        // The second cut acts on a record already shortened by the first, so cutting 10 points and
        // then 5 is listed as one cut of 15.
        l->setPoints(l->points() + a->points());
    } else if (const auto* b = as<TFIDCutTail>(applied)) {
        auto* l = as<TFIDCutTail>(last);
        l->setPoints(l->points() + b->points());
    } else if (const auto* z = as<TFIDZeroFill>(applied)) {
        // Zeros put at the start and zeros put at the end are not one zero fill.
        auto* l = as<TFIDZeroFill>(last);
        if (l->zeroFillMode != z->zeroFillMode)
            return false;
        l->setPoints(l->points() + z->points());
    } else if (const auto* p0 = as<TFIDPhase0>(applied)) {
        auto* l = as<TFIDPhase0>(last);
        l->setAngle(l->angle() + p0->angle());
    } else if (const auto* p1 = as<TFIDPhase1>(applied)) {
        auto* l = as<TFIDPhase1>(last);
        l->setAngle(l->angle() + p1->angle());
    } else if (const auto* pv = as<TPivot>(applied)) {
        // A pivot is a position, not an amount: 100 followed by 300 leaves 300.
        as<TPivot>(last)->setPoint(pv->point());
    } else {
        return false;
    }
    return true;
}

} // namespace

// Both elements must be of the same kind, since the casts of the target are not tested. A kind
// that matches no branch keeps its defaults.
void copyListedParameters(const TProcessElement& from, TProcessElement& to) {
    if (const auto* e = as<TFIDCutHead>(from))
        as<TFIDCutHead>(to)->setPoints(e->points());
    else if (const auto* e1 = as<TFIDCutTail>(from))
        as<TFIDCutTail>(to)->setPoints(e1->points());
    else if (const auto* e2 = as<TFIDZeroFill>(from)) {
        as<TFIDZeroFill>(to)->setPoints(e2->points());
        as<TFIDZeroFill>(to)->zeroFillMode = e2->zeroFillMode;
    } else if (const auto* e3 = as<TFIDPhase0>(from))
        as<TFIDPhase0>(to)->setAngle(e3->angle());
    else if (const auto* e4 = as<TFIDPhase1>(from))
        as<TFIDPhase1>(to)->setAngle(e4->angle());
    else if (const auto* e5 = as<TPivot>(from))
        as<TPivot>(to)->setPoint(e5->point());
    else if (const auto* e6 = as<TFIDdcOffsetCut>(from))
        as<TFIDdcOffsetCut>(to)->setPoints(e6->points());
    else if (const auto* e7 = as<TFIDLT>(from))
        as<TFIDLT>(to)->setA(e7->a());
    else if (const auto* e8 = as<TFIDILT>(from))
        as<TFIDILT>(to)->setA(e8->a());
    else if (const auto* e9 = as<TFIDExtrapolate>(from)) {
        as<TFIDExtrapolate>(to)->setAddPoints(e9->addPoints());
        as<TFIDExtrapolate>(to)->setAveragePoints(e9->averagePoints());
    } else if (const auto* e10 = as<TFIDApodization>(from)) {
        as<TFIDApodization>(to)->setWidth(e10->width());
        as<TFIDApodization>(to)->setApType(e10->apType());
    } else if (const auto* e11 = as<TFIDlinearBaselineCorrection>(from)) {
        as<TFIDlinearBaselineCorrection>(to)->setInitialPoint(e11->x1(), e11->y1Re(), e11->y1Im());
        as<TFIDlinearBaselineCorrection>(to)->setFinalPoint(e11->x2(), e11->y2Re(), e11->y2Im());
    } else if (const auto* e12 = as<TFIDMultiplyScalar>(from))
        as<TFIDMultiplyScalar>(to)->setScalar(e12->scalar());
    else if (const auto* e13 = as<TFIDDivideScalar>(from))
        as<TFIDDivideScalar>(to)->setScalar(e13->scalar());
    else if (const auto* e14 = as<TFIDFileArithmetic>(from)) {
        auto* t = as<TFIDFileArithmetic>(to);
        t->setParFilename(e14->parFilename());
        t->setDatFilename(e14->datFilename());
        // Only the weighted operations carry a weight, so the derived type is asked for inside the
        // branch of its base.
        if (const auto* w = as<TFIDWeightedFileArithmetic>(from))
            as<TFIDWeightedFileArithmetic>(to)->setWeight(w->weight());
    } else if (const auto* e15 = as<TCovariance>(from)) {
        as<TCovariance>(to)->covarianceMode = e15->covarianceMode;
        as<TCovariance>(to)->innerProductQ = e15->innerProductQ;
    } else if (const auto* e16 = as<TPCW>(from)) {
        as<TPCW>(to)->softwarePhaseIncrement = e16->softwarePhaseIncrement;
        as<TPCW>(to)->phaseIncrementDeg = e16->phaseIncrementDeg;
    } else if (const auto* e17 = as<AddedProcessElement>(from))
        as<AddedProcessElement>(to)->copyParameters(*e17);
}

std::string ProcessList::line(std::uint32_t k) const {
    // The index is not checked; k must be below the count.
    const TProcessElement& e = *operations_.Items[k];
    // A flatten still takes up a position: placed second, it leaves the numbers 1 and 3 around it.
    if (e.Mode() == TProcessMode::Flatten)
        return e.caption();
    return std::to_string(k + 1) + ": " + e.caption();
}

bool ProcessList::list(const TProcessElement& applied) {
    if (operations_.Count() > 0) {
        TProcessElement& last = *operations_.Items.back();
        // The modes are compared first because fold relies on it. Only the last element is tried,
        // so a cut, a transform and another cut stay three entries.
        if (last.Mode() == applied.Mode() && fold(applied, last)) {
            // The position stays, but the caption is made again from the merged parameters.
            lines_.back() = line(operations_.Count() - 1);
            return true;
        }
    }
    TProcessElement* copy = operations_.add(applied.Mode());
    copyListedParameters(applied, *copy);
    // The new element is already counted, so its index is the count less one; its parameters must
    // be in place before the caption is taken.
    lines_.push_back(line(operations_.Count() - 1));
    return false;
}

} // namespace znmr
