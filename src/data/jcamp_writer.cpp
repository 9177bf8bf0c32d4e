// The JCAMP-DX writer: the header of the NMR dictionary's labels, this program's parameters as
// "##$" labels, and an NTUPLES table of real and imaginary pages.

#include "data/jcamp_writer.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "common/errors.h"
#include "data/spectral_axis.h"

namespace znmr {

namespace {

constexpr std::size_t kLineLimit = 80;

// Header numbers: the shortest text that reads back as the same double.
std::string shortest(double x) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    return std::string(buffer, end);
}

std::string shortestFloat(float x) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    return std::string(buffer, end);
}

// A point in AFFN: the shortest decimal that reads back as the same float (at most 9
// significant digits), in fixed notation, since some readers take the "E" of an exponent for a
// compressed digit.
std::string affnPoint(double x) {
    char buffer[128];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(x),
                                   std::chars_format::fixed)
                         .ptr;
    return std::string(buffer, end);
}

// The x at the start of a data line, a check that readers compare with the x the table's first
// and last give: micro-units are more than enough, in fixed notation for the same reason, with
// '.' whatever the locale (a comma would separate two numbers).
std::string lineX(double x) {
    char buffer[400];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 6).ptr;
    std::string text(buffer, end);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text == "-0" ? "0" : text;
}

// An ASDF token: the first digit of |v| coded by `positive` (for 1..9) or `negative`, the rest
// plain. `zero` codes 0.
std::string asdfToken(long long v, char zero, char positive, char negative) {
    if (v == 0)
        return std::string(1, zero);
    const unsigned long long magnitude =
        v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::string digits = std::to_string(magnitude);
    digits[0] = static_cast<char>((v < 0 ? negative : positive) + (digits[0] - '1'));
    return digits;
}

std::string sqz(long long v) {
    return asdfToken(v, '@', 'A', 'a');
}

std::string dif(long long d) {
    return asdfToken(d, '%', 'J', 'j');
}

// A run of `count` (2 or more) equal values; S..Z code 1..8 and s codes 9.
std::string dup(long long count) {
    std::string digits = std::to_string(count);
    digits[0] = digits[0] == '9' ? 's' : static_cast<char>('S' + (digits[0] - '1'));
    return digits;
}

bool isSpectrum(const TFID& record) {
    return record.domain == TDomain::dmFrequency;
}

struct Axis {
    const char* name;  // VAR_NAME of the independent variable
    const char* units; // UNITS
    double factor;     // the x factor of the data lines
    std::vector<double> x;
};

// The spectrum's x: with a ppm axis, hertz from the reference, so that x divided by the observe
// frequency (the reference's) is the ppm value; without one, hertz from the carrier.
Axis axisOf(const TFID_2D& set, bool spectra) {
    const std::uint32_t al = set.al();
    Axis axis{spectra ? "FREQUENCY" : "TIME", spectra ? "HZ" : "SECONDS", spectra ? 1.0 : 1e-6,
              std::vector<double>(al)};
    const bool ppm = spectra && hasPpmAxis(set);
    for (std::uint32_t i = 0; i < al; ++i)
        axis.x[i] = !spectra ? i * static_cast<double>(set.dw()) / 1e6
                    : ppm    ? pointPpm(set, i) * referenceOf(set)
                             : pointOffsetHz(set, i);
    return axis;
}

const std::vector<double>& part(const TFID& record, bool imaginary) {
    return imaginary ? record.imag.sig : record.real.sig;
}

// What the pages are counted by.
struct PageVariable {
    std::string name;
    std::string symbol;
    std::string units;
    std::vector<double> values; // one per record written
};

PageVariable pageVariableOf(const TFID_2D& set, const std::vector<std::uint32_t>& records) {
    if (records.size() == 1)
        return {"PAGE NUMBER", "N", "", {}};
    PageVariable page;
    const bool delays =
        set.arrayedDelaysSeconds.size() == set.length_2D() && !set.arrayedDelayName.empty();
    page.name = delays ? set.arrayedDelayName : "RECORD";
    page.symbol = delays ? "T" : "K";
    page.units = delays ? "SECONDS" : "";
    for (const std::uint32_t r : records)
        page.values.push_back(delays ? set.arrayedDelaysSeconds[r] : r + 1.0);
    return page;
}

void add(std::string& text, std::string_view label, std::string_view value) {
    text += "##";
    text += label;
    text += "= ";
    text += value;
    text += "\r\n";
}

void checkPoints(const TFID_2D& set, const std::vector<std::uint32_t>& records) {
    for (const std::uint32_t r : records)
        for (const bool imaginary : {false, true}) {
            const std::vector<double>& values = part(set.FID[r], imaginary);
            for (std::size_t i = 0; i < values.size(); ++i)
                if (!std::isfinite(values[i]) ||
                    std::fabs(values[i]) > std::numeric_limits<float>::max())
                    throw ConversionError("Cannot export record " + std::to_string(r + 1) +
                                          ": point " + std::to_string(i + 1) + " (" +
                                          (imaginary ? "imaginary" : "real") +
                                          ") is not a finite number");
        }
}

