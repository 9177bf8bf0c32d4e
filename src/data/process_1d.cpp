#include "data/process_1d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "common/number_format.h"

namespace znmr {

namespace {

// The longest record the program works with; lengthening past it is refused.
constexpr std::uint64_t maxRecordPoints = 65536;

// The pi of the first-order phase, the same one TFID::rotate uses, so that saved processing
// replays to the same numbers.
constexpr double phasePi = 3.14159265358979;
// The pi the Lorenzian and sinc windows have always been computed with.
constexpr double windowPi = 3.141592;
// pi^2 / (4 ln 2) to six figures: the Gaussian window whose spectrum is W Hz wide at half height.
constexpr double gaussianFactor = 3.55971;

// Parameters held in 32 bits are shown with every digit their widened value has, so that the
// caption says what was really applied.
std::string decimal(float x) {
    return formatGeneral(static_cast<double>(x));
}

std::string decimal(double x) {
    return formatGeneral(x);
}

std::ptrdiff_t offset(std::uint64_t k) {
    return static_cast<std::ptrdiff_t>(k);
}

std::array<THalfFID*, 3> channels(TFID& fid) {
    return {&fid.real, &fid.imag, &fid.abs};
}

// Mean of the last n samples of a channel (n <= its length); 0 for none.
double meanOfLast(const THalfFID& h, std::uint32_t n) {
    if (n == 0)
        return 0;
    double sum = 0;
    for (std::size_t i = h.AL() - n; i < h.AL(); ++i)
        sum += h.sig[i];
    return sum / n;
}

// Every record in turn, going on after a failure; 1 when any failed.
int everyRecordAnyFailure(TProcessElement& element, TFID_2D& set) {
    int result = 0;
    for (TFID& fid : set.FID)
        if (element.Process(fid) != 0)
            result = 1;
    return result;
}

// Records in turn up to the first failure; on success the set takes record 0's length.
int everyRecordUntilFailure(TProcessElement& element, TFID_2D& set) {
    for (TFID& fid : set.FID)
        if (element.Process(fid) != 0)
            return 1;
    if (!set.FID.empty())
        set.setAl(set.FID[0].AL());
    return 0;
}

// A cut must leave at least one point (compared in 64 bits: points may be near 2^32).
bool tooManyToCut(const TFID& fid, std::uint32_t points) {
    return static_cast<std::int64_t>(points) > static_cast<std::int64_t>(fid.AL()) - 1;
}

// The set form of the cuts: every record is tried; the set's length shrinks only when all of
// them could be cut. A record that succeeds clears the element's error flag, so the failures are
// counted here rather than read back from it.
int cutSet(TProcessElement& element, TFID_2D& set, std::uint32_t points, const char* message) {
    element.error = false;
    element.errorMessage.clear();
    bool failed = false;
    for (TFID& fid : set.FID)
        if (element.Process(fid) != 0)
            failed = true;
    // An empty set has no record to refuse the cut, but its length cannot go below zero either.
    if (failed || points > set.al())
        return failElement(element, message);
    set.setAl(set.al() - points);
    return 0;
}

// The group delay of records whose start moved by `points` (positive: the signal starts
// later); -1 when it was not known or would be negative.
double laterStart(double delay, double points) {
    if (!(delay >= 0))
        return -1;
    const double moved = delay + points;
    return moved >= 0 ? moved : -1;
}

} // namespace

// ------------------------------------------------------------------------------------- cuts

int TFIDCutHead::Process(TFID& fid) {
    if (tooManyToCut(fid, FPoints)) {
        error = true; // the set form gives the message
        return 1;
    }
    for (THalfFID* h : channels(fid))
        std::copy(h->sig.begin() + offset(FPoints), h->sig.end(), h->sig.begin());
    fid.setAL(fid.AL() - FPoints);
    error = false;
    return 0;
}

int TFIDCutHead::Process(TFID_2D& set) {
    if (cutSet(*this, set, FPoints, "Cut-head: You are trying to cut more points than possible.") !=
        0)
        return 1;
    // The records now start FPoints later: a delay that reached past them is gone (what is
    // left of it, a fraction of a point early, is no delay grpdly could remove).
    set.groupDelayPoints = laterStart(set.groupDelayPoints, -static_cast<double>(FPoints));
    return 0;
}

std::string TFIDCutHead::caption() const {
    return "Cut first " + std::to_string(FPoints) + " point(s)";
}

int TFIDCutTail::Process(TFID& fid) {
    if (tooManyToCut(fid, FPoints)) {
        error = true;
        return 1;
    }
    fid.setAL(fid.AL() - FPoints);
    error = false;
    return 0;
}

int TFIDCutTail::Process(TFID_2D& set) {
    return cutSet(*this, set, FPoints,
                  "Cut-tail: You are trying to cut more points than possible.");
}

std::string TFIDCutTail::caption() const {
    return "Cut last " + std::to_string(FPoints) + " point(s)";
}

// -------------------------------------------------------------------------------- zero fill

int TFIDZeroFill::Process(TFID& fid) {
    const std::uint32_t n = fid.AL();
    if (static_cast<std::uint64_t>(n) + FPoints > maxRecordPoints)
        return failElement(*this, "Zero-filling: Too many points.");
    if (FPoints == 0)
        return 0;
    fid.setAL(n + FPoints); // the new points at the end are zeros
    if (zeroFillMode == TZeroFillMode::zfPrepend) {
        for (THalfFID* h : channels(fid)) {
            std::copy_backward(h->sig.begin(), h->sig.begin() + offset(n), h->sig.end());
            std::fill(h->sig.begin(), h->sig.begin() + offset(FPoints), 0.0);
        }
    }
    return 0;
}

// The flag is never cleared here: once this element has failed on a record its set form keeps
// reporting the failure, so a replayed list stops at it.
int TFIDZeroFill::Process(TFID_2D& set) {
    for (TFID& fid : set.FID)
        Process(fid);
    if (!set.FID.empty())
        set.setAl(set.FID[0].AL());
    if (error)
        return 1;
    // Zeros in front put the signal's start that many points later.
    if (zeroFillMode == TZeroFillMode::zfPrepend && !set.FID.empty())
        set.groupDelayPoints = laterStart(set.groupDelayPoints, static_cast<double>(FPoints));
    return 0;
}

std::string TFIDZeroFill::caption() const {
    return "Zero fill " + std::to_string(FPoints) + " point(s)";
}

// ------------------------------------------------------------------------------------ phase

int TFIDPhase0::Process(TFID& fid) {
    fid.rotate(FAngle);
    error = false;
    errorMessage.clear();
    return 0;
}

int TFIDPhase0::Process(TFID_2D& set) {
    forEveryRecord(set, [this](TFID& fid) { fid.rotate(FAngle); });
    error = false;
    errorMessage.clear();
    return 0;
}

std::string TFIDPhase0::caption() const {
    return "0th-order phase rotation: " + decimal(FAngle) + " degree";
}

int TPivot::Process(TFID& fid) {
    fid.pivot = FPoint;
    return 0;
}

int TPivot::Process(TFID_2D& set) {
    for (TFID& fid : set.FID)
        Process(fid);
    set.pivot = FPoint;
    return 0;
}

std::string TPivot::caption() const {
    return "Set phase pivot at " + std::to_string(FPoint) + "-th point";
}

// The angle is built up point by point, as it always has been, so that results match earlier
// processing to the last bit.
int TFIDPhase1::Process(TFID& fid) {
    const std::uint32_t n = fid.AL();
    if (n == 0)
        return 0;
    const double length = n;
    double theta = phasePi * FAngle * (fid.pivot / length) / 180;
    const double step = -(phasePi * FAngle * (1 / length) / 180);
    for (std::size_t i = 0; i < n; ++i) {
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        const double re = fid.real.sig[i];
        const double im = fid.imag.sig[i];
        fid.real.sig[i] = c * re - s * im;
        fid.imag.sig[i] = c * im + s * re;
        theta += step;
    }
    return 0;
}

int TFIDPhase1::Process(TFID_2D& set) {
    return processRecordsConcurrently(set);
}

std::string TFIDPhase1::caption() const {
    return "1st-order phase rotation: " + decimal(FAngle) + " degree";
}

// --------------------------------------------------------------------------------- baseline

int TFIDdcOffsetCut::Process(TFID& fid) {
    if (FPoints > fid.AL())
        return failElement(*this, "DC offset cut: Too many points.");
    const double mRe = meanOfLast(fid.real, FPoints);
    const double mIm = meanOfLast(fid.imag, FPoints);
    for (std::size_t i = 0; i < fid.AL(); ++i) {
        fid.real.sig[i] -= mRe;
        fid.imag.sig[i] -= mIm;
    }
    fid.updateAbs();
    return 0;
}

int TFIDdcOffsetCut::Process(TFID_2D& set) {
    return everyRecordAnyFailure(*this, set);
}

std::string TFIDdcOffsetCut::caption() const {
    return "DC-offset cut: subtraction by average of the last " + std::to_string(FPoints) +
           " points";
}

void TFIDlinearBaselineCorrection::setInitialPoint(std::int32_t x, float yRe, float yIm) {
    Fx1 = x;
    Fy1Re = yRe;
    Fy1Im = yIm;
}

void TFIDlinearBaselineCorrection::setFinalPoint(std::int32_t x, float yRe, float yIm) {
    Fx2 = x;
    Fy2Re = yRe;
    Fy2Im = yIm;
}

int TFIDlinearBaselineCorrection::Process(TFID& fid) {
    const std::int64_t last = static_cast<std::int64_t>(fid.AL()) - 1;
    if (Fx1 < 0 || Fx2 < 0 || Fx1 > last || Fx2 > last)
        return failElement(*this, "linear baseline correction: Out of range.");
    if (Fx1 == Fx2)
        return failElement(*this, "linear baseline correction: x1 and x2 cannot be the same value");
    if (Fx1 > Fx2)
        return failElement(*this, "linear baseline correction: x2 should be larger than x1");
    // Both ends are inside the record and x1 < x2, so the difference fits.
    const double dx = Fx2 - Fx1;
    // The slopes are kept in single precision, like the end points they come from.
    const auto sRe =
        static_cast<float>((static_cast<double>(Fy2Re) - static_cast<double>(Fy1Re)) / dx);
    const auto sIm =
        static_cast<float>((static_cast<double>(Fy2Im) - static_cast<double>(Fy1Im)) / dx);
    for (std::int64_t i = Fx1; i <= Fx2; ++i) {
        const auto d = static_cast<double>(i - Fx1);
        const auto k = static_cast<std::size_t>(i);
        fid.real.sig[k] -= d * static_cast<double>(sRe) + static_cast<double>(Fy1Re);
        fid.imag.sig[k] -= d * static_cast<double>(sIm) + static_cast<double>(Fy1Im);
        fid.abs.sig[k] =
            std::sqrt(fid.real.sig[k] * fid.real.sig[k] + fid.imag.sig[k] * fid.imag.sig[k]);
    }
    return 0;
}

int TFIDlinearBaselineCorrection::Process(TFID_2D& set) {
    return everyRecordAnyFailure(*this, set);
}

std::string TFIDlinearBaselineCorrection::caption() const {
    return "linear baseline correction: (" + std::to_string(Fx1) + "," +
           formatGeneral(static_cast<double>(Fy1Re), 5) + "," +
           formatGeneral(static_cast<double>(Fy1Im), 5) + ") - (" + std::to_string(Fx2) + "," +
           formatGeneral(static_cast<double>(Fy2Re), 5) + "," +
           formatGeneral(static_cast<double>(Fy2Im), 5) + ")";
}

// ---------------------------------------------------------------------------------- Laplace

int TFIDLT::Process(TFID& fid) {
    // The damping runs over the record as it is, before the transform pads it.
    const std::uint32_t n = fid.AL();
    for (std::size_t k = 0; k < n; ++k) {
        const double f = std::exp(-static_cast<double>(FA) * static_cast<double>(k) / n);
        fid.real.sig[k] *= f;
        fid.imag.sig[k] *= f;
    }
    // A zero fill is the transform's own remark; the Laplace caption does not carry it.
    TFIDFFT fft;
    if (fft.Process(fid) != 0) {
        error = true;
        errorMessage = fft.errorMessage;
        return 1;
    }
    return 0;
}

int TFIDLT::Process(TFID_2D& set) {
    error = false;
    for (TFID& fid : set.FID)
        if (Process(fid) != 0)
            error = true;
    set.groupDelayPoints = -1; // as after fft: the records are no longer the time signal
    return error ? 1 : 0;
}

std::string TFIDLT::caption() const {
    return "Laplace transform: a=" + decimal(FA);
}

int TFIDILT::Process(TFID& fid) {
    TFIDInverseFFT ifft;
    if (ifft.Process(fid) != 0) {
        error = true;
        errorMessage = ifft.errorMessage;
        return 1;
    }
    // After the transform, so over the padded length.
    const std::uint32_t n = fid.AL();
    for (std::size_t k = 0; k < n; ++k) {
        const double f = std::exp(static_cast<double>(FA) * static_cast<double>(k) / n);
        fid.real.sig[k] *= f;
        fid.imag.sig[k] *= f;
        fid.abs.sig[k] *= f;
    }
    return 0;
}

int TFIDILT::Process(TFID_2D& set) {
    error = false;
    for (TFID& fid : set.FID)
        if (Process(fid) != 0)
            error = true;
    set.groupDelayPoints = -1; // as after fft: the records are no longer the time signal
    return error ? 1 : 0;
}

std::string TFIDILT::caption() const {
    return "Inverse Laplace transform: a=" + decimal(FA);
}

// ------------------------------------------------------------------------------ extrapolate

int TFIDExtrapolate::Process(TFID& fid) {
    const std::uint32_t n = fid.AL();
    if (FAveragePoints > n)
        return failElement(*this, "Extrapolate: Too many averaging points.");
    if (static_cast<std::uint64_t>(n) + FAddPoints > maxRecordPoints)
        return failElement(*this, "Extrapolate: Too many adding points.");
    const double mRe = meanOfLast(fid.real, FAveragePoints);
    const double mIm = meanOfLast(fid.imag, FAveragePoints);
    const double mAbs = std::sqrt(mRe * mRe + mIm * mIm);
    fid.setAL(n + FAddPoints);
    std::fill(fid.real.sig.begin() + offset(n), fid.real.sig.end(), mRe);
    std::fill(fid.imag.sig.begin() + offset(n), fid.imag.sig.end(), mIm);
    std::fill(fid.abs.sig.begin() + offset(n), fid.abs.sig.end(), mAbs);
    return 0;
}

int TFIDExtrapolate::Process(TFID_2D& set) {
    return everyRecordUntilFailure(*this, set);
}

std::string TFIDExtrapolate::caption() const {
    return "Extrapolate FID with " + std::to_string(FAddPoints) +
           " points by average of the last " + std::to_string(FAveragePoints) + " points.";
}

// ----------------------------------------------------------------------------- apodization

// The window over a record's points; it depends only on the length and the dwell time, so a
// set of records of one length computes it once.
std::vector<double> TFIDApodization::window(std::uint32_t al, float dwell) const {
    const double dt = static_cast<double>(dwell) / 1e6;
    const double w = FWidth;
    std::vector<double> factors(al, 1.0);
    for (std::size_t i = 0; i < al; ++i) {
        const double t = static_cast<double>(i) * dt;
        switch (FApType) {
        case TapodizationType::Gaussian: {
            const double x = t * w;
            factors[i] = std::exp(-gaussianFactor * (x * x));
            break;
        }
        case TapodizationType::Lorenzian:
            factors[i] = std::exp(-windowPi * w * t);
            break;
        case TapodizationType::Sinc: {
            // At x = 0 (the first point, or a width of 0) the window takes its limit, 1.
            const double x = windowPi * w * t;
            if (x != 0)
                factors[i] = std::sin(x) / x;
            break;
        }
        case TapodizationType::SineBell:
        case TapodizationType::SquaredSineBell: {
            // The fraction of the record, i / (AL - 1): one point is the start of its window.
            const double fraction = al > 1 ? static_cast<double>(i) / (al - 1) : 0.0;
            const double offset = w * std::numbers::pi / 180;
            const double s = std::sin(offset + (std::numbers::pi - offset) * fraction);
            factors[i] = FApType == TapodizationType::SineBell ? s : s * s;
            break;
        }
        }
    }
    return factors;
}

bool TFIDApodization::isSineBell() const {
    return FApType == TapodizationType::SineBell || FApType == TapodizationType::SquaredSineBell;
}

// A width in Hz of 0 or more; a sine bell's offset from 0 up to 180 degrees, where the bell
// would be 0 throughout.
std::optional<std::string> TFIDApodization::invalidParameter() const {
    if (isSineBell() && !(FWidth >= 0 && FWidth < 180))
        return "Apodization: the sine bell's offset must be at least 0 and below 180 degrees, "
               "not " +
               decimal(FWidth);
    if (!isSineBell() && FWidth < 0)
        return std::string("Apodization: width must be positive");
    return std::nullopt;
}

namespace {

void applyWindow(TFID& fid, const std::vector<double>& factors) {
    double* re = fid.real.sig.data();
    double* im = fid.imag.sig.data();
    double* ab = fid.abs.sig.data();
    const std::size_t n = factors.size();
    for (std::size_t i = 0; i < n; ++i) {
        re[i] *= factors[i];
        im[i] *= factors[i];
        ab[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
    }
}

} // namespace

int TFIDApodization::Process(TFID& fid) {
    if (const auto message = invalidParameter())
        return failElement(*this, *message);
    applyWindow(fid, window(fid.AL(), fid.DW()));
    return 0;
}

int TFIDApodization::Process(TFID_2D& set) {
    if (invalidParameter())
        return everyRecordAnyFailure(*this, set);
    // Records of one length and dwell time, as a set's are, share one window, applied on
    // several threads; others take theirs in turn.
    const bool alike = std::all_of(set.FID.begin(), set.FID.end(), [&](const TFID& fid) {
        return fid.AL() == set.FID.front().AL() && fid.DW() == set.FID.front().DW();
    });
    if (alike && !set.FID.empty()) {
        const std::vector<double> shared = window(set.FID.front().AL(), set.FID.front().DW());
        forEveryRecord(set, [&](TFID& fid) { applyWindow(fid, shared); });
        return 0;
    }
    std::vector<double> factors;
    std::uint32_t windowLength = 0;
    float windowDwell = 0;
    bool haveWindow = false;
    for (TFID& fid : set.FID) {
        if (!haveWindow || fid.AL() != windowLength || fid.DW() != windowDwell) {
            factors = window(fid.AL(), fid.DW());
            windowLength = fid.AL();
            windowDwell = fid.DW();
            haveWindow = true;
        }
        applyWindow(fid, factors);
    }
    return 0;
}

std::string TFIDApodization::caption() const {
    if (isSineBell())
        return std::string(FApType == TapodizationType::SineBell ? "Sine bell"
                                                                 : "Squared sine bell") +
               " apodization (offset " + decimal(FWidth) + " degree)";
    const char* word = "Gaussian";
    if (FApType == TapodizationType::Lorenzian)
        word = "Lorenzian";
    else if (FApType == TapodizationType::Sinc)
        word = "Sinc";
    return std::string(word) + " apodization (" + decimal(FWidth) + "Hz)";
}

// ---------------------------------------------------------------------------------- scalars

int TFIDMultiplyScalar::Process(TFID& fid) {
    const double a = FScalar;
    for (std::size_t i = 0; i < fid.AL(); ++i) {
        fid.real.sig[i] *= a;
        fid.imag.sig[i] *= a;
    }
    fid.updateAbs();
    return 0;
}

int TFIDMultiplyScalar::Process(TFID_2D& set) {
    return processRecordsConcurrently(set);
}

std::string TFIDMultiplyScalar::caption() const {
    return "Multiplied by " + decimal(FScalar);
}

int TFIDDivideScalar::Process(TFID& fid) {
    if (FScalar == 0)
        return failElement(*this, "Cannot divide by 0.");
    const double a = FScalar;
    for (std::size_t i = 0; i < fid.AL(); ++i) {
        fid.real.sig[i] /= a;
        fid.imag.sig[i] /= a;
    }
    fid.updateAbs();
    return 0;
}

int TFIDDivideScalar::Process(TFID_2D& set) {
    if (FScalar == 0)
        return everyRecordAnyFailure(*this, set);
    // Past that check the record form cannot fail and writes only its record.
    return processRecordsConcurrently(set);
}

std::string TFIDDivideScalar::caption() const {
    return "Divide by " + decimal(FScalar);
}

} // namespace znmr
