/*
 * Makes, measures, edits and writes out sets of records for the page's tools, with no dialogs or
 * page state of its own. Text from the edits is parsed here; failures come back as a message in
 * the result, or as a ConversionError where an integer or locale number is malformed, so callers
 * must handle both. Edits change the caller's set in place, and the point tools keep the abs
 * channel in step with the real and imaginary ones. The root matrix instead takes its own copy of
 * the set and can be stopped from another thread through its progress callback.
 */
#include "app/model/data_tools.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "app/model/memo_text.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_file.h"
#include "data/process_array.h"
#include "data/process_matrix.h"
#include "data/processed_output.h"

namespace znmr::app {

namespace {

// Slightly below π, so a point on the negative real axis gets a phase just above 180 degrees.
// Rounding to two decimals hides this in the exported text.
constexpr double kPi = 3.1415926535;

std::string text(std::string_view s) {
    return std::string(s);
}

// Checks the range before narrowing, so that 2147483648 is refused and does not wrap to a negative
// number. Failure is thrown, not returned, and the callers in this file let it pass.
int integerOf(std::string_view s) {
    const auto n = parseInteger(s);
    if (!n || *n < -2147483648LL || *n > 2147483647LL)
        throw ConversionError("\"" + text(s) + "\" is not a valid integer value");
    return static_cast<int>(*n);
}

double localeNumberOf(std::string_view s) {
    const auto x = parseLocaleNumber(s);
    if (!x)
        throw ConversionError("\"" + text(s) + "\" is not a valid floating point value");
    return *x;
}

// Writes the three channels together, since abs is derived from the other two. The squares are
// summed in double: a part of 1e30 would overflow if squared as a float.
void setPoint(TFID& fid, std::size_t k, float re, float im) {
    fid.real.sig[k] = re;
    fid.imag.sig[k] = im;
    fid.abs.sig[k] = std::sqrt(double{re} * re + double{im} * im);
}

// A fresh set of `al` points whose display range covers all of them.
TFID_2D newSet(float dw, std::uint32_t al) {
    TFID_2D set(dw, al);
    set.xPointLeft = 0;
    set.Fxini = 0;
    // The count is unsigned, so an empty set needs its own case; 0 - 1 would wrap to the largest
    // index.
    set.Fxfin = al == 0 ? 0 : al - 1;
    return set;
}

struct Point {
    float re = 0;
    float im = 0;
};

// A row's point, or the message that refuses it.
std::pair<Point, std::optional<std::string>> pointOfRow(const std::string& row) {
    // At most two columns are converted, and a bad number is reported before a wrong count. So "1
    // x 3" names the x, "1 2 3" has too many columns and "1" one too few. A row that splits into
    // no columns passes as the point 0, 0.
    const std::vector<std::string> columns = splitMemoValues(row);
    Point point;
    float* parts[] = {&point.re, &point.im};
    for (std::size_t c = 0; c < columns.size() && c < 2; ++c) {
        const auto x = parseNumber(columns[c]);
        if (!x)
            return {point, text(data_tools_text::invalidColumnPrefix) + columns[c]};
        *parts[c] = static_cast<float>(*x);
    }
    if (columns.size() > 2)
        return {point, text(data_tools_text::tooManyColumns)};
    if (columns.size() == 1)
        return {point, text(data_tools_text::columnMissing)};
    return {point, std::nullopt};
}

// The Rayleigh magnitude of the noise. Candidates r = 5σU are accepted when a second uniform
// number is below the density p(r) = (r/σ²)·exp(-r²/2σ²). For σ >= exp(-1/2) the density never
// exceeds 1, so the accepted r follow p cut at 5σ exactly, and the inverse of its distribution
// function gives the same law without the 5σ/(1 - e^-12.5) trials per point that would stall a
// large amplitude. Below that the density is clipped at 1 and only the rejection gives its law.
class RayleighMagnitude {
public:
    // Only the size of the amplitude matters; a negative one gives the same law as its positive
    // value.
    explicit RayleighMagnitude(double sigma) : sigma_(std::fabs(sigma)) {}