std::vector<std::string> affnLines(const std::vector<double>& ys,
                                   const std::vector<std::string>& xs) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < ys.size()) {
        std::string line = xs[i];
        std::size_t onLine = 0;
        for (; i < ys.size(); ++i) {
            const std::string y = affnPoint(ys[i]);
            if (onLine > 0 && line.size() + 1 + y.size() > kLineLimit)
                break;
            line += ' ';
            line += y;
            ++onLine;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

double jcampCompressionFactor(double largest, bool allWhole) {
    constexpr double limit = 2147483648.0; // 2^31
    if (largest == 0 || (allWhole && largest < limit))
        return 1;
    int exponent = 0;
    std::frexp(largest, &exponent); // largest = m * 2^exponent, 0.5 <= m < 1
    return std::ldexp(1.0, exponent - 31);
}

std::vector<std::string> asdfLines(const std::vector<long long>& ys, JcampForm form,
                                   const std::vector<std::string>& xs) {
    std::vector<std::string> lines;
    const std::size_t n = ys.size();
    std::size_t start = 0;
    while (start < n) {
        std::string line = xs[start] + ' ' + sqz(ys[start]);
        std::size_t last = start;
        if (form == JcampForm::sqz) {
            for (std::size_t j = start + 1; j < n; ++j) {
                const std::string token = sqz(ys[j]);
                if (line.size() + token.size() > kLineLimit)
                    break;
                line += token;
                last = j;
            }
            lines.push_back(std::move(line));
            start = last + 1;
            continue;
        }
        for (std::size_t j = start + 1; j < n;) {
            const long long d = ys[j] - ys[j - 1];
            std::size_t k = j;
            while (k + 1 < n && ys[k + 1] - ys[k] == d)
                ++k;
            const std::string token =
                dif(d) + (k > j ? dup(static_cast<long long>(k - j + 1)) : "");
            if (line.size() + token.size() > kLineLimit)
                break;
            line += token;
            last = k;
            j = k + 1;
        }
        lines.push_back(std::move(line));
        if (last == n - 1) {
            if (last > start)
                lines.push_back(xs[last] + ' ' + sqz(ys[last]));
            break;
        }
        // The next line starts again at this line's last point: the Y check.
        start = last;
    }
    return lines;
}

std::string jcampText(const TFID_2D& set, const std::vector<std::uint32_t>& records,
                      const JcampOptions& options) {
    if (records.empty())
        throw ConversionError("Cannot export: no record to export");
    const bool spectra = isSpectrum(set.FID[records.front()]);
    for (const std::uint32_t r : records)
        if (isSpectrum(set.FID[r]) != spectra)
            throw ConversionError("Cannot export records " + std::to_string(records.front() + 1) +
                                  " and " + std::to_string(r + 1) +
                                  " together: one is a spectrum and the other a time signal; "
                                  "export them one at a time with --record");
    checkPoints(set, records);

    const std::uint32_t al = set.al();
    const Axis axis = axisOf(set, spectra);
    const PageVariable page = pageVariableOf(set, records);
    const bool compressed = options.form != JcampForm::affn;
    // One factor for each part, over every record: the standard gives each variable one.
    double factors[2] = {1, 1};
    if (compressed)
        for (const bool imaginary : {false, true}) {
            double largest = 0;
            bool allWhole = true;
            for (const std::uint32_t r : records)
                for (const double y : part(set.FID[r], imaginary)) {
                    largest = std::max(largest, std::fabs(y));
                    allWhole = allWhole && y == std::trunc(y);
                }
            factors[imaginary] = jcampCompressionFactor(largest, allWhole);
        }
    const char* kind = spectra ? "NMR SPECTRUM" : "NMR FID";
    const char* partName = spectra ? "SPECTRUM" : "FID";
    const bool ppm = spectra && hasPpmAxis(set);
    const double carrier = carrierOf(set);

    std::string text;
    add(text, "TITLE", options.title);
    add(text, "JCAMP-DX", "5.01 $$ Zorvanek NMR");
    add(text, "DATA TYPE", kind);
    add(text, "DATA CLASS", "NTUPLES");
    add(text, "ORIGIN", "Zorvanek NMR");
    add(text, "OWNER", "");
    // Readers turn hertz into ppm by the observe frequency: the reference's for a spectrum with
    // a ppm axis, so that the conversion is exact; the carrier's otherwise.
    if (ppm)
        add(text, ".OBSERVE FREQUENCY", shortest(referenceOf(set)));
    else if (carrier > 0)
        add(text, ".OBSERVE FREQUENCY", shortest(carrier));
    if (!options.nucleus.empty())
        add(text, ".OBSERVE NUCLEUS", "^" + options.nucleus);
    // The receiver samples both quadrature channels at once.
    add(text, ".ACQUISITION MODE", "SIMULTANEOUS");
    if (ppm) {
        const std::string first = shortest(pointPpm(set, 0));
        add(text, ".SHIFT REFERENCE", "INTERNAL, UNKNOWN, 1, " + first);
        add(text, "$OFFSET", first);
        add(text, "$SF", shortest(referenceOf(set)));
    }
    if (carrier > 0)
        add(text, "$SFO1", shortest(carrier));
    add(text, "$TD", std::to_string(2ull * al) + " $$ real and imaginary values of a record");
    add(text, "$SW_h", shortest(1e6 / set.dw()) + " $$ Hz");
    // This program's own values as it holds them, to read back exactly.
    add(text, "$ZNMR POINTS", std::to_string(al));
    add(text, "$ZNMR DW", shortestFloat(set.dw()) + " $$ microseconds");
    add(text, "$ZNMR SF1", shortestFloat(set.sf1()) + " $$ MHz");
    if (set.carrierMHz > 0)
        add(text, "$ZNMR CARRIER", shortest(set.carrierMHz) + " $$ MHz");
    if (set.referenceMHz > 0)
        add(text, "$ZNMR REFERENCE", shortest(set.referenceMHz) + " $$ MHz");
    if (set.groupDelayPoints >= 0)
        add(text, "$ZNMR GROUP DELAY", shortest(set.groupDelayPoints) + " $$ points");
    for (const JcampParameter& p : options.parameters)
        add(text, "$" + p.name, p.comment.empty() ? p.value : p.value + " $$ " + p.comment);

    const TFID& first = set.FID[records.front()];
    const std::size_t pages = records.size() == 1 ? 2 : records.size();
    const std::string form = compressed ? "ASDF" : "AFFN";
    add(text, "NTUPLES", kind);
    add(text, "VAR_NAME",
        std::string(axis.name) + ", " + partName + "/REAL, " + partName + "/IMAG, " + page.name);
    add(text, "SYMBOL", "X, R, I, " + page.symbol);
    add(text, "VAR_TYPE", "INDEPENDENT, DEPENDENT, DEPENDENT, PAGE");
    add(text, "VAR_FORM", "AFFN, " + form + ", " + form + ", AFFN");
    add(text, "VAR_DIM",
        std::to_string(al) + ", " + std::to_string(al) + ", " + std::to_string(al) + ", " +
            std::to_string(pages));
    add(text, "UNITS",
        std::string(axis.units) + ", ARBITRARY UNITS, ARBITRARY UNITS, " + page.units);
    const auto pageEnds = [&](bool last) {
        if (records.size() == 1)
            return std::string(last ? "2" : "1");
        return shortest(last ? page.values.back() : page.values.front());
    };
    add(text, "FIRST",
        shortest(axis.x.front()) + ", " + affnPoint(first.real.sig.front()) + ", " +
            affnPoint(first.imag.sig.front()) + ", " + pageEnds(false));
    add(text, "LAST",
        shortest(axis.x.back()) + ", " + affnPoint(first.real.sig.back()) + ", " +
            affnPoint(first.imag.sig.back()) + ", " + pageEnds(true));
    add(text, "FACTOR",
        shortest(axis.factor) + ", " + shortest(factors[0]) + ", " + shortest(factors[1]) + ", 1");

    std::vector<std::string> xs(al);
    for (std::uint32_t i = 0; i < al; ++i)
        xs[i] = lineX(axis.x[i] / axis.factor);
    std::vector<long long> integers(al);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const TFID& record = set.FID[records[k]];
        for (const bool imaginary : {false, true}) {
            const std::string value =
                records.size() == 1 ? (imaginary ? "2" : "1") : shortest(page.values[k]);
            add(text, "PAGE", page.symbol + "=" + value);
            add(text, "NPOINTS", std::to_string(al));
            add(text, "DATA TABLE", imaginary ? "(X++(I..I)), XYDATA" : "(X++(R..R)), XYDATA");
            const std::vector<double>& ys = part(record, imaginary);
            std::vector<std::string> lines;
            if (compressed) {
                for (std::uint32_t i = 0; i < al; ++i)
                    integers[i] = std::llround(ys[i] / factors[imaginary]);
                lines = asdfLines(integers, options.form, xs);
            } else {
                lines = affnLines(ys, xs);
            }
            for (const std::string& line : lines) {
                text += line;
                text += "\r\n";
            }
        }
    }
    add(text, "END NTUPLES", kind);
    add(text, "END", "");
    return text;
}

} // namespace znmr
