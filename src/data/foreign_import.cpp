// Reading acquisition parameters and data written by Bruker (acqus, fid, ser) and Varian/Agilent
// (procpar, fid) spectrometer software into a set of records.

#include "common/ascii.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_file.h"
#include "data/arrayed_delays.h"
#include "data/fid.h"
#include "data/group_delay.h"
#include "data/indirect_dimension.h"
#include "data/memory_limit.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>
#include <vector>

namespace znmr {

namespace {

std::string inQuotes(const std::string& fn) {
    return "\"" + fn + "\"";
}

std::string reason(int error) {
    return error != 0 ? std::string(": ") + std::strerror(error) : "";
}

// Where a value stands, for messages: "file", line n.
std::string where(const std::string& fn, std::size_t lineIndex) {
    return inQuotes(fn) + ", line " + std::to_string(lineIndex + 1);
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// A sample or parameter held in single precision. Out-of-range values become infinities as
// the hardware conversion would make them, without relying on the undefined C++ conversion.
float toFloat(double x) {
    if (std::isfinite(x) && std::fabs(x) > std::numeric_limits<float>::max())
        return x > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

// ---------------------------------------------------------------------------- parameter values

// A whole number of stored values (TD, np), of which half make the set's points; it must give
// an AL that fits.
std::uint32_t pointsFromValueCount(const std::string& fn, std::size_t lineIndex,
                                   std::string_view key, std::string_view text) {
    const std::optional<long long> v = parseInteger(text);
    if (!v)
        throw ConversionError(where(fn, lineIndex) + ": the " + std::string(key) + " value \"" +
                              printableText(text) + "\" is not a whole number.");
    constexpr long long maxValues = 2LL * std::numeric_limits<std::uint32_t>::max() + 1;
    if (*v < 0 || *v > maxValues)
        throw ConversionError(where(fn, lineIndex) + ": the " + std::string(key) + " value \"" +
                              printableText(text) + "\" is not a possible number of values.");
    return static_cast<std::uint32_t>(*v / 2);
}

double decimalValue(const std::string& fn, std::size_t lineIndex, std::string_view key,
                    std::string_view text) {
    const std::optional<double> v = parseLocaleNumber(text);
    if (!v)
        throw ConversionError(where(fn, lineIndex) + ": the " + std::string(key) + " value \"" +
                              printableText(text) + "\" is not a number.");
    return *v;
}

int integerValue(const std::string& fn, std::size_t lineIndex, std::string_view key,
                 std::string_view text) {
    const std::optional<long long> v = parseInteger(text);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        throw ConversionError(where(fn, lineIndex) + ": the " + std::string(key) + " value \"" +
                              printableText(text) + "\" is not a whole number.");
    return static_cast<int>(*v);
}

// The dwell times a spectrometer samples at, in µs: from 1 ns (a width of 1 GHz) to 100 s (a
// width of 0.01 Hz). A width outside them is a damaged or hand-made file; its time axis and
// every transform of it would be meaningless.
constexpr double shortestDwellUs = 1e-3;
constexpr double longestDwellUs = 1e8;

// The dwell time in µs of a spectral width in Hz. A width of 0 would make it infinite and
// every later time axis and transform meaningless, so it is refused; so is a width whose dwell
// time is not a positive number within the range above.
float dwellFromWidth(const std::string& fn, std::size_t lineIndex, std::string_view key,
                     std::string_view text) {
    const double width = decimalValue(fn, lineIndex, key, text);
    if (width == 0)
        throw ConversionError(where(fn, lineIndex) + ": " + std::string(key) +
                              " is 0, so the dwell time cannot be computed.");
    const double dw = 1e6 / width;
    if (!std::isfinite(dw) || !(dw > 0))
        throw ConversionError(where(fn, lineIndex) + ": the " + std::string(key) + " value \"" +
                              printableText(text) +
                              "\" does not give a dwell time that is a positive number.");
    if (dw < shortestDwellUs || dw > longestDwellUs)
        throw ConversionError(where(fn, lineIndex) + ": the " + std::string(key) + " value \"" +
                              printableText(text) + "\" gives a dwell time of " +
                              formatGeneral(dw, 6) +
                              " us, outside the 0.001 us to 100 s a spectrometer samples at.");
    return static_cast<float>(dw);
}

// A spectrometer frequency in MHz, which must be a positive number in single precision.
float frequencyValue(const std::string& fn, std::size_t lineIndex, std::string_view key,
                     std::string_view text) {
    const float f = toFloat(decimalValue(fn, lineIndex, key, text));
    if (!std::isfinite(f) || !(f > 0))
        throw ConversionError(where(fn, lineIndex) + ": the " + std::string(key) + " value \"" +
                              printableText(text) + "\" is not a positive frequency.");
    return f;
}

// A frequency in MHz kept in double precision for the ppm axis: a float holds a 500 MHz
// frequency only to about 30 Hz.
double preciseFrequencyValue(const std::string& fn, std::size_t lineIndex, std::string_view key,
                             std::string_view text) {
    const double f = decimalValue(fn, lineIndex, key, text);
    if (!std::isfinite(f) || !(f > 0))
        throw ConversionError(where(fn, lineIndex) + ": the " + std::string(key) + " value \"" +
                              printableText(text) + "\" is not a positive frequency.");
    return f;
}

// SF of a Bruker processing parameter file: the frequency of 0 ppm as the operator referenced
// the spectrum; nothing when the file does not give it.
std::optional<double> processingReference(const std::string& fn) {
    const std::vector<std::string> lines = readLines(fn);
    std::optional<double> sf;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line(trimControls(lines[i]));
        std::erase(line, ' ');
        if (startsWith(line, "##$SF="))
            sf = preciseFrequencyValue(fn, i, "SF", std::string_view(line).substr(6));
    }
    return sf;
}

// ---------------------------------------------------------------------------- binary reading

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A data file read in whole records at known offsets.
class BinaryFile {
public:
    explicit BinaryFile(const std::string& fn) : fn_(fn) {
        InputFile input(fn);
        size_ = input.size();
        errno = 0;
        file_.reset(::fdopen(input.descriptor(), "rb"));
        if (!file_)
            throw FileError("Cannot open file " + inQuotes(fn) + " for reading" + reason(errno));
        input.release();
    }

    std::uint64_t size() const { return size_; }

    // Reads exactly n bytes from offset.
    void read(std::uint64_t offset, unsigned char* to, std::size_t n) {
        errno = 0;
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
            ::fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
            throw FileError("Cannot read file " + inQuotes(fn_) + reason(errno));
        errno = 0;
        if (std::fread(to, 1, n, file_.get()) != n)
            throw FileError(
                "Cannot read file " + inQuotes(fn_) +
                (std::ferror(file_.get()) ? reason(errno) : std::string(": it ended early")));
    }

private:
    std::string fn_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::uint64_t size_ = 0;
};

std::uint16_t byteSwap(std::uint16_t v) {
    return __builtin_bswap16(v);
}
std::uint32_t byteSwap(std::uint32_t v) {
    return __builtin_bswap32(v);
}
std::uint64_t byteSwap(std::uint64_t v) {
    return __builtin_bswap64(v);
}

// The value of type T stored at p in the given byte order.
template <typename T, typename Bits> T load(const unsigned char* p, bool bigEndian) {
    static_assert(sizeof(T) == sizeof(Bits));
    Bits bits;
    std::memcpy(&bits, p, sizeof bits);
    if (bigEndian != (std::endian::native == std::endian::big))
        bits = byteSwap(bits);
    return std::bit_cast<T>(bits);
}

enum class SampleType { int16, int32, float32, float64 };

std::size_t sampleBytes(SampleType type) {
    switch (type) {
    case SampleType::int16:
        return 2;
    case SampleType::int32:
    case SampleType::float32:
        return 4;
    case SampleType::float64:
        return 8;
    }
    return 4;
}

// Every sample goes through single precision, as the Bruker integers always have, so that a set
// holds the same numbers whichever format it came from; the magnitude is taken of those rounded
// values. Returns the index of the first point that is not a finite number (a float sample that
// was NaN or infinite, or too large for single precision), or AL when every point is.
template <typename T, typename Bits>
std::size_t fillRecordAs(TFID& record, const unsigned char* bytes, bool bigEndian,
                         double imagSign) {
    const std::size_t n = record.AL();
    double* re = record.real.sig.data();
    double* im = record.imag.sig.data();
    double* mag = record.abs.sig.data();
    for (std::size_t i = 0; i < n; ++i) {
        const double r = toFloat(load<T, Bits>(bytes + 2 * i * sizeof(T), bigEndian));
        const double m =
            imagSign * toFloat(load<T, Bits>(bytes + (2 * i + 1) * sizeof(T), bigEndian));
        if constexpr (std::is_floating_point_v<T>)
            if (!std::isfinite(r) || !std::isfinite(m))
                return i;
        re[i] = r;
        im[i] = m;
        mag[i] = std::sqrt(r * r + m * m);
    }
    return n;
}

// How a format's quadrature pair relates to this spectrometer's own records, whose transform
// puts a line above the carrier to the right of the centre: Bruker's pairs are the same, a
// Varian console's imaginary channel has the other sign, so its records are conjugated as they
// are read.
enum class Quadrature { asOwn, conjugated };

std::size_t fillRecordOf(TFID& record, const unsigned char* bytes, SampleType type, bool bigEndian,
                         double imagSign) {
    switch (type) {
    case SampleType::int16:
        return fillRecordAs<std::int16_t, std::uint16_t>(record, bytes, bigEndian, imagSign);
    case SampleType::int32:
        return fillRecordAs<std::int32_t, std::uint32_t>(record, bytes, bigEndian, imagSign);
    case SampleType::float32:
        return fillRecordAs<float, std::uint32_t>(record, bytes, bigEndian, imagSign);
    case SampleType::float64:
        return fillRecordAs<double, std::uint64_t>(record, bytes, bigEndian, imagSign);
    }
    return record.AL();
}

// Fills record `index` (from 0) of file fn from interleaved real and imaginary samples; the type
// is chosen once, not for every point. A point that is not a number would pass unseen through
// every later step and make its spectrum empty, so the file is refused at the first one.
void fillRecord(TFID& record, const unsigned char* bytes, SampleType type, bool bigEndian,
                const std::string& fn, std::uint64_t index,
                Quadrature quadrature = Quadrature::asOwn) {
    const double imagSign = quadrature == Quadrature::conjugated ? -1.0 : 1.0;
    const std::size_t bad = fillRecordOf(record, bytes, type, bigEndian, imagSign);
    if (bad < record.AL())
        throw FileError("Cannot read " + inQuotes(fn) + ": record " + std::to_string(index + 1) +
                        ", point " + std::to_string(bad + 1) +
                        " is not a finite number (NaN, infinite, or beyond single precision).");
}

// Bruker data are stored in whole blocks of this size; a record that does not fill its last
// block is followed by padding up to the next one.
constexpr std::uint64_t brukerBlock = 1024;

// --------------------------------------------------------------------------- Varian file header

constexpr std::uint64_t vnmrFileHeaderBytes = 32;
constexpr std::uint64_t vnmrBlockHeaderBytes = 28;

struct VnmrFileHeader {
    std::int64_t nblocks, ntraces, np, ebytes, tbytes, bbytes, status, nbheaders;
};

VnmrFileHeader vnmrFileHeader(const unsigned char* p) {
    const auto i32 = [&](std::size_t at) {
        return load<std::int32_t, std::uint32_t>(p + at, true);
    };
    const auto i16 = [&](std::size_t at) {
        return load<std::int16_t, std::uint16_t>(p + at, true);
    };
    return {i32(0), i32(4), i32(8), i32(12), i32(16), i32(20),
            // vers_id at 24 says nothing about the layout.
            static_cast<std::uint16_t>(i16(26)), i32(28)};
}

// ------------------------------------------------------------------------------ arrayed delays

// Whether a Bruker pulse program steps `word` (vd for the delay list): a delay list left in the
// folder by another experiment says nothing about these records. A folder without its pulse
// program is taken at its word.
bool pulseProgramUses(const std::filesystem::path& program, std::string_view word) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(program, ec))
        return true;
    for (const std::string& line : readLines(program.string())) {
        const std::string_view text = trimControls(line);
        if (text.empty() || text.front() == ';' || text.front() == '#')
            continue;
        for (std::size_t at = text.find(word); at != std::string_view::npos;
             at = text.find(word, at + 1)) {
            const auto isName = [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
            };
            const std::size_t end = at + word.size();
            if ((at == 0 || !isName(text[at - 1])) && (end == text.size() || !isName(text[end])))
                return true;
        }
    }
    return false;
}

// TD of acqu2s beside acqus: the records of a pseudo-2D set.
std::optional<long long> indirectPoints(const std::filesystem::path& acqu2s) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(acqu2s, ec))
        return std::nullopt;
    for (const std::string& raw : readLines(acqu2s.string())) {
        std::string line(trimControls(raw));
        std::erase(line, ' ');
        if (startsWith(line, "##$TD="))
            return parseInteger(std::string_view(line).substr(6));
    }
    return std::nullopt;
}

