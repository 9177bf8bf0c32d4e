#pragma once

// The frequency and ppm axes of a spectrum. Point p of a record of AL points at dwell time DW
// (microseconds) lies (1/2 - p/AL) / DW from the carrier: +SW/2 at point 0 on the left down to
// just above -SW/2 on the right, as the plots draw it. Points are doubles so that interpolated
// peak positions map too.
//
// The ppm value of a frequency F is (F - reference) / reference * 1e6 with F the carrier plus
// the offset. When the set does not know its carrier, sf1 stands in for it; when it does not
// know its reference, the carrier does (the centre of the spectrum is then 0 ppm).

#include "data/fid.h"

namespace znmr {

// The carrier and the reference as used, in MHz; 0 when neither the set's own values nor sf1
// give one.
double carrierOf(const TFID_2D& set);
double referenceOf(const TFID_2D& set);
// Whether a ppm axis exists: a carrier and a dwell time are known.
bool hasPpmAxis(const TFID_2D& set);

// The offset from the carrier in Hz of a point, and back.
double pointOffsetHz(const TFID_2D& set, double point);
double pointOfOffsetHz(const TFID_2D& set, double offsetHz);
// The ppm value of a point, and back. Only meaningful when hasPpmAxis.
double pointPpm(const TFID_2D& set, double point);
double pointOfPpm(const TFID_2D& set, double ppm);
// The width in Hz, and in ppm, of `points` points.
double pointsToHz(const TFID_2D& set, double points);
double pointsToPpm(const TFID_2D& set, double points);

} // namespace znmr