    template <class Uniform> double operator()(Uniform& u) const {
        if (sigma_ == 0)
            return 0;
        // Inverse of the distribution cut at 5σ: u = 0 gives 0, and u close to 1 gives nearly
        // σ·sqrt(2·12.5) = 5σ. One uniform number is used per magnitude.
        if (sigma_ >= kClipFree)
            return sigma_ * std::sqrt(-2 * std::log1p(-u() * kMassBelowCut));
        // Each trial draws two numbers, the candidate and its test. With σ = 0.3 the density at x
        // = 1 is about 2.02, above any u, so that candidate is accepted every time; this is the
        // clipping that the inverse would not reproduce.
        for (;;) {
            const double x = 5 * u(); // r/σ
            const double density = x / sigma_ * std::exp(-x * x / 2);
            if (u() < density)
                return sigma_ * x;
        }
    }

private:
    // The density peaks at r = σ with the value exp(-1/2)/σ, which falls to 1 exactly at this σ.
    static constexpr double kClipFree = 0.60653065971263342; // exp(-1/2)
    static inline const double kMassBelowCut = -std::expm1(-12.5);
    double sigma_;
};

// Fixed with 2 decimals from the value rounded to 6 significant digits (digits rounded half
// away from zero, as the decimal text of the value reads); mantissa, "E" and exponent with those
// 6 digits when more than 6 digits stand before the point ("1.23457E7").
std::string fixedTwoDecimals(double x) {
    // Infinity and NaN have no digits for the parsing below, so they go to the general formatter.
    if (!std::isfinite(x))
        return formatGeneral(x, 6);
    char buf[32];
    // 12345678 prints as "1.23457e+07", which gives mantissa 123457 and exponent 7. Reading from
    // buf + 2 skips the separator, whichever character the locale puts there.
    std::snprintf(buf, sizeof buf, "%.5e", std::fabs(x));
    const long long mantissa = (buf[0] - '0') * 100000LL + std::atoll(buf + 2);
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    if (exponent + 1 > 6) {
        std::string digits = std::to_string(mantissa);
        // Drops trailing zeros, so 10000000 becomes "1E7". The first digit isn't zero for numbers
        // this large, so at least one digit stays.
        digits.erase(digits.find_last_not_of('0') + 1);
        std::string out = x < 0 ? "-" : "";
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += decimalSeparator() + digits.substr(1);
        return out + "E" + std::to_string(exponent);
    }
    // value = mantissa·10^(exponent-5); hundredths = mantissa·10^(exponent-3).
    long long hundredths = mantissa;
    // 1234.56 has mantissa 123456 and exponent 3, already in hundredths; each further exponent
    // step, up to 5, multiplies by ten.
    if (exponent >= 3) {
        for (int i = 3; i < exponent; ++i)
            hundredths *= 10;
    } else if (3 - exponent > 7) {
        // Values below 0.0001 round to zero anyway, and leaving here keeps the divisor from
        // growing with a very small exponent.
        hundredths = 0;
    } else {
        long long divisor = 1;
        for (int i = exponent; i < 3; ++i)
            divisor *= 10;
        // Rounds half up on the integer digits: 1.235 has mantissa 123500 and divisor 1000, so 123
        // with remainder 500 becomes 124, printed as 1.24.
        hundredths = mantissa / divisor + (2 * (mantissa % divisor) >= divisor ? 1 : 0);
    }
    // The sign is tied to the rounded value, so -0.004 prints as 0.00 without a minus.
    std::snprintf(buf, sizeof buf, "%s%lld%c%02lld", hundredths != 0 && x < 0 ? "-" : "",
                  hundredths / 100, decimalSeparator(), hundredths % 100);
    return buf;
}

// Reports hausholder_2's progress and leaves it when asked to stop.
class StoppableProgress : public ProgressIndicator {
public:
    // Not derived from std::exception, so a handler for that type does not take it;
    // computeRootMatrix catches it by its own type.
    struct Stopped {};

    StoppableProgress(const RootProgress& report, const std::atomic<bool>& stop)
        : report_(report), stop_(stop) {}