// The delays of a Varian array: procpar's "array" names the arrayed parameter, whose value line
// holds the count and the values. Delays (subtype 3) are in seconds and pulses (subtype 6) in
// microseconds; a parameter of another kind, two parameters arrayed together ("(d2,p1)") or one
// within the other ("d2,p1") give no single time per record.
std::optional<ArrayedDelays> vnmrArrayedDelays(const std::string& fn,
                                               const std::vector<std::string>& lines) {
    const auto firstWord = [](std::string_view line) {
        line = trimControls(line);
        return line.substr(0, line.find(' '));
    };
    std::string name;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (firstWord(lines[i]) == "array") {
            const std::string_view value = trimControls(lines[i + 1]);
            const std::size_t open = value.find('"');
            const std::size_t close = value.rfind('"');
            if (open != std::string_view::npos && close > open)
                name = value.substr(open + 1, close - open - 1);
            break;
        }
    if (name.empty() || name.find_first_of(",() ") != std::string::npos)
        return std::nullopt;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string_view header = trimControls(lines[i]);
        if (firstWord(header) != name)
            continue;
        const std::string_view rest = trimControls(header.substr(name.size()));
        const int subtype = integerValue(fn, i, name + " subtype", rest.substr(0, rest.find(' ')));
        const double perSecond = subtype == 3 ? 1.0 : subtype == 6 ? 1e6 : 0.0;
        if (perSecond == 0)
            return std::nullopt;
        std::vector<std::string> values;
        std::string_view line = trimControls(lines[i + 1]);
        while (!line.empty()) {
            const std::size_t blank = line.find(' ');
            values.emplace_back(line.substr(0, blank));
            line = blank == std::string_view::npos ? std::string_view()
                                                   : trimControls(line.substr(blank));
        }
        const long long count = values.empty() ? -1 : integerValue(fn, i + 1, name, values[0]);
        if (count < 1 || static_cast<long long>(values.size()) - 1 != count)
            throw ConversionError(where(fn, i + 1) + ": the " + name + " array does not hold " +
                                  "the number of values it announces.");
        ArrayedDelays delays{name, {}};
        for (std::size_t k = 1; k < values.size(); ++k) {
            const double v = decimalValue(fn, i + 1, name, values[k]);
            if (!std::isfinite(v) || v < 0)
                throw ConversionError(where(fn, i + 1) + ": the " + name + " value \"" +
                                      printableText(values[k]) + "\" is not a time of 0 or more.");
            delays.seconds.push_back(v / perSecond);
        }
        return delays;
    }
    return std::nullopt;
}

} // namespace

