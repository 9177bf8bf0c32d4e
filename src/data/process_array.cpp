#include "data/process_array.h"
#include "data/parameter_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_file.h"

namespace znmr {

namespace {

namespace fs = std::filesystem;

// The message prefix and the verb of each file-arithmetic kind.
struct ArithmeticKind {
    const char* prefix;
    const char* verb;
};

// The default case stands for divideFID, so a further arithmetic kind needs its own case or its
// messages will speak of division.
ArithmeticKind kindOf(TProcessMode mode) {
    switch (mode) {
    case TProcessMode::JoinFID:
        return {"JoinFID", "join"};
    case TProcessMode::AddFID:
        return {"AddFID", "add"};
    case TProcessMode::subtractFID:
        return {"SubtractFID", "subtract"};
    case TProcessMode::multiplyFID:
        return {"MultiplyFID", "multiply"};
    default:
        return {"DivideFID", "divide"};
    }
}

double magnitude(double re, double im) {
    return std::sqrt(re * re + im * im);
}

// The products and quotients of two data sets have always been taken of single-precision
// operands; keeping that reproduces results saved by earlier versions. Out-of-range values
// become infinities as the hardware conversion makes them, without the undefined C++ one.
double toSingle(double x) {
    // NaN and infinities skip this branch and pass through the cast unchanged. A finite 1e39 lies
    // above the float maximum of about 3.4e38 and becomes +infinity, and -1e39 becomes -infinity.
    if (std::isfinite(x) && std::fabs(x) > std::numeric_limits<float>::max())
        return x > 0 ? std::numeric_limits<double>::infinity()
                     : -std::numeric_limits<double>::infinity();
    return static_cast<float>(x);
}

// Something of that name, exactly as given (no extension is replaced); a folder or a FIFO is
// refused by the reader, which says what it is.
bool fileExists(const std::string& name) {
    // Passing an error code keeps status from throwing, so a missing file simply yields false.
    std::error_code ec;
    return fs::exists(fs::status(name, ec));
}

// The text after the first "point=" of a parameter file; nothing when no line has one.
std::optional<std::string> firstPointEntry(const std::string& parFilename) {
    constexpr std::string_view key = "point=";
    for (const std::string& raw : readLines(fs::path(parFilename))) {
        const std::string line = normalizedParameterLine(raw);
        // The equals sign is part of the key, so "point=1024" yields "1024" while a line starting
        // with "points=" does not match. A line shorter than the key compares unequal without
        // throwing.
        if (line.compare(0, key.size(), key) == 0)
            return line.substr(key.size());
    }
    return std::nullopt;
}

// Accepts 0 to 4294967295. The range is tested on the long long, before the narrowing cast, so a
// larger or negative entry is refused instead of wrapping into a plausible count.
std::optional<std::uint32_t> pointCount(std::string_view text) {
    const std::optional<long long> n = parseInteger(text);
    if (!n || *n < 0 || *n > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

} // namespace

// ------------------------------------------------------------------------- file arithmetic

std::optional<TFID_2D> TFIDFileArithmetic::readOperand(const TFID_2D& set) {
    // Only the flag is reset here. A message from an earlier failure stays until another replaces
    // it, so callers should test error first.
    error = false;
    const ArithmeticKind kind = kindOf(Mode());
    const std::string prefix = kind.prefix;
    const std::uint32_t al = set.al();

    // The callers use one point index for both sets, which is valid only when every record has the
    // length the set reports.
    if (!recordsHaveLength(set, al)) {
        failElement(*this, lengthMismatch(prefix, al));
        return std::nullopt;
    }
    if (!fileExists(FParFilename)) {
        failElement(*this, prefix + ": File " + FParFilename + " does not exist.");
        return std::nullopt;
    }
    if (!fileExists(FDatFilename)) {
        failElement(*this, prefix + ": File " + FDatFilename + " does not exist.");
        return std::nullopt;
    }
    // A file that exists can still fail to read or parse. Both exception types become element
    // failures here, so the caller sees an empty result instead of an exception.
    try {
        const std::optional<std::string> entry = firstPointEntry(FParFilename);
        if (!entry) {
            failElement(*this,
                        prefix + ": Entry \"point\" could not be found in " + FParFilename + ".");
            return std::nullopt;
        }
        const std::optional<std::uint32_t> al2 = pointCount(*entry);
        if (!al2) {
            failElement(*this, prefix + ": Invalid entry \"point\" in " + FParFilename + ".");
            return std::nullopt;
        }
        // Joining appends the points, so only there may the lengths differ.
        if (Mode() != TProcessMode::JoinFID && *al2 != al) {
            failElement(*this,
                        prefix + ": Cannot " + kind.verb + " data with different data lengths.");
            return std::nullopt;
        }
        std::optional<TFID_2D> other(std::in_place, set.dw(), *al2);
        other->Readsm2dFile(FDatFilename);
        // Callers pair record r of one set with record r of the other, so unequal counts would
        // index past the end of the shorter array.
        if (other->length_2D() != set.length_2D()) {
            failElement(*this,
                        prefix + ": Cannot " + kind.verb + " data with different 2D-data lengths.");
            return std::nullopt;
        }
        return other;
    } catch (const FileError& e) {
        failElement(*this, prefix + ": " + e.what());
    } catch (const ConversionError& e) {
        failElement(*this, prefix + ": " + e.what());
    }
    return std::nullopt;
}

std::string TFIDWeightedFileArithmetic::weightText() const {
    return formatGeneral(static_cast<double>(FWeight));
}

int TFIDJoinFID::Process(TFID_2D& set) {
    const std::optional<TFID_2D> other = readOperand(set);
    if (!other)
        return 1;
    const std::uint32_t al = set.al();
    const std::uint32_t al2 = other->al();
    // Compares by subtraction because al + al2 could itself wrap. With al = 4000000000 and al2 =
    // 300000000 the room left is 294967295, so the join is refused; the 32-bit sum would have been
    // 5032704.
    if (al2 > std::numeric_limits<std::uint32_t>::max() - al)
        return failElement(*this, "JoinFID: The joined data would be longer than " +
                                      std::to_string(std::numeric_limits<std::uint32_t>::max()) +
                                      " points.");
    const double w = weight();
    // Lengthens the records before the loop writes behind the old points. The old length was saved
    // in al because it is the write offset: with 4 points joined by 2, the new ones land at
    // indexes 4 and 5.
    set.setAl(al + al2);
    for (std::size_t r = 0; r < set.FID.size(); ++r) {
        TFID& x = set.FID[r];
        const TFID& y = other->FID[r];
        for (std::size_t k = 0; k < al2; ++k) {
            const double re = w * y.real.sig[k];
            const double im = w * y.imag.sig[k];
            x.real.sig[al + k] = re;
            x.imag.sig[al + k] = im;
            // Only the appended points need a magnitude, since the earlier ones keep their values.
            x.abs.sig[al + k] = magnitude(re, im);
        }
    }
    return 0;
}

std::string TFIDJoinFID::caption() const {
    return "Join with data file " + datFilename() + " with a weighting factor of " + weightText();
}

namespace {

// x := x + w·y, record by record, point by point.
void addWeighted(TFID_2D& set, const TFID_2D& other, double w) {
    // Relies on readOperand having matched record counts and lengths. Magnitudes do not add, so
    // they are rebuilt from the summed channels after each record.
    for (std::size_t r = 0; r < set.FID.size(); ++r) {
        TFID& x = set.FID[r];
        const TFID& y = other.FID[r];
        for (std::size_t k = 0; k < x.AL(); ++k) {
            x.real.sig[k] += w * y.real.sig[k];
            x.imag.sig[k] += w * y.imag.sig[k];
        }
        x.updateAbs();
    }
}

} // namespace

int TFIDAddFID::Process(TFID_2D& set) {
    const std::optional<TFID_2D> other = readOperand(set);
    if (!other)
        return 1;
    addWeighted(set, *other, weight());
    return 0;
}

std::string TFIDAddFID::caption() const {
    return "Add by data file " + datFilename() + " with a weighting factor of " + weightText();
}

int TFIDSubtractFID::Process(TFID_2D& set) {
    const std::optional<TFID_2D> other = readOperand(set);
    if (!other)
        return 1;
    // x - w·y is exactly x + (-w)·y.
    addWeighted(set, *other, -static_cast<double>(weight()));
    return 0;
}

std::string TFIDSubtractFID::caption() const {
    return "Subtract by data file " + datFilename() + " with a weighting factor of " + weightText();
}

int TFIDMultiplyFID::Process(TFID_2D& set) {
    const std::optional<TFID_2D> other = readOperand(set);
    if (!other)
        return 1;
    for (std::size_t r = 0; r < set.FID.size(); ++r) {
        TFID& x = set.FID[r];
        const TFID& y = other->FID[r];
        for (std::size_t k = 0; k < x.AL(); ++k) {
            // All four operands are copied first because the imaginary result still needs the old
            // real part after it has been overwritten. For example, (1 + 2i)(3 + 4i) gives 3 - 8 =
            // -5 and 6 + 4 = 10.
            const double xr = toSingle(x.real.sig[k]);
            const double xi = toSingle(x.imag.sig[k]);
            const double yr = toSingle(y.real.sig[k]);
            const double yi = toSingle(y.imag.sig[k]);
            x.real.sig[k] = xr * yr - xi * yi;
            x.imag.sig[k] = xi * yr + xr * yi;
        }
        x.updateAbs();
    }
    return 0;
}

std::string TFIDMultiplyFID::caption() const {
    return "Multiply with data file " + datFilename();
}

int TFIDDivideFID::Process(TFID_2D& set) {
    const std::optional<TFID_2D> other = readOperand(set);
    if (!other)
        return 1;
    // Every divisor is checked before the first quotient, so a refusal changes nothing.
    for (const TFID& y : other->FID)
        for (std::size_t k = 0; k < y.AL(); ++k)
            if (y.abs.sig[k] == 0)
                return failElement(*this, "DivideFID: Cannot divide by zero. (" +
                                              std::to_string(k) + "th point)");
    for (std::size_t r = 0; r < set.FID.size(); ++r) {
        TFID& x = set.FID[r];
        const TFID& y = other->FID[r];
        for (std::size_t k = 0; k < x.AL(); ++k) {
            const double xr = toSingle(x.real.sig[k]);
            const double xi = toSingle(x.imag.sig[k]);
            const double yr = toSingle(y.real.sig[k]);
            const double yi = toSingle(y.imag.sig[k]);
            // Not 0: the magnitude of a nonzero pair of floats is at least the larger of the
            // two, itself a float.
            const double m = toSingle(y.abs.sig[k]);
            // Multiplying by the conjugate of y and dividing by its squared magnitude gives the
            // quotient: (-5 + 10i) / (3 + 4i) has m2 = 25, so the parts are 25/25 = 1 and 50/25 =
            // 2. The square is formed in double, where a finite float magnitude neither overflows
            // nor vanishes.
            const double m2 = m * m;
            x.real.sig[k] = (xr * yr + xi * yi) / m2;
            x.imag.sig[k] = (xi * yr - xr * yi) / m2;
        }
        x.updateAbs();
    }
    return 0;
}

std::string TFIDDivideFID::caption() const {
    return "Divide by data file " + datFilename();
}

// ---------------------------------------------------------------------------------- reshaping

int TFlatten::Process(TFID_2D& set) {
    error = false;
    for (std::size_t r = 0; r < set.FID.size(); ++r)
        if (set.FID[r].AL() == 0)
            return failElement(*this, "Flatten: Record " + std::to_string(r) +
                                          " has no points to take the mean of.");
    for (TFID& record : set.FID) {
        const double re = record.real.Average();
        const double im = record.imag.Average();
        record.real.sig[0] = re;
        record.imag.sig[0] = im;
        record.abs.sig[0] = magnitude(re, im);
    }
    set.setAl(1);
    set.groupDelayPoints = -1; // a mean has no time origin
    return 0;
}

std::string TFlatten::caption() const {
    return "Flatten";
}

int TTranspose::Process(TFID_2D& set) {
    const std::uint32_t n = set.length_2D();
    const std::uint32_t al = set.al();
    if (!recordsHaveLength(set, al))
        return failElement(*this, lengthMismatch("Transpose", al));

    // One matrix for the three channels, already in the new order: channel c, new record j,
    // new point k at c * count + j * n + k. The records are then filled by whole rows.
    const std::size_t count = std::size_t{n} * al;
    std::vector<double> matrix(3 * count);
    for (std::size_t k = 0; k < n; ++k) {
        const TFID& old = set.FID[k];
        for (std::size_t j = 0; j < al; ++j) {
            matrix[j * n + k] = old.real.sig[j];
            matrix[count + j * n + k] = old.imag.sig[j];
            matrix[2 * count + j * n + k] = old.abs.sig[j];
        }
    }

    // The new records run along the old ones: they take the dwell time, the axis and the kind
    // of that dimension, and the old records' become the other dimension's. A carrier not known
    // along the records is the set's own (one nucleus in both dimensions), so that the spectra
    // along either keep a ppm axis. Every record is new: a phase, a pivot or a scan count of an
    // old record says nothing about the points across all of them.
    TFID_2D::IndirectAxis along = set.indirect;
    if (along.carrierMHz <= 0)
        along.carrierMHz = set.carrierMHz;
    if (along.referenceMHz <= 0)
        along.referenceMHz = set.referenceMHz;
    const bool dwellKnown = along.dwellUs > 0;
    if (!dwellKnown)
        along.dwellUs = set.dw();
    set.indirect = {set.dw(), set.carrierMHz, set.referenceMHz, set.groupDelayPoints,
                    n > 0 ? set.FID.front().domain : TDomain::dmTime};
    set.carrierMHz = along.carrierMHz;
    set.referenceMHz = along.referenceMHz;
    set.groupDelayPoints = along.groupDelayPoints;
    set.clear();
    set.setAl(n);
    set.FID.reserve(al);
    while (set.length_2D() < al)
        set.add();
    set.setDw(along.dwellUs);
    for (TFID& record : set.FID)
        record.domain = along.domain;
    for (std::size_t j = 0; j < al; ++j) {
        TFID& record = set.FID[j];
        const auto row = static_cast<std::ptrdiff_t>(j * n);
        const auto width = static_cast<std::ptrdiff_t>(n);
        const auto plane = static_cast<std::ptrdiff_t>(count);
        std::copy(matrix.begin() + row, matrix.begin() + row + width, record.real.sig.begin());
        std::copy(matrix.begin() + plane + row, matrix.begin() + plane + row + width,
                  record.imag.sig.begin());
        std::copy(matrix.begin() + 2 * plane + row, matrix.begin() + 2 * plane + row + width,
                  record.abs.sig.begin());
    }
    error = false;
    errorMessage.clear();
    warning = !dwellKnown;
    warningMessage = dwellKnown ? ""
                                : "the time between the records is not known; the transposed "
                                  "records keep the dwell time of " +
                                      formatGeneral(static_cast<double>(along.dwellUs)) + " us";
    // The records are no longer the acquired ones the delays belonged to.
    set.dropArrayedDelays();
    return 0;
}

std::string TTranspose::caption() const {
    return "Transpose";
}

int TaverageOverT1::Process(TFID_2D& set) {
    error = false;
    const std::uint32_t n = set.length_2D();
    const std::uint32_t al = set.al();
    if (n == 0)
        return failElement(*this, "Average over T1: There are no records to average.");
    if (!recordsHaveLength(set, al))
        return failElement(*this, lengthMismatch("Average over T1", al));

    std::vector<double> sumRe(al, 0.0);
    std::vector<double> sumIm(al, 0.0);
    for (const TFID& record : set.FID)
        for (std::size_t k = 0; k < al; ++k) {
            sumRe[k] += record.real.sig[k];
            sumIm[k] += record.imag.sig[k];
        }
    TFID& first = set.FID[0];
    for (std::size_t k = 0; k < al; ++k) {
        first.real.sig[k] = sumRe[k] / n;
        first.imag.sig[k] = sumIm[k] / n;
        first.abs.sig[k] = magnitude(sumRe[k], sumIm[k]) / n;
    }
    // From the last, so that no record moves.
    for (std::uint32_t r = n - 1; r > 0; --r)
        set.deleteRecord(r);
    // The records are no longer the acquired ones the delays belonged to.
    set.dropArrayedDelays();
    return 0;
}

std::string TaverageOverT1::caption() const {
    return "average over T1";
}

// --------------------------------------------------------------------- longitudinal zero fill

int TFIDLongitudinalZeroFill::Process(TFID_2D& set) {
    constexpr std::uint64_t maxRecords = 65536;
    const std::uint64_t total = std::uint64_t{set.length_2D()} + points;
    if (total > maxRecords) {
        error = true;
        return 1;
    }
    set.FID.reserve(static_cast<std::size_t>(total));
    for (std::uint32_t i = 0; i < points; ++i)
        set.add();
    error = false;
    errorMessage.clear();
    // The records are no longer the acquired ones the delays belonged to.
    set.dropArrayedDelays();
    return 0;
}

} // namespace znmr
