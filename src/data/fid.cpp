#include "data/fid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace znmr {

namespace {

// The pi the processing has always used for degrees; results saved by earlier versions of the
// program were computed with it, so a rotation must keep it to reproduce them bit for bit.
constexpr double rotationPi = 3.14159265358979;

// Index of the last sample of a channel of n samples, -1 when it is empty.
long long lastIndex(std::uint32_t n) {
    return static_cast<long long>(n) - 1;
}

std::size_t at(long long k) {
    return static_cast<std::size_t>(k);
}

// Whether kini..kfin lies inside a record of n points and holds at least one.
bool inside(long long kini, long long kfin, std::uint32_t n) {
    return kini >= 0 && kfin <= lastIndex(n) && kfin >= kini;
}

std::uint32_t at32(long long k) {
    return static_cast<std::uint32_t>(k);
}

// The mean of value(k) over kini..kfin, 0 for a range outside the n points.
template <class Value>
double rangeMean(long long kini, long long kfin, std::uint32_t n, Value value) {
    if (!inside(kini, kfin, n))
        return 0;
    double s = 0;
    for (long long k = kini; k <= kfin; ++k)
        s += value(k);
    return s / static_cast<double>(kfin - kini + 1);
}

// The population deviation of value(k) over kini..kfin, 0 for a range outside the n points.
template <class Value>
double rangeDeviation(long long kini, long long kfin, std::uint32_t n, Value value) {
    if (!inside(kini, kfin, n))
        return 0;
    const double m = rangeMean(kini, kfin, n, value);
    double s = 0;
    for (long long k = kini; k <= kfin; ++k) {
        const double d = value(k) - m;
        s += d * d;
    }
    return std::sqrt(s / static_cast<double>(kfin - kini + 1));
}

std::int32_t saturatedIndex(long long k) {
    return static_cast<std::int32_t>(std::clamp<long long>(
        k, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// ---------------------------------------------------------------------------------- THalfFID

THalfFID::THalfFID(std::uint32_t k) : sig(k, 0.0), FAL(k) {}

void THalfFID::setAL(std::uint32_t k) {
    sig.resize(k, 0.0);
    FAL = k;
}

void THalfFID::initialize() {
    std::fill(sig.begin(), sig.end(), 0.0);
}

double THalfFID::Max() const {
    return Max(0, lastIndex(FAL));
}

double THalfFID::Max(long long kini, long long kfin) const {
    return extreme(kini, kfin, [](double a, double b) { return a > b; });
}

double THalfFID::Min() const {
    return Min(0, lastIndex(FAL));
}

double THalfFID::Min(long long kini, long long kfin) const {
    return extreme(kini, kfin, [](double a, double b) { return a < b; });
}

double THalfFID::AbsMax() const {
    return AbsMax(0, lastIndex(FAL));
}

double THalfFID::AbsMax(long long kini, long long kfin) const {
    kini = std::max(kini, 0LL);
    kfin = std::min(kfin, lastIndex(FAL));
    // A start past the last sample has nothing to start from.
    if (kini > lastIndex(FAL))
        return 0;
    double result = std::fabs(sig[at(kini)]);
    for (long long i = kini + 1; i <= kfin; ++i)
        result = std::max(result, std::fabs(sig[at(i)]));
    return result;
}

std::int32_t THalfFID::AbsMaxPoint() const {
    return AbsMaxPoint(0, lastIndex(FAL));
}

std::int32_t THalfFID::AbsMaxPoint(long long kini, long long kfin) const {
    kini = std::max(kini, 0LL);
    kfin = std::min(kfin, lastIndex(FAL));
    // Also covers a start past the end: kfin is then below it.
    if (kfin < kini + 1)
        return saturatedIndex(kini);
    long long best = kini;
    double bestValue = std::fabs(sig[at(kini)]);
    for (long long i = kini + 1; i <= kfin; ++i) {
        const double v = std::fabs(sig[at(i)]);
        if (v > bestValue) {
            bestValue = v;
            best = i;
        }
    }
    return saturatedIndex(best);
}

double THalfFID::Sum() const {
    double s = 0;
    for (double x : sig)
        s += x;
    return s;
}

double THalfFID::Sum(long long kini, long long kfin) const {
    kini = std::max(kini, 0LL);
    kfin = std::min(kfin, lastIndex(FAL));
    double s = 0;
    for (long long i = kini; i <= kfin; ++i)
        s += sig[at(i)];
    return s;
}

double THalfFID::Average() const {
    if (FAL == 0)
        return 0;
    return Sum() / static_cast<double>(FAL);
}

double THalfFID::Average(long long kini, long long kfin) const {
    kini = std::max(kini, 0LL);
    kfin = std::min(kfin, lastIndex(FAL));
    if (kfin < kini)
        return 0;
    return Sum(kini, kfin) / static_cast<double>(kfin - kini + 1);
}

double THalfFID::standardDeviation() const {
    return standardDeviation(0, lastIndex(FAL));
}

double THalfFID::standardDeviation(long long kini, long long kfin) const {
    return rangeDeviation(kini, kfin, FAL, [this](long long k) { return sig[at(k)]; });
}

void THalfFID::DCOffsetCut() {
    const double m = Average();
    for (double& x : sig)
        x -= m;
}

void THalfFID::squareRoot() {
    for (double& x : sig)
        x = std::sqrt(std::fabs(x));
}

// -------------------------------------------------------------------------------------- TFID

TFID::TFID(std::uint32_t k) : real(k), imag(k), abs(k), FAL(k) {}

void TFID::setAL(std::uint32_t k) {
    real.setAL(k);
    imag.setAL(k);
    abs.setAL(k);
    FAL = k;
}

void TFID::initialize() {
    real.initialize();
    imag.initialize();
    abs.initialize();
}

void TFID::updateAbs() {
    for (std::size_t i = 0; i < FAL; ++i)
        abs.sig[i] = std::sqrt(real.sig[i] * real.sig[i] + imag.sig[i] * imag.sig[i]);
}

void TFID::rotate(double phiDeg) {
    const double theta = phiDeg * rotationPi / 180;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // The channels never overlap; saying so lets the loop run on vector registers.
    double* __restrict__ re = real.sig.data();
    double* __restrict__ im = imag.sig.data();
    const std::size_t n = FAL;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = re[i];
        const double y = im[i];
        re[i] = c * x - s * y;
        im[i] = c * y + s * x;
    }
    phase0 += phiDeg;
}

double TFID::Max() const {
    return std::max(real.Max(), imag.Max());
}

double TFID::Max(long long kini, long long kfin) const {
    return std::max(real.Max(kini, kfin), imag.Max(kini, kfin));
}

double TFID::Min() const {
    return std::min(real.Min(), imag.Min());
}

double TFID::Min(long long kini, long long kfin) const {
    return std::min(real.Min(kini, kfin), imag.Min(kini, kfin));
}

double TFID::AbsMax() const {
    return std::max(real.AbsMax(), imag.AbsMax());
}

double TFID::AbsMax(long long kini, long long kfin) const {
    return std::max(real.AbsMax(kini, kfin), imag.AbsMax(kini, kfin));
}

// A point past the end has no phase; 0 keeps a plot cursor beyond the data harmless.
double TFID::phase(std::uint32_t k) const {
    if (k >= FAL)
        return 0;
    return std::atan2(imag.sig[k], real.sig[k]);
}

double TFID::averagePhase() const {
    return averagePhase(0, lastIndex(FAL));
}

// A plain mean of the angles, without unwrapping: +179 and -179 degrees average to 0.
double TFID::averagePhase(long long kini, long long kfin) const {
    return rangeMean(kini, kfin, FAL, [this](long long k) { return phase(at32(k)); });
}

double TFID::phaseStandardDeviation() const {
    return phaseStandardDeviation(0, lastIndex(FAL));
}

double TFID::phaseStandardDeviation(long long kini, long long kfin) const {
    return rangeDeviation(kini, kfin, FAL, [this](long long k) { return phase(at32(k)); });
}

double TFID::averageIntensity() const {
    return averageIntensity(0, lastIndex(FAL));
}

double TFID::averageIntensity(long long kini, long long kfin) const {
    return rangeMean(kini, kfin, FAL, [this](long long k) { return abs.sig[at(k)]; });
}

double TFID::intensityStandardDeviation() const {
    return intensityStandardDeviation(0, lastIndex(FAL));
}

double TFID::intensityStandardDeviation(long long kini, long long kfin) const {
    return rangeDeviation(kini, kfin, FAL, [this](long long k) { return abs.sig[at(k)]; });
}

std::int32_t TFID::intensityCount(double i1, double i2) const {
    return intensityCount(i1, i2, 0, lastIndex(FAL));
}

std::int32_t TFID::intensityCount(double i1, double i2, long long kini, long long kfin) const {
    if (!inside(kini, kfin, FAL))
        return 0;
    std::int32_t n = 0;
    for (long long k = kini; k <= kfin; ++k)
        if (i1 <= abs.sig[at(k)] && abs.sig[at(k)] < i2)
            ++n;
    return n;
}

// ----------------------------------------------------------------------------------- TFID_2D

TFID_2D::TFID_2D(float r, std::uint32_t k) : Fxfin(k == 0 ? 0 : k - 1), FAL(k), FDW(r) {}

void TFID_2D::setAl(std::uint32_t k) {
    for (TFID& f : FID)
        f.setAL(k);
    FAL = k;
}

void TFID_2D::setDw(float r) {
    for (TFID& f : FID)
        f.setDW(r);
    FDW = r;
}

void TFID_2D::add() {
    FID.emplace_back(FAL);
}

void TFID_2D::deleteRecord(std::uint32_t k) {
    // A record that is not there is nothing to delete (callers delete the last one).
    if (k >= FID.size())
        return;
    // A delay goes with its record; delays that did not match the records match nothing.
    if (arrayedDelaysSeconds.size() == FID.size())
        arrayedDelaysSeconds.erase(arrayedDelaysSeconds.begin() + static_cast<std::ptrdiff_t>(k));
    else
        dropArrayedDelays();
    FID.erase(FID.begin() + static_cast<std::ptrdiff_t>(k));
}

void TFID_2D::clear() {
    while (!FID.empty())
        FID.pop_back();
}

void TFID_2D::swap(std::uint32_t i, std::uint32_t j) {
    if (i == j || i >= FID.size() || j >= FID.size())
        return;
    TFID& a = FID[i];
    TFID& b = FID[j];
    std::swap(a.real, b.real);
    std::swap(a.imag, b.imag);
    std::swap(a.abs, b.abs);
    if (arrayedDelaysSeconds.size() == FID.size())
        std::swap(arrayedDelaysSeconds[i], arrayedDelaysSeconds[j]);
}

void TFID_2D::reverse() {
    const std::uint32_t n = length_2D();
    for (std::uint32_t i = 0; i < n / 2; ++i)
        swap(i, n - 1 - i);
}

} // namespace znmr