// ------------------------------------------------------------------------------------- Bruker

// The axis and the filter delay: the carrier is SFO1 (BF1 + O1 when SFO1 is missing), the
// reference SF of the first processing (pdata/1/procs beside acqus) or else BF1, where 0 ppm
// lies before any referencing. The delay is GRPDLY when the file gives one (firmware 20 and
// later; older files hold -1 there), else the published table by DSPFVS and DECIM.
void TFID_2D::ReadAvanceParFile(const std::string& fn) {
    const std::vector<std::string> lines = readLines(fn);
    fileName = fn;
    // These describe the file just read; values from an earlier one must not decide how the
    // data of this one are decoded.
    brukerByteOrder.reset();
    brukerDataType.reset();
    brukerAcquisitionMode.reset();
    pointsGiven = false;
    dwellGiven = false;
    carrierMHz = 0;
    referenceMHz = 0;
    groupDelayPoints = -1;
    std::optional<double> bf1, sfo1, o1, decim, grpdly;
    std::size_t grpdlyLine = 0;
    std::optional<int> dspfvs;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line(trimControls(lines[i]));
        std::erase(line, ' ');
        const std::string_view s = line;
        if (startsWith(s, "##$TD=")) {
            FAL = pointsFromValueCount(fn, i, "TD", s.substr(6));
            pointsGiven = true;
        } else if (startsWith(s, "##$SW_h=")) {
            FDW = dwellFromWidth(fn, i, "SW_h", s.substr(8));
            dwellGiven = true;
        } else if (startsWith(s, "##$BF1=")) {
            FSF1 = frequencyValue(fn, i, "BF1", s.substr(7));
            bf1 = decimalValue(fn, i, "BF1", s.substr(7));
        } else if (startsWith(s, "##$SFO1="))
            sfo1 = preciseFrequencyValue(fn, i, "SFO1", s.substr(8));
        else if (startsWith(s, "##$O1="))
            o1 = decimalValue(fn, i, "O1", s.substr(6));
        else if (startsWith(s, "##$DECIM="))
            decim = decimalValue(fn, i, "DECIM", s.substr(9));
        else if (startsWith(s, "##$DSPFVS="))
            dspfvs = integerValue(fn, i, "DSPFVS", s.substr(10));
        else if (startsWith(s, "##$GRPDLY=")) {
            grpdly = decimalValue(fn, i, "GRPDLY", s.substr(10));
            grpdlyLine = i;
        } else if (startsWith(s, "##$BYTORDA="))
            brukerByteOrder = integerValue(fn, i, "BYTORDA", s.substr(11));
        else if (startsWith(s, "##$DTYPA="))
            brukerDataType = integerValue(fn, i, "DTYPA", s.substr(9));
        else if (startsWith(s, "##$AQ_mod="))
            brukerAcquisitionMode = integerValue(fn, i, "AQ_mod", s.substr(10));
    }
    if (sfo1)
        carrierMHz = *sfo1;
    else if (bf1 && *bf1 + o1.value_or(0) / 1e6 > 0)
        carrierMHz = *bf1 + o1.value_or(0) / 1e6;
    if (bf1)
        referenceMHz = *bf1;
    const std::filesystem::path procs =
        std::filesystem::path(fn).parent_path() / "pdata" / "1" / "procs";
    std::error_code ec;
    if (std::filesystem::is_regular_file(procs, ec))
        if (const auto sf = processingReference(procs.string()))
            referenceMHz = *sf;
    // Real filters delay by some tens of points. A delay longer than the record is kept (a
    // short record may lie wholly within the filter's ramp; grpdly then says so), one that no
    // filter has is not.
    constexpr double longestFilterDelay = 10000;
    if (grpdly && *grpdly >= 0 && !(*grpdly < longestFilterDelay))
        throw ConversionError(where(fn, grpdlyLine) + ": the GRPDLY value " +
                              formatGeneral(*grpdly, 6) +
                              " is no digital filter's delay (those are below 10000 points).");
    if (grpdly && *grpdly >= 0)
        groupDelayPoints = *grpdly;
    else if (dspfvs && decim)
        groupDelayPoints = brukerGroupDelay(*dspfvs, *decim).value_or(-1);
    readBrukerIndirectAxis(*this, fn);

    // The variable delay of a pseudo-2D set: the experiment steps through vdlist from its top,
    // one record each, so entries past the records (TD of acqu2s) were never used.
    arrayedDelayName.clear();
    arrayedDelaysSeconds.clear();
    const std::filesystem::path folder = std::filesystem::path(fn).parent_path();
    const std::filesystem::path vdlist = folder / "vdlist";
    if (std::filesystem::is_regular_file(vdlist, ec) &&
        pulseProgramUses(folder / "pulseprogram", "vd")) {
        arrayedDelaysSeconds = brukerDelayList(vdlist.string());
        arrayedDelayName = "vdlist";
        const auto records = indirectPoints(folder / "acqu2s");
        if (records && *records > 0 &&
            static_cast<std::size_t>(*records) < arrayedDelaysSeconds.size())
            arrayedDelaysSeconds.resize(static_cast<std::size_t>(*records));
    }
}