    void show(std::uint32_t maximum) override {
        maximum_ = maximum;
        position(0);
    }
    void position(std::uint32_t value) override {
        // Throwing is how the calculation is left from inside hausholder_2, so a stop takes effect
        // at its next progress report. Relaxed order is enough because the flag publishes no other
        // data.
        if (stop_.load(std::memory_order_relaxed))
            throw Stopped{};
        if (report_)
            report_(value, maximum_);
    }
    void hide() override {}

private:
    // Both references belong to the caller of the constructor and must outlive this object.
    const RootProgress& report_;
    const std::atomic<bool>& stop_;
    std::uint32_t maximum_ = 0;
};

} // namespace

std::string currentFIDLabelText(const TFID_2D& set) {
    return std::to_string(set.currentFID + 1) + "/" + std::to_string(set.length_2D());
}

// ---------------------------------------------------------------------------- creating data

NewData createFIDFromText(std::string_view sf1Text, std::string_view dwText,
                          const std::vector<std::string>& rows) {
    NewData result;
    // Puts the message into result and returns it with data still unset. The checks run in order
    // and the first one that fails is the only one reported.
    const auto refuse = [&](std::string message) {
        result.message = std::move(message);
        return result;
    };
    if (sf1Text.empty())
        return refuse(text(data_tools_text::sf1Empty));
    if (dwText.empty())
        return refuse(text(data_tools_text::dwEmpty));
    if (rows.empty())
        return refuse(text(data_tools_text::textEmpty));
    const auto sf1 = parseNumber(sf1Text);
    if (!sf1)
        return refuse(text(data_tools_text::sf1Invalid));
    const auto dw = parseNumber(dwText);
    if (!dw)
        return refuse(text(data_tools_text::dwInvalid));

    // All rows are parsed before a set is built, so one bad row refuses the whole text.
    std::vector<Point> points;
    points.reserve(rows.size());
    for (const std::string& row : rows) {
        auto [point, message] = pointOfRow(row);
        if (message)
            return refuse(std::move(*message));
        points.push_back(point);
    }

    const auto al = static_cast<std::uint32_t>(points.size());
    TFID_2D set = newSet(static_cast<float>(*dw), al);
    set.add();
    set.setSf1(static_cast<float>(*sf1));
    set.setDw(static_cast<float>(*dw));
    for (std::size_t k = 0; k < points.size(); ++k)
        setPoint(set.FID[0], k, points[k].re, points[k].im);
    result.data = std::move(set);
    return result;
}

SeedSource clockSeedSource() {
    return [] {
        return static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
    };
}

// The amplitude is checked first and refused by a message, whereas a malformed count throws. With
// both wrong, the amplitude is the one reported.
NewData generateNoise(std::string_view alText, std::string_view length2DText,
                      std::string_view amplitudeText, const SeedSource& seeds) {
    NewData result;
    const auto sigma = parseNumber(amplitudeText);
    if (!sigma) {
        result.message = text(data_tools_text::noiseAmplitudeInvalid);
        return result;
    }
    const int al = integerOf(alText);
    const int length2D = integerOf(length2DText);
    // Tested while still signed, so a negative count is refused here and not turned into a huge
    // unsigned one. Both limits themselves are allowed.
    if (al < 1 || al > 32768 || length2D < 1 || length2D > 8192) {
        result.message = text(data_tools_text::outOfRange);
        return result;
    }

    TFID_2D set = newSet(1.0f, static_cast<std::uint32_t>(al));
    set.setSf1(100);
    set.FID.reserve(static_cast<std::size_t>(length2D));
    const RayleighMagnitude magnitude(*sigma);
    std::mt19937_64 generator;
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const auto u = [&] { return uniform(generator); };
    for (int i = 0; i < length2D; ++i) {
        set.add();
        // Every record is seeded anew, so a source that returns known seeds gives repeatable
        // records.
        generator.seed(seeds());
        TFID& fid = set.FID.back();
        for (std::size_t k = 0; k < static_cast<std::size_t>(al); ++k) {
            // The magnitude is drawn before the angle, and both use the same generator. Swapping
            // them would give other noise for the same seed.
            const double r = magnitude(u);
            const double phi = (2 * u() - 1) * kPi;
            setPoint(fid, k, static_cast<float>(r * std::cos(phi)),
                     static_cast<float>(r * std::sin(phi)));
        }
    }
    // The records carry the set's dwell time, as every other way of making data gives them.
    set.setDw(1.0f);
    result.data = std::move(set);
    return result;
}

// ------------------------------------------------------------------------------ small tools

bool aliasFID(TFID_2D& set, std::string_view numberText) {
    if (set.length_2D() != 1)
        return false;
    const int n = integerOf(numberText);
    // The number is the total wanted, not the count of copies: 4 adds three records to the first.
    if (n <= 1)
        return false;
    set.FID.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i < n; ++i) {
        set.add();
        TFID& copy = set.FID.back();
        // Taken anew after add(), which appends to the same vector; a reference held across it
        // could dangle if the vector had to move its storage.
        const TFID& first = set.FID.front();
        copy.real.sig = first.real.sig;
        copy.imag.sig = first.imag.sig;
        copy.abs.sig = first.abs.sig;
    }
    return true;
}

