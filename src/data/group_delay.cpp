#include "data/group_delay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "common/number_format.h"
#include "data/fft_core.h"

namespace znmr {

namespace {

// The group delay, in points, of the digital filters of Bruker DMX and later consoles whose
// firmware (DSPFVS 10 to 13) does not write it into the acquisition parameters, by decimation
// factor. Source: W. M. Westler and F. Abildgaard, "DMX digital filters and non-Bruker offline
// processing III", National Magnetic Resonance Facility at Madison, 1996. Firmware 20 and later
// writes the delay itself (GRPDLY).
struct DelayEntry {
    int decim;
    double points;
};

constexpr DelayEntry kDspfvs10[] = {
    {2, 44.75},
    {3, 33.5},
    {4, 66.625},
    {6, 59.083333333333333},
    {8, 68.5625},
    {12, 60.375},
    {16, 69.53125},
    {24, 61.020833333333333},
    {32, 70.015625},
    {48, 61.34375},
    {64, 70.2578125},
    {96, 61.505208333333333},
    {128, 70.37890625},
    {192, 61.5859375},
    {256, 70.439453125},
    {384, 61.626302083333333},
    {512, 70.4697265625},
    {768, 61.646484375},
    {1024, 70.48486328125},
    {1536, 61.656575520833333},
    {2048, 70.492431640625},
};

constexpr DelayEntry kDspfvs11[] = {
    {2, 46},          {3, 36.5},
    {4, 48},          {6, 50.166666666666667},
    {8, 53.25},       {12, 69.5},
    {16, 72.25},      {24, 70.166666666666667},
    {32, 72.75},      {48, 70.5},
    {64, 73},         {96, 70.666666666666667},
    {128, 72.5},      {192, 71.333333333333333},
    {256, 72.25},     {384, 71.666666666666667},
    {512, 72.125},    {768, 71.833333333333333},
    {1024, 72.0625},  {1536, 71.916666666666667},
    {2048, 72.03125},
};

// As firmware 11 but for decimations 16, 32 and 64.
constexpr DelayEntry kDspfvs12[] = {
    {2, 46},          {3, 36.5},
    {4, 48},          {6, 50.166666666666667},
    {8, 53.25},       {12, 69.5},
    {16, 71.625},     {24, 70.166666666666667},
    {32, 72.125},     {48, 70.5},
    {64, 72.375},     {96, 70.666666666666667},
    {128, 72.5},      {192, 71.333333333333333},
    {256, 72.25},     {384, 71.666666666666667},
    {512, 72.125},    {768, 71.833333333333333},
    {1024, 72.0625},  {1536, 71.916666666666667},
    {2048, 72.03125},
};

constexpr DelayEntry kDspfvs13[] = {
    {2, 2.75},      {3, 2.8333333333333333},  {4, 2.875},      {6, 2.9166666666666667},
    {8, 2.9375},    {12, 2.9583333333333333}, {16, 2.96875},   {24, 2.9791666666666667},
    {32, 2.984375}, {48, 2.9895833333333333}, {64, 2.9921875}, {96, 2.9947916666666667},
};

template <std::size_t N> std::optional<double> lookUp(const DelayEntry (&table)[N], double decim) {
    for (const DelayEntry& e : table)
        if (decim == e.decim)
            return e.points;
    return std::nullopt;
}

std::string pointsText(double points) {
    return formatGeneral(points, 6) + (points == 1 ? " point" : " points");
}

constexpr const char* kNoDelay =
    "grpdly: the data set holds no digital-filter delay; give it as grpdly=POINTS";

} // namespace

std::optional<double> brukerGroupDelay(int dspfvs, double decim) {
    switch (dspfvs) {
    case 10:
        return lookUp(kDspfvs10, decim);
    case 11:
        return lookUp(kDspfvs11, decim);
    case 12:
        return lookUp(kDspfvs12, decim);
    case 13:
        return lookUp(kDspfvs13, decim);
    default:
        return std::nullopt;
    }
}

// A whole number of points moves the samples themselves, exactly. A fractional one is a time
// shift by the shift theorem: the transform of the record is multiplied by the linear phase of
// the shift and transformed back. The transform treats the record as periodic, so the record
// is first zero-padded to at least twice its length: the points shifted in at the end then come
// from the padding, not from the start of the record wrapped round, and the start of the record
// is interpolated against zeros before it, which is where the filter's own ramp-up has them.
// What the padding brings in at the end (no more than the interpolation ripple of a record cut
// off there) is cleared, as the record holds nothing for those times.
void shiftEarlier(TFID& record, double points) {
    const std::uint32_t al = record.AL();
    double* re = record.real.sig.data();
    double* im = record.imag.sig.data();
    const double whole = std::floor(points);
    // Point j takes the value of time j + points; from this point on there is none.
    const auto kept = static_cast<std::uint32_t>(std::max(0.0, std::floor(al - 1 - points) + 1));
    if (points == whole) {
        const auto d = static_cast<std::uint32_t>(whole);
        std::copy(re + d, re + al, re);
        std::copy(im + d, im + al, im);
    } else {
        const std::size_t n = transformLength(2 * al);
        std::vector<double> xr(n, 0.0), xi(n, 0.0);
        std::copy(re, re + al, xr.begin());
        std::copy(im, im + al, xi.begin());
        // Forward X[k] = sum x[j] e^{+2 pi i kj/n}, inverse with e^{-2 pi i kj/n}: x(j + d)
        // comes back when X[k] is turned by -2 pi k d / n, with k the signed frequency. The
        // Nyquist bin stands for +n/2 and -n/2 alike and takes the mean of their turns.
        fftInPlace(xr.data(), xi.data(), n, true);
        for (std::size_t k = 0; k < n; ++k) {
            const double signedK = k < n / 2 ? static_cast<double>(k)
                                             : static_cast<double>(k) - static_cast<double>(n);
            const double angle = -2 * std::numbers::pi * signedK * points / static_cast<double>(n);
            const double c = std::cos(angle);
            const double s = k == n / 2 ? 0.0 : std::sin(angle);
            const double a = xr[k], b = xi[k];
            xr[k] = a * c - b * s;
            xi[k] = a * s + b * c;
        }
        fftInPlace(xr.data(), xi.data(), n, false);
        const double scale = 1.0 / static_cast<double>(n);
        for (std::uint32_t j = 0; j < kept; ++j) {
            re[j] = xr[j] * scale;
            im[j] = xi[j] * scale;
        }
    }
    std::fill(re + kept, re + al, 0.0);
    std::fill(im + kept, im + al, 0.0);
    record.updateAbs();
}

int TGroupDelay::refuse(const TFID& fid, double points) {
    if (!std::isfinite(points) || points < 0)
        return failElement(*this, "grpdly: the delay must be a number of 0 or more points, not " +
                                      formatGeneral(points));
    if (points >= fid.AL())
        return failElement(*this, "grpdly: a delay of " + pointsText(points) +
                                      " is not shorter than the record of " +
                                      std::to_string(fid.AL()) + " points");
    // Point j takes the value of time j + points: past AL - 1 no point has one.
    if (points > fid.AL() - 1.0)
        return failElement(*this, "grpdly: a delay of " + pointsText(points) +
                                      " leaves no point of the record of " +
                                      std::to_string(fid.AL()) + " points (it can be at most " +
                                      std::to_string(fid.AL() - 1) + ")");
    if (fid.domain == TDomain::dmFrequency)
        return failElement(*this, "grpdly: the record is a spectrum; the delay is removed from "
                                  "the time signal, before fft");
    // Twice the length must still have a transform length.
    if (fid.AL() > (std::uint32_t{1} << 30))
        return failElement(*this, "grpdly: a record of " + std::to_string(fid.AL()) +
                                      " points is too long to shift");
    return 0;
}

int TGroupDelay::Process(TFID& fid) {
    if (!FPoints)
        return failElement(*this, kNoDelay);
    FApplied = *FPoints;
    if (refuse(fid, *FPoints) != 0)
        return 1;
    shiftEarlier(fid, *FPoints);
    return 0;
}

int TGroupDelay::Process(TFID_2D& set) {
    const double points = FPoints ? *FPoints : set.groupDelayPoints;
    if (!FPoints && !(set.groupDelayPoints >= 0))
        return failElement(*this, kNoDelay);
    if (!recordsHaveLength(set, set.al()))
        return failElement(*this, lengthMismatch("grpdly", set.al()));
    // Every record is checked before any is changed: a failure leaves the set as it was.
    for (const TFID& r : set.FID)
        if (r.domain == TDomain::dmFrequency)
            return failElement(*this, "grpdly: the data set holds spectra; the delay is removed "
                                      "from the time signals, before fft");
    // The records have one length and are all time signals, so what holds for the first holds
    // for all; each record's shift then touches only that record, on the transform threads.
    if (!set.FID.empty() && refuse(set.FID.front(), points) != 0)
        return 1;
    forEveryRecord(set, [points](TFID& r) { shiftEarlier(r, points); });
    FApplied = points;
    set.groupDelayPoints = 0;
    return 0;
}

std::string TGroupDelay::caption() const {
    if (const auto p = FPoints ? FPoints : FApplied)
        return "Group delay removed: " + pointsText(*p);
    return "Group delay removed: the data set's own";
}

std::string TGroupDelay::recipeArgument() const {
    if (!FPoints)
        return "";
    return formatShortestC(*FPoints);
}

std::unique_ptr<TGroupDelay> TGroupDelay::fromRecipe(const std::string& arg) {
    auto e = std::make_unique<TGroupDelay>();
    if (arg.empty())
        return e;
    const auto points = parseNumber(arg);
    if (!points || !std::isfinite(*points) || *points < 0)
        return nullptr;
    e->setPoints(*points);
    return e;
}

} // namespace znmr