void TFID_2D::ReadAvanceDataFile(const std::string& fn) {
    struct Silent : ProgressIndicator {
        void show(std::uint32_t) override {}
        void position(std::uint32_t) override {}
        void hide() override {}
    } silent;
    ReadAvanceDataFile(fn, silent);
}

// A fid file (one record) and a ser file (several) are laid out alike. Byte order and type come
// from the parameter file; when it named neither, the data are taken as little-endian 32-bit
// integers without padding, the layout of files written by the program's own converters.
void TFID_2D::ReadAvanceDataFile(const std::string& fn, ProgressIndicator& progress) {
    if (FAL == 0)
        throw FileError("Cannot read " + inQuotes(fn) + ": the number of points (AL) is 0.");
    if (brukerByteOrder && *brukerByteOrder != 0 && *brukerByteOrder != 1)
        throw FileError("Cannot read " + inQuotes(fn) + ": the byte order BYTORDA=" +
                        std::to_string(*brukerByteOrder) + " is not known (0 or 1 is).");
    if (brukerDataType && *brukerDataType != 0 && *brukerDataType != 2)
        throw FileError("Cannot read " + inQuotes(fn) +
                        ": the data type DTYPA=" + std::to_string(*brukerDataType) +
                        " cannot be read (0, 32-bit integers, and 2, 64-bit floats, can).");
    // Simultaneous (qsim) and digital (DQD) quadrature give complex pairs of our own convention.
    // A single channel (qf) or the sequential sampling of qseq are real samples whose spectrum
    // needs a real transform this program does not make; they are refused, not mirrored or
    // folded silently.
    if (brukerAcquisitionMode && *brukerAcquisitionMode != 1 && *brukerAcquisitionMode != 3)
        throw FileError("Cannot read " + inQuotes(fn) +
                        ": its acquisition mode AQ_mod=" + std::to_string(*brukerAcquisitionMode) +
                        (*brukerAcquisitionMode == 0   ? " (qf, one channel)"
                         : *brukerAcquisitionMode == 2 ? " (qseq, sequential)"
                                                       : "") +
                        " cannot be imported; simultaneous (qsim, 1) and digital (DQD, 3) "
                        "quadrature can.");
    const SampleType type = brukerDataType == 2 ? SampleType::float64 : SampleType::int32;
    const bool bigEndian = brukerByteOrder == 1;
    const bool padded = brukerByteOrder || brukerDataType;

    BinaryFile file(fn);
    const std::uint64_t recordBytes = std::uint64_t{FAL} * 2 * sampleBytes(type);
    const std::uint64_t stride =
        padded ? (recordBytes + brukerBlock - 1) / brukerBlock * brukerBlock : recordBytes;
    // A last record whose padding was cut off still has all its points, so it counts.
    std::uint64_t n = file.size() / stride;
    if (file.size() - n * stride >= recordBytes)
        ++n;
    if (n == 0)
        throw FileError("Cannot read " + inQuotes(fn) + ": it holds " +
                        std::to_string(file.size()) + " bytes, less than one record of " +
                        std::to_string(FAL) + " points (" + std::to_string(recordBytes) +
                        " bytes).");
    if (n > std::numeric_limits<std::uint32_t>::max() - FID.size())
        throw FileError("Cannot read " + inQuotes(fn) + ": it holds more records than a set can.");
    checkRecordsFit(inQuotes(fn), n, FAL);

    std::vector<unsigned char> buffer(static_cast<std::size_t>(recordBytes));
    const std::size_t before = FID.size();
    progress.show(static_cast<std::uint32_t>(n));
    progress.position(0);
    try {
        for (std::uint64_t k = 0; k < n; ++k) {
            progress.position(static_cast<std::uint32_t>(k));
            file.read(k * stride, buffer.data(), buffer.size());
            add();
            TFID& record = FID.back();
            record.setAL(FAL);
            record.setDW(FDW);
            fillRecord(record, buffer.data(), type, bigEndian, fn, k);
        }
    } catch (...) {
        // Half a data set would pass for the whole one; the set stays as it was.
        FID.erase(FID.begin() + static_cast<std::ptrdiff_t>(before), FID.end());
        progress.hide();
        throw;
    }
    progress.hide();
}