std::vector<std::string> fieldAtPeakLines(const TFID_2D& set, std::string_view carrierText,
                                          std::string_view gyromagneticRatioText) {
    const double gamma = localeNumberOf(gyromagneticRatioText);
    const double f0 = localeNumberOf(carrierText);
    const double dw = set.dw();
    const double al = set.al();
    // Signed and wide, so an empty set gives -1 and not a wrapped index.
    const long long last = static_cast<long long>(set.al()) - 1;
    std::vector<std::string> lines;
    for (const TFID& fid : set.FID) {
        const double c = fid.abs.AbsMaxPoint(0, last);
        // Turns the index of the largest magnitude into a frequency around the carrier, then
        // divides by the ratio. Index 0 lies 0.5/dw above f0; with 1024 points, index 512 cancels
        // that offset and gives exactly f0/gamma.
        lines.push_back(formatGeneral((f0 + 0.5 / dw - c / (dw * al)) / gamma));
    }
    return lines;
}

void saveTextLines(const std::vector<std::string>& lines, const std::string& path) {
    writeLines(path, lines);
}

std::optional<std::string> snrLine(const TFID_2D& set) {
    if (set.length_2D() != 1)
        return std::nullopt;
    const THalfFID& real = set.FID.front().real;
    const double a = real.Average();
    const double s = real.standardDeviation();
    return "average: " + formatGeneral(a) + " standard deviation: " + formatGeneral(s) +
           " SNR: " + formatGeneral(a / s);
}

std::vector<std::string> phaseDeviationLines(const TFID_2D& set) {
    std::vector<std::string> lines;
    // Also covers the empty set, where no index is valid.
    if (set.currentFID >= set.length_2D())
        return lines;
    const TFID& fid = set.FID[set.currentFID];
    // Starts at k = 1, so the first line is labelled 2, and a record with fewer than two points
    // gives no lines.
    for (std::uint32_t k = 1; k < fid.AL(); ++k)
        lines.push_back(std::to_string(k + 1) + "   " +
                        formatGeneral(fid.phaseStandardDeviation(0, k)));
    return lines;
}

void squareRootParts(TFID_2D& set) {
    for (TFID& fid : set.FID) {
        fid.real.squareRoot();
        fid.imag.squareRoot();
        fid.updateAbs();
    }
}

std::optional<std::string> squareTest(TFID_2D& set) {
    if (set.length_2D() != set.al())
        return text(data_tools_text::squareMatrixOnly);
    THausholder matrix;
    if (matrix.sqr(set) != 0)
        return matrix.errorMessage;
    return std::nullopt;
}

// ------------------------------------------------------------------------------------ output

void saveProcessedDataFiles(TFID_2D& set, const std::string& path, bool textData,
                            bool separateReIm) {
    // The save choices travel inside the set, which is why it is not const here; they stay in it
    // after the save.
    set.saveMode = textData ? TsaveMode::smBoth : TsaveMode::smBinary;
    set.saveReImSeparately = separateReIm;
    saveProcessedData(set, path);
}

std::string amplitudePhaseFileName(const std::string& chosen, std::uint32_t i,
                                   std::uint32_t count) {
    // A single record keeps the chosen name. Three records for "out" give out_1, out_2 and out_3;
    // the number goes after the whole name, extension included.
    return count == 1 ? chosen : chosen + "_" + std::to_string(i);
}

std::vector<std::string> amplitudePhaseLines(const TFID& fid, bool reversePhase) {
    std::vector<std::string> lines;
    lines.reserve(fid.AL());
    for (std::size_t j = 0; j < fid.AL(); ++j) {
        const float a = static_cast<float>(fid.abs.sig[j]);
        // The phase is in degrees, and a zero magnitude gets 0. A point 3, 4 gives the line "5.00
        // 53.13", or -53.13 when reversed.
        double p = a == 0 ? 0 : std::atan2(fid.imag.sig[j], fid.real.sig[j]) * 180 / kPi;
        if (reversePhase)
            p = -p;
        lines.push_back(fixedTwoDecimals(a) + "   " + fixedTwoDecimals(p));
    }
    return lines;
}

