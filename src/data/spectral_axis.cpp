/*
 * Maps points to ppm in two stages, point to offset from the carrier, then offset to distance from
 * the reference; the inverse undoes them in reverse order.
 */
#include "data/spectral_axis.h"

namespace znmr {

double carrierOf(const TFID_2D& set) {
    if (set.carrierMHz > 0)
        return set.carrierMHz;
    return set.sf1() > 0 ? static_cast<double>(set.sf1()) : 0.0;
}

double referenceOf(const TFID_2D& set) {
    return set.referenceMHz > 0 ? set.referenceMHz : carrierOf(set);
}

// A positive carrier makes referenceOf positive too, so these tests rule out zero divisors in the
// conversions below.
bool hasPpmAxis(const TFID_2D& set) {
    return carrierOf(set) > 0 && set.dw() > 0 && set.al() > 0;
}

double pointOffsetHz(const TFID_2D& set, double point) {
    const double sw = 1e6 / static_cast<double>(set.dw());
    return (0.5 - point / static_cast<double>(set.al())) * sw;
}

double pointOfOffsetHz(const TFID_2D& set, double offsetHz) {
    const double sw = 1e6 / static_cast<double>(set.dw());
    return (0.5 - offsetHz / sw) * static_cast<double>(set.al());
}

double pointPpm(const TFID_2D& set, double point) {
    const double reference = referenceOf(set);
    // With a carrier of 400.002 MHz and a reference of 400, the centre lies 2000 Hz above the
    // reference: 5 ppm.
    const double hz = (carrierOf(set) - reference) * 1e6 + pointOffsetHz(set, point);
    return hz / reference;
}

double pointOfPpm(const TFID_2D& set, double ppm) {
    const double reference = referenceOf(set);
    const double hz = ppm * reference - (carrierOf(set) - reference) * 1e6;
    return pointOfOffsetHz(set, hz);
}

double pointsToHz(const TFID_2D& set, double points) {
    // A width, so pointOffsetHz's half-spectrum shift and reversed sign don't apply.
    return points * 1e6 / (static_cast<double>(set.dw()) * static_cast<double>(set.al()));
}

double pointsToPpm(const TFID_2D& set, double points) {
    return pointsToHz(set, points) / referenceOf(set);
}

} // namespace znmr