// -------------------------------------------------------------------------------------- Varian

// The axis: sfrq is the carrier (the transmitter offset tof is already in it) and reffrq the
// frequency of 0 ppm as the operator referenced the spectrum; without reffrq the carrier stands
// in for it. Varian consoles remove their filter's delay themselves: the set holds none.
void TFID_2D::ReadVnmrFile(const std::string& fn) {
    const std::vector<std::string> lines = readLines(fn);
    fileName = fn;
    carrierMHz = 0;
    referenceMHz = 0;
    groupDelayPoints = -1;
    pointsGiven = false;
    dwellGiven = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name(trimControls(lines[i]));
        for (char& c : name)
            c = asciiLower(c);
        const bool np = startsWith(name, "np");
        // sw alone: sw1 and sw2, the widths of a 2-D's other dimensions, follow it.
        const bool sw = !np && name.substr(0, name.find(' ')) == "sw";
        const bool sfrq = !np && !sw && startsWith(name, "sfrq");
        const bool reffrq = name.substr(0, name.find(' ')) == "reffrq";
        if (!np && !sw && !sfrq && !reffrq)
            continue;
        const std::string key = np ? "np" : sw ? "sw" : sfrq ? "sfrq" : "reffrq";
        if (i + 1 >= lines.size())
            throw ConversionError(where(fn, i) + ": the " + key +
                                  " parameter has no value line after it.");
        ++i;
        // The value line is "count value " : the value follows the first blank after the count
        // and the line's last character, the blank that ends every value, is not part of it.
        const std::string& valueLine = lines[i];
        const std::size_t blank = valueLine.find(' ', 1);
        std::string_view value;
        if (blank != std::string::npos && blank + 1 < valueLine.size())
            value = std::string_view(valueLine).substr(blank + 1, valueLine.size() - blank - 2);
        if (np) {
            FAL = pointsFromValueCount(fn, i, key, value);
            pointsGiven = true;
        } else if (sw) {
            FDW = dwellFromWidth(fn, i, key, value);
            dwellGiven = true;
        } else if (sfrq) {
            FSF1 = frequencyValue(fn, i, key, value);
            carrierMHz = preciseFrequencyValue(fn, i, key, value);
        } else if (const double f = decimalValue(fn, i, key, value); f > 0 && std::isfinite(f))
            referenceMHz = f; // 0 in a procpar never referenced
    }
    readVnmrIndirectAxis(*this, lines);
    arrayedDelayName.clear();
    arrayedDelaysSeconds.clear();
    if (auto delays = vnmrArrayedDelays(fn, lines)) {
        arrayedDelayName = std::move(delays->name);
        arrayedDelaysSeconds = std::move(delays->seconds);
    }
}

