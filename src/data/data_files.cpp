// The files of a saved data set: the binary data file (.sm2d), the raw channel files (.bre,
// .bim), the text exports (.dat, .real, .imag, .abs) and the reading of the parameter file
// (.sm2p).

#include "common/ascii.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_file.h"
#include "data/arrayed_delays.h"
#include "data/data_file_io.h"
#include "data/fid.h"
#include "data/indirect_dimension.h"
#include "data/memory_limit.h"
#include "data/parameter_lines.h"
#include "data/record_reader.h"

#include <algorithm>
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
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace znmr {

namespace {

namespace fs = std::filesystem;
using namespace data_file_io;

class NoProgress final : public ProgressIndicator {
public:
    void show(std::uint32_t) override {}
    void position(std::uint32_t) override {}
    void hide() override {}
};

fs::path withExtension(const std::string& fn, const char* extension) {
    return fs::path(fn).replace_extension(extension);
}

// One channel of every record, one float per point.
void writeChannel(AtomicFile& file, const std::vector<TFID>& records,
                  const THalfFID TFID::*channel) {
    for (const TFID& record : records) {
        const double* values = (record.*channel).sig.data();
        file.putItems(record.AL(), 4,
                      [values](std::size_t first, std::size_t n, unsigned char* out) {
                          for (std::size_t k = 0; k < n; ++k)
                              storeFloat(out + 4 * k, values[first + k]);
                      });
    }
}

void writeData(AtomicFile& file, const std::vector<TFID>& records) {
    for (const TFID& record : records) {
        const double* re = record.real.sig.data();
        const double* im = record.imag.sig.data();
        file.putItems(record.AL(), kPointBytes,
                      [re, im](std::size_t first, std::size_t n, unsigned char* out) {
                          for (std::size_t k = 0; k < n; ++k) {
                              storeFloat(out + kPointBytes * k, re[first + k]);
                              storeFloat(out + kPointBytes * k + 4, im[first + k]);
                          }
                      });
    }
}

void writePointLines(AtomicFile& file, const std::vector<TFID>& records) {
    std::string line;
    for (const TFID& record : records) {
        for (std::uint32_t i = 0; i < record.AL(); ++i) {
            line = formatGeneral(record.real.sig[i]);
            line += "   ";
            line += formatGeneral(record.imag.sig[i]);
            line += "   ";
            line += formatGeneral(record.abs.sig[i]);
            line += "\r\n";
            file.putText(line);
        }
    }
}

// One line per record: every value of the channel followed by two spaces.
void writeRecordLines(AtomicFile& file, const std::vector<TFID>& records,
                      const THalfFID TFID::*channel) {
    for (const TFID& record : records) {
        for (std::uint32_t i = 0; i < record.AL(); ++i) {
            file.putText(formatGeneral((record.*channel).sig[i]));
            file.putText("  ");
        }
        file.putText("\r\n");
    }
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A decimal number in the user's format that a 32-bit float can hold.
std::optional<float> floatValue(std::string_view text) {
    const auto value = parseLocaleNumber(text);
    if (!value || std::fabs(*value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(*value);
}

[[noreturn]] void failConversion(const fs::path& path, std::size_t index, const std::string& line,
                                 const char* what) {
    throw ConversionError("Cannot read " + quoted(path) + ": line " + std::to_string(index + 1) +
                          " (\"" + printableText(line) + "\"): " + what);
}

// The ppm axis and the filter delay, after the lines every reader knows: a reader that knows
// only those passes over these. Written with '.' and 15 digits, enough for a 1 GHz frequency
// to a micro-hertz; values not known are left out.
std::vector<std::string> axisLines(const TFID_2D& set) {
    std::vector<std::string> lines;
    if (const std::string line = domainLine(set); !line.empty())
        lines.push_back(line);
    if (set.carrierMHz > 0)
        lines.push_back("carrier=" + formatGeneralC(set.carrierMHz, 15));
    if (set.referenceMHz > 0)
        lines.push_back("reference=" + formatGeneralC(set.referenceMHz, 15));
    if (set.groupDelayPoints >= 0)
        lines.push_back("grpdly=" + formatGeneralC(set.groupDelayPoints, 15));
    const TFID_2D::IndirectAxis& f1 = set.indirect;
    if (f1.dwellUs > 0)
        lines.push_back("indirectdw=" + formatGeneralC(f1.dwellUs, 9));
    if (f1.carrierMHz > 0)
        lines.push_back("indirectcarrier=" + formatGeneralC(f1.carrierMHz, 15));
    if (f1.referenceMHz > 0)
        lines.push_back("indirectreference=" + formatGeneralC(f1.referenceMHz, 15));
    if (f1.groupDelayPoints >= 0)
        lines.push_back("indirectgrpdly=" + formatGeneralC(f1.groupDelayPoints, 15));
    if (f1.domain == TDomain::dmFrequency)
        lines.push_back("indirectdomain=frequency");
    if (auto delays = arrayedDelaysLine(set))
        lines.push_back(std::move(*delays));
    return lines;
}

// A positive frequency in MHz, in double precision.
std::optional<double> frequencyValue(std::string_view text) {
    const auto value = parseLocaleNumber(text);
    if (!value || !std::isfinite(*value) || !(*value > 0))
        return std::nullopt;
    return value;
}

} // namespace

void TFID_2D::SaveToFile(const std::string& fn) const {
    SaveToFile(fn, std::nullopt);
}

void TFID_2D::SaveToFile(const std::string& fn,
                         const std::optional<std::vector<std::string>>& parameterLines) const {
    // Every file is written whole under a temporary name first; only then are they renamed, all
    // together, so that a failure leaves the files of the previous save as they were.
    std::vector<std::unique_ptr<AtomicFile>> files;
    const auto next = [&](const char* extension) -> AtomicFile& {
        files.push_back(std::make_unique<AtomicFile>(withExtension(fn, extension)));
        return *files.back();
    };
    // smAsci and smAbs are kept for old settings files; they save as smBinary does.
    const bool text = saveMode == TsaveMode::smBoth;
    if (saveReImSeparately) {
        writeChannel(next(".bre"), FID, &TFID::real);
        writeChannel(next(".bim"), FID, &TFID::imag);
    }
    writeData(next(".sm2d"), FID);
    if (text) {
        writePointLines(next(".dat"), FID);
        if (saveReImSeparately) {
            writeRecordLines(next(".real"), FID, &TFID::real);
            writeRecordLines(next(".imag"), FID, &TFID::imag);
            writeRecordLines(next(".abs"), FID, &TFID::abs);
        }
    }
    if (parameterLines) {
        AtomicFile& parameters = next(".sm2p");
        for (const std::string& line : *parameterLines) {
            parameters.putText(line);
            parameters.putText("\r\n");
        }
        for (const std::string& line : axisLines(*this)) {
            parameters.putText(line);
            parameters.putText("\r\n");
        }
    }
    for (const auto& file : files)
        file->finish();
    commitTogether(files);
}

void TFID_2D::Readsm2pFile(const std::string& fn) {
    const fs::path path = withExtension(fn, ".sm2p");
    const std::vector<std::string> lines = readLines(path);
    fileName = fn;
    // A file without these lines (any file written before they were) describes a set whose
    // axis and filter delay are not known.
    carrierMHz = 0;
    referenceMHz = 0;
    groupDelayPoints = -1;
    savedAsSpectra = false;
    savedSpectrumRuns.clear();
    indirect = {};
    bool indirectDwellGiven = false;
    arrayedDelayName.clear();
    arrayedDelaysSeconds.clear();
    bool delaysLine = false;
    pointsGiven = false;
    dwellGiven = false;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = normalizedParameterLine(lines[i]);
        const std::string_view value = std::string_view(line).substr(line.find('=') + 1);
        if (startsWith(line, "point=")) {
            const auto n = parseInteger(value);
            if (!n || *n < 0 || *n > std::numeric_limits<std::uint32_t>::max())
                failConversion(path, i, lines[i],
                               "the number of points is not a whole number from 0 to 4294967295.");
            FAL = static_cast<std::uint32_t>(*n);
            pointsGiven = true;
        } else if (startsWith(line, "dw=")) {
            const auto dw = floatValue(value);
            if (!dw)
                failConversion(path, i, lines[i], "the dwell time is not a number.");
            if (!std::isfinite(*dw) || !(*dw > 0))
                failConversion(path, i, lines[i], "the dwell time is not a positive number.");
            FDW = *dw;
            dwellGiven = true;
        } else if (startsWith(line, "sf1=")) {
            const auto sf1 = floatValue(value);
            if (!sf1)
                failConversion(path, i, lines[i], "the spectrometer frequency is not a number.");
            // 0 stands for a frequency not known, as a set saved without one holds.
            if (!std::isfinite(*sf1) || *sf1 < 0)
                failConversion(path, i, lines[i],
                               "the spectrometer frequency is not a number of 0 or more.");
            FSF1 = *sf1;
        } else if (line == "domain=frequency") {
            savedAsSpectra = true;
        } else if (startsWith(line, "domain=frequency:")) {
            const auto runs = parseSpectrumRuns(std::string_view(line).substr(17));
            if (!runs)
                failConversion(path, i, lines[i],
                               "the records that are spectra are not runs of record numbers "
                               "from 1, rising, such as 1-3,7.");
            savedSpectrumRuns = *runs;
        } else if (startsWith(line, "indirectdw=")) {
            const auto dw = floatValue(value);
            if (!dw || !std::isfinite(*dw) || !(*dw > 0))
                failConversion(path, i, lines[i],
                               "the dwell time of the indirect dimension is not a positive "
                               "number.");
            indirect.dwellUs = *dw;
            indirectDwellGiven = true;
        } else if (startsWith(line, "indirectcarrier=") || startsWith(line, "indirectreference=")) {
            const auto f = frequencyValue(value);
            if (!f)
                failConversion(path, i, lines[i],
                               "the frequency of the indirect dimension is not a positive "
                               "number.");
            (startsWith(line, "indirectcarrier=") ? indirect.carrierMHz : indirect.referenceMHz) =
                *f;
        } else if (startsWith(line, "indirectgrpdly=")) {
            const auto points = parseLocaleNumber(value);
            if (!points || !std::isfinite(*points) || *points < 0)
                failConversion(path, i, lines[i],
                               "the group delay is not a number of 0 or more points.");
            indirect.groupDelayPoints = *points;
        } else if (line == "indirectdomain=frequency") {
            indirect.domain = TDomain::dmFrequency;
        } else if (startsWith(line, "carrier=")) {
            const auto f = frequencyValue(value);
            if (!f)
                failConversion(path, i, lines[i],
                               "the carrier frequency is not a positive number.");
            carrierMHz = *f;
        } else if (startsWith(line, "reference=")) {
            const auto f = frequencyValue(value);
            if (!f)
                failConversion(path, i, lines[i],
                               "the reference frequency is not a positive number.");
            referenceMHz = *f;
        } else if (startsWith(line, "grpdly=")) {
            const auto points = parseLocaleNumber(value);
            if (!points || !std::isfinite(*points) || *points < 0)
                failConversion(path, i, lines[i],
                               "the group delay is not a number of 0 or more points.");
            groupDelayPoints = *points;
        } else if (startsWith(line, "delays=")) {
            // The name keeps its case: the line is read as written, not normalised.
            const std::string_view written = lines[i];
            auto delays = parseArrayedDelays(written.substr(written.find('=') + 1));
            if (!delays)
                failConversion(path, i, lines[i],
                               "the delays are not NAME:V1,V2,... in seconds of 0 or more.");
            arrayedDelayName = std::move(delays->name);
            arrayedDelaysSeconds = std::move(delays->seconds);
            delaysLine = true;
        }
    }
    // A set this program acquired names its arrays in the lines of its variables: its first
    // arrayed time is the records' delays, and one that rises by equal steps gives the time
    // between the records.
    std::vector<ArrayedDelays> timeArrays = acquiredTimeArrays(lines, path.string());
    if (!indirectDwellGiven)
        if (const auto step = arrayedTimeIncrementUs(timeArrays))
            indirect.dwellUs = *step;
    if (!delaysLine && !timeArrays.empty()) {
        arrayedDelayName = std::move(timeArrays.front().name);
        arrayedDelaysSeconds = std::move(timeArrays.front().seconds);
    }
}

void TFID_2D::Readsm2dFile(const std::string& fn) {
    NoProgress none;
    Readsm2dFile(fn, none);
}

void TFID_2D::Readsm2dFile(const std::string& fn, ProgressIndicator& progress) {
    const fs::path path = withExtension(fn, ".sm2d");
    const std::uint32_t al = FAL;
    if (al == 0)
        failRead(path, "the number of points (AL) is 0.");

    const InputFile file(path);

    // 64 bits throughout: a data file may well be larger than 4 GB.
    const std::uint64_t recordBytes = std::uint64_t{al} * kPointBytes;
    const std::uint64_t count = file.size() / recordBytes;
    if (count > std::numeric_limits<std::uint32_t>::max() - FID.size())
        failRead(path, "it holds more records than a data set can.");
    const auto n = static_cast<std::uint32_t>(count);
    checkRecordsFit(quoted(path), n, al);

    // The records are made first, empty, so that the threads fill their own places; a failure
    // leaves only the whole ones in front of it.
    const std::size_t before = FID.size();
    std::size_t keep = before;
    bool shown = false;
    FID.resize(before + n);
    try {
        // Their memory is taken here, in the calling thread. Memory that worker threads take
        // comes from allocator arenas of their own, which give it back to the system as soon as
        // the records are freed, so that the next read would fault every page in afresh; the
        // calling thread's arena keeps it for the read that follows emptying the set.
        for (std::size_t k = before; k < FID.size(); ++k)
            for (THalfFID* channel : {&FID[k].real, &FID[k].imag, &FID[k].abs})
                channel->sig.reserve(al);
        RecordReader reader(file.descriptor(), path, al, FDW, FID.data() + before, n);
        progress.show(n);
        shown = true;
        try {
            reader.run(progress);
        } catch (...) {
            keep = before + reader.complete();
            throw;
        }
    } catch (...) {
        FID.resize(keep);
        if (shown)
            progress.hide();
        throw;
    }
    progress.hide();
}

void requirePointsAndDwell(const TFID_2D& set, const std::string& fn, const std::string& pointsKey,
                           const std::string& dwellKey) {
    const auto refuse = [&](const std::string& why) {
        throw FileError("Cannot read \"" + fn + "\": " + why);
    };
    if (!set.pointsGiven)
        refuse("it gives no " + pointsKey + ", the number of points.");
    if (set.al() == 0)
        refuse("its " + pointsKey + " gives no points.");
    if (!set.dwellGiven)
        refuse("it gives no " + dwellKey +
               (dwellKey == "dw" ? ", the dwell time."
                                 : ", the spectral width the dwell time comes from."));
}

// Read aside first, as the foreign readers are (foreign_import.cpp).
void readOwnParameters(TFID_2D& set, const std::string& sm2p) {
    TFID_2D aside(0, 0);
    aside.Readsm2pFile(sm2p);
    requirePointsAndDwell(aside, withExtension(sm2p, ".sm2p").string(), "point", "dw");
    set.Readsm2pFile(sm2p);
}

std::string normalizedParameterLine(std::string_view line) {
    std::size_t first = 0;
    std::size_t last = line.size();
    while (first < last && static_cast<unsigned char>(line[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(line[last - 1]) <= ' ')
        --last;
    std::string out;
    for (char c : line.substr(first, last - first))
        if (c != ' ')
            out += asciiLower(c);
    return out;
}

} // namespace znmr