void exportAmplitudeAndPhase(const TFID_2D& set, const std::string& chosen, bool reversePhase) {
    const std::uint32_t count = set.length_2D();
    for (std::uint32_t i = 0; i < count; ++i)
        writeLines(amplitudePhaseFileName(chosen, i + 1, count),
                   amplitudePhaseLines(set.FID[i], reversePhase));
}

// ------------------------------------------------------------------------------ direct edits

std::optional<std::string> addPoint(TFID_2D& set, std::string_view realText,
                                    std::string_view imagText, PointPlace place) {
    if (set.length_2D() >= 2)
        return text(data_tools_text::nonArrayedOnly);
    const auto re = parseNumber(realText);
    const auto im = parseNumber(imagText);
    if (!re || !im)
        return text(data_tools_text::invalidExpression);
    // Comes after the text checks, so bad numbers are refused even without a record. Good ones
    // leave the empty set as it is, and the caller sees this from the unchanged point count.
    if (set.length_2D() == 0)
        return std::nullopt;
    const std::uint32_t al = set.al() + 1;
    set.setAl(al);
    TFID& fid = set.FID.front();
    std::size_t k = al - 1;
    if (place == PointPlace::prepend) {
        // Source and target overlap with the target to the right, so the shift must run from the
        // end: 1, 2, 3 and the new slot become a free first place followed by 1, 2, 3. A forward
        // move would overwrite values not yet moved.
        for (THalfFID* channel : {&fid.real, &fid.imag, &fid.abs})
            std::move_backward(channel->sig.begin(), channel->sig.end() - 1, channel->sig.end());
        k = 0;
    }
    setPoint(fid, k, static_cast<float>(*re), static_cast<float>(*im));
    return std::nullopt;
}

std::optional<std::string> appendFIDsFromFile(TFID_2D& set, const std::string& path) {
    // The parameters are read aside first, so that a refusal leaves the set as it was.
    TFID_2D probe(0, 0);
    readOwnParameters(probe, path);
    if (probe.al() != set.al())
        return text(data_tools_text::differentAL);
    set.Readsm2pFile(path);
    set.Readsm2dFile(path);
    return std::nullopt;
}

void toggleTimeFrequency(TFID_2D& set) {
    // Only the domain mark of each record changes; no samples are transformed.
    for (TFID& fid : set.FID)
        fid.domain = fid.domain == TDomain::dmTime ? TDomain::dmFrequency : TDomain::dmTime;
}

void reverseArrayOrder(TFID_2D& set) {
    set.reverse();
}

bool longitudinalZeroFill(TFID_2D& set) {
    TFIDLongitudinalZeroFill fill;
    fill.points = 1;
    return fill.Process(set) == 0;
}

void mriTransform(TFID_2D& set) {
    set.horizontalFFT();
    set.longitudinalFFT();
}

// ------------------------------------------------------------------------------ root matrix

std::optional<std::string> rootMatrixRefusal(const TFID_2D& set) {
    if (set.length_2D() != set.al())
        return text(data_tools_text::squareMatrixOnly);
    return std::nullopt;
}

// Takes the set by value because the calculation works in it. The outcome carries one of three
// things: a message, the stopped mark or the finished data.
RootMatrixOutcome computeRootMatrix(TFID_2D set, const RootProgress& progress,
                                    const std::atomic<bool>& stop) {
    RootMatrixOutcome outcome;
    if (auto refusal = rootMatrixRefusal(set)) {
        outcome.message = std::move(refusal);
        return outcome;
    }
    StoppableProgress indicator(progress, stop);
    THausholder matrix;
    try {
        if (matrix.hausholder_2(set, indicator) != 0) {
            outcome.message = matrix.errorMessage;
            return outcome;
        }
    } catch (const StoppableProgress::Stopped&) {
        // The partly worked copy is discarded with the function, so a stopped run hands back no
        // data.
        outcome.stopped = true;
        return outcome;
    }
    outcome.data = std::move(set);
    return outcome;
}

} // namespace znmr::app