// Each trace of every block becomes one record. When the file ends before the traces its header
// announces, the whole traces that are there are kept (they are good data) and the shortfall is
// then reported, so that the operator knows the set is incomplete.
void TFID_2D::ReadVnmrDataFile(const std::string& fn) {
    if (FAL == 0)
        throw FileError("Cannot read " + inQuotes(fn) +
                        ": the number of points (AL) is 0; read the procpar of the data first.");
    BinaryFile file(fn);
    if (file.size() < vnmrFileHeaderBytes)
        throw FileError("Cannot read " + inQuotes(fn) + ": it holds " +
                        std::to_string(file.size()) + " bytes, less than its 32-byte header.");
    unsigned char headerBytes[vnmrFileHeaderBytes];
    file.read(0, headerBytes, sizeof headerBytes);
    const VnmrFileHeader h = vnmrFileHeader(headerBytes);
    const auto damaged = [&](const std::string& what) {
        return FileError("Cannot read " + inQuotes(fn) + ": its header is not consistent (" + what +
                         ").");
    };
    if (h.nblocks < 0 || h.ntraces < 0 || h.np < 0 || h.ebytes < 0 || h.tbytes < 0 ||
        h.bbytes < 0 || h.nbheaders < 0)
        throw damaged("a negative size");

    // The status word says whether there are data and of which type; a word that says nothing or
    // two types is not guessed at.
    if ((h.status & 0x1) == 0)
        throw damaged("the status word " + std::to_string(h.status) + " has no data bit");
    if ((h.status & 0xC) == 0xC)
        throw damaged("the status word " + std::to_string(h.status) +
                      " says both floats and 32-bit integers");
    const SampleType type = (h.status & 0x8) != 0   ? SampleType::float32
                            : (h.status & 0x4) != 0 ? SampleType::int32
                                                    : SampleType::int16;
    if (h.ebytes != static_cast<std::int64_t>(sampleBytes(type)))
        throw damaged(std::to_string(h.ebytes) + "-byte values, but the status says " +
                      std::to_string(sampleBytes(type)) + "-byte ones");
    if (h.np != 2 * std::int64_t{FAL})
        throw FileError(
            "Cannot read " + inQuotes(fn) + ": its traces hold " + std::to_string(h.np) +
            " values, but the set's AL of " + std::to_string(FAL) + " points needs " +
            std::to_string(2 * std::uint64_t{FAL}) + "; read the procpar of the same data first.");
    if (h.tbytes != h.np * h.ebytes)
        throw damaged("traces of " + std::to_string(h.tbytes) + " bytes for " +
                      std::to_string(h.np) + " values of " + std::to_string(h.ebytes) + " bytes");
    const std::int64_t blockHeaders = h.nbheaders * std::int64_t{vnmrBlockHeaderBytes};
    if (h.bbytes != blockHeaders + h.ntraces * h.tbytes)
        throw damaged("blocks of " + std::to_string(h.bbytes) + " bytes for " +
                      std::to_string(h.nbheaders) + " block headers and " +
                      std::to_string(h.ntraces) + " traces of " + std::to_string(h.tbytes) +
                      " bytes");
    const std::int64_t announced = h.nblocks * h.ntraces;
    if (announced == 0)
        throw FileError("Cannot read " + inQuotes(fn) + ": its header announces no traces.");

    const auto traceOffset = [&](std::int64_t block, std::int64_t trace) {
        return vnmrFileHeaderBytes +
               static_cast<std::uint64_t>(block * h.bbytes + blockHeaders + trace * h.tbytes);
    };
    const auto tbytes = static_cast<std::uint64_t>(h.tbytes);
    if (tbytes > 0)
        checkRecordsFit(inQuotes(fn),
                        std::min(static_cast<std::uint64_t>(announced), file.size() / tbytes), FAL);
    // Sized at the first trace that is there: the header alone must not decide an allocation.
    std::vector<unsigned char> buffer;
    std::int64_t read = 0;
    const std::size_t before = FID.size();
    for (std::int64_t b = 0; b < h.nblocks; ++b) {
        for (std::int64_t t = 0; t < h.ntraces; ++t) {
            const std::uint64_t offset = traceOffset(b, t);
            if (offset + tbytes > file.size())
                break;
            if (FID.size() >= std::numeric_limits<std::uint32_t>::max())
                throw FileError("Cannot read " + inQuotes(fn) +
                                ": it holds more records than a set can.");
            buffer.resize(static_cast<std::size_t>(tbytes));
            file.read(offset, buffer.data(), buffer.size());
            add();
            TFID& record = FID.back();
            record.setAL(FAL);
            record.setDW(FDW);
            try {
                fillRecord(record, buffer.data(), type, true, fn, static_cast<std::uint64_t>(read),
                           Quadrature::conjugated);
            } catch (...) {
                // Half a data set would pass for the whole one; the set stays as it was.
                FID.erase(FID.begin() + static_cast<std::ptrdiff_t>(before), FID.end());
                throw;
            }
            ++read;
        }
        if (read < (b + 1) * h.ntraces)
            break;
    }
    if (read < announced)
        throw FileError("Cannot read all of " + inQuotes(fn) + ": its header announces " +
                        std::to_string(announced) + " traces, but its " +
                        std::to_string(file.size()) + " bytes hold only " + std::to_string(read) +
                        " whole ones; those were added to the set.");
}

// Each reads the file aside first, so that a refusal leaves the set as it was: its records and
// its AL still agree.
void readAvanceParameters(TFID_2D& set, const std::string& acqus) {
    TFID_2D aside(0, 0);
    aside.ReadAvanceParFile(acqus);
    requirePointsAndDwell(aside, acqus, "TD", "SW_h");
    set.ReadAvanceParFile(acqus);
}

void readVnmrParameters(TFID_2D& set, const std::string& procpar) {
    TFID_2D aside(0, 0);
    aside.ReadVnmrFile(procpar);
    requirePointsAndDwell(aside, procpar, "np", "sw");
    set.ReadVnmrFile(procpar);
}

} // namespace znmr
