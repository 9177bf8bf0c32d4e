#pragma once

// What every file reader must do with any bytes, checked the same way by the fuzz targets and by
// the replay of their seeds and findings in the tests: a read either fails with FileError or
// ConversionError and leaves no records behind (or, where the reader says so, only whole ones),
// or it gives exactly the records the file holds, every value bit for bit the one decoded here
// independently of the reader. Each check returns what was violated, empty when nothing was;
// the data checks also give the number of records a whole read made.
//
// A fuzz input that stands for two files (a parameter file and its data file) is the first
// file's bytes, the line kPairSeparator, then the second file's bytes.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/experiment_file.h"
#include "app/model/settings.h"
#include "common/errors.h"
#include "common/text_file.h"
#include "data/fid.h"
#include "temp_dir.h"

namespace znmr::fuzz {

inline constexpr std::string_view kPairSeparator = "\n==data==\n";

struct Pair {
    std::string first;
    std::string second;
};

// Without a separator the whole input is the first file and the second is empty.
inline Pair splitPair(std::string_view input) {
    const std::size_t at = input.find(kPairSeparator);
    if (at == std::string_view::npos)
        return {std::string(input), {}};
    return {std::string(input.substr(0, at)),
            std::string(input.substr(at + kPairSeparator.size()))};
}

// Whether the read failed with one of the two documented kinds; any other exception escapes.
template <class Read> bool readFails(Read read) {
    try {
        read();
    } catch (const FileError&) {
        return true;
    } catch (const ConversionError&) {
        return true;
    }
    return false;
}

inline bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline std::uint64_t loadUnsigned(const unsigned char* p, std::size_t bytes, bool bigEndian) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < bytes; ++k)
        v |= std::uint64_t{p[bigEndian ? k : bytes - 1 - k]} << (8 * (bytes - 1 - k));
    return v;
}

// The single-precision value of a stored sample as the readers define it: integers rounded to
// float, doubles rounded to float with those beyond its range infinite.
inline double sampleValue(const unsigned char* p, char kind, bool bigEndian) {
    switch (kind) {
    case 's':
        return static_cast<float>(
            static_cast<std::int16_t>(static_cast<std::uint16_t>(loadUnsigned(p, 2, bigEndian))));
    case 'i':
        return static_cast<float>(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(loadUnsigned(p, 4, bigEndian))));
    case 'f':
        return std::bit_cast<float>(static_cast<std::uint32_t>(loadUnsigned(p, 4, bigEndian)));
    default: {
        const double x = std::bit_cast<double>(loadUnsigned(p, 8, bigEndian));
        if (std::isfinite(x) && std::fabs(x) > std::numeric_limits<float>::max())
            return x > 0 ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
        return static_cast<float>(x);
    }
    }
}

inline std::size_t kindBytes(char kind) {
    return kind == 's' ? 2 : kind == 'd' ? 8 : 4;
}

// Record r of the set against interleaved samples at `at`: AL and DW of the set, real and
// imaginary bit for bit (the imaginary negated for a format whose quadrature is the conjugate of
// ours), the magnitude of those two.
inline std::string checkRecord(const TFID_2D& set, std::size_t r, const std::string& bytes,
                               std::uint64_t at, char kind, bool bigEndian,
                               bool conjugated = false) {
    const TFID& f = set.FID[r];
    const std::string which = "record " + std::to_string(r) + ": ";
    if (f.AL() != set.al() || f.real.sig.size() != set.al() || f.imag.sig.size() != set.al() ||
        f.abs.sig.size() != set.al())
        return which + "its length is not the set's AL";
    if (std::bit_cast<std::uint32_t>(f.DW()) != std::bit_cast<std::uint32_t>(set.dw()))
        return which + "its dwell time is not the set's";
    const std::size_t sb = kindBytes(kind);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < set.al(); ++i) {
        const double re = sampleValue(p + at + 2 * i * sb, kind, bigEndian);
        const double im =
            (conjugated ? -1.0 : 1.0) * sampleValue(p + at + (2 * i + 1) * sb, kind, bigEndian);
        if (!sameBits(f.real.sig[i], re) || !sameBits(f.imag.sig[i], im))
            return which + "point " + std::to_string(i) + " is not the file's value";
        if (!sameBits(f.abs.sig[i], std::sqrt(re * re + im * im)))
            return which + "point " + std::to_string(i) + " has a wrong magnitude";
    }
    return {};
}

inline std::string sameRecords(const TFID_2D& a, const TFID_2D& b) {
    if (a.FID.size() != b.FID.size())
        return "the record counts differ";
    for (std::size_t r = 0; r < a.FID.size(); ++r) {
        const TFID& f = a.FID[r];
        const TFID& g = b.FID[r];
        if (f.AL() != g.AL() ||
            std::bit_cast<std::uint32_t>(f.DW()) != std::bit_cast<std::uint32_t>(g.DW()))
            return "record " + std::to_string(r) + " has another AL or DW";
        for (std::size_t i = 0; i < f.AL(); ++i)
            if (!sameBits(f.real.sig[i], g.real.sig[i]) ||
                !sameBits(f.imag.sig[i], g.imag.sig[i]) || !sameBits(f.abs.sig[i], g.abs.sig[i]))
                return "record " + std::to_string(r) + " point " + std::to_string(i) + " differs";
    }
    return {};
}

inline bool sameParameters(const TFID_2D& a, const TFID_2D& b) {
    return a.al() == b.al() &&
           std::bit_cast<std::uint32_t>(a.dw()) == std::bit_cast<std::uint32_t>(b.dw()) &&
           std::bit_cast<std::uint32_t>(a.sf1()) == std::bit_cast<std::uint32_t>(b.sf1());
}

// ------------------------------------------------------------------- the own .sm2p + .sm2d pair

// The parameter file, then the data file of little-endian float pairs, AL points a record. A
// read set saved with the same parameter lines reads back unchanged.
inline std::string checkSm2Pair(std::string_view input, std::size_t* records = nullptr) {
    const Pair files = splitPair(input);
    const test::TempDir dir;
    const std::string base = (dir.path() / "set").string();
    dir.write("set.sm2p", files.first);
    dir.write("set.sm2d", files.second);

    TFID_2D set(1.0f, 0);
    bool failed = readFails([&] { set.Readsm2pFile(base); });
    if (!set.FID.empty())
        return "reading the parameter file made records";
    if (failed)
        return {};
    const TFID_2D parameters = set;
    failed = readFails([&] { set.Readsm2dFile(base); });
    if (failed) {
        // A whole regular file only fails for an AL of 0, before a record is made.
        if (!set.FID.empty())
            return "a failed data read left records";
        if (set.al() != 0)
            return "a data file of an AL above 0 failed to read";
        return {};
    }
    const std::uint64_t recordBytes = std::uint64_t{set.al()} * 8;
    if (recordBytes == 0 || set.FID.size() != files.second.size() / recordBytes)
        return "the record count is not the file size over the record size";
    if (!sameParameters(set, parameters))
        return "reading the data changed the parameters";
    for (std::size_t r = 0; r < set.FID.size(); ++r)
        if (auto bad = checkRecord(set, r, files.second, r * recordBytes, 'f', false); !bad.empty())
            return bad;

    // Saved and read again: the same parameters and the same values, bit for bit.
    const std::string again = (dir.path() / "again").string();
    std::vector<std::string> lines = splitLines(files.first);
    set.SaveToFile(again, lines);
    TFID_2D reread(1.0f, 0);
    reread.Readsm2pFile(again);
    if (!sameParameters(reread, parameters))
        return "the saved parameter file reads other parameters";
    reread.Readsm2dFile(again);
    if (auto bad = sameRecords(set, reread); !bad.empty())
        return "the saved set reads back otherwise: " + bad;
    const std::string saved = readFileBytes(dir.path() / "again.sm2d");
    if (saved.size() != set.FID.size() * recordBytes)
        return "the saved data file is not the size of its records";
    for (std::size_t k = 0; k + 4 <= saved.size(); k += 4) {
        // A signalling NaN comes back quiet through the 64-bit value; every other float is the
        // file's own.
        const auto* s = reinterpret_cast<const unsigned char*>(saved.data() + k);
        const auto* o = reinterpret_cast<const unsigned char*>(files.second.data() + k);
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(loadUnsigned(s, 4, false)));
        const float y = std::bit_cast<float>(static_cast<std::uint32_t>(loadUnsigned(o, 4, false)));
        if (std::memcmp(s, o, 4) != 0 && !(std::isnan(x) && std::isnan(y)))
            return "the saved data file differs at byte " + std::to_string(k);
    }
    if (records != nullptr)
        *records = set.FID.size();
    return {};
}

// ------------------------------------------------------------------------ Bruker acqus + ser

// acqus, the separator, the fid or ser file and, after a second separator, pdata/1/procs.
inline std::string checkBruker(std::string_view input, std::size_t* records = nullptr) {
    Pair files = splitPair(input);
    const test::TempDir dir;
    const std::string acqus = dir.write("acqus", files.first).string();
    if (files.second.find(kPairSeparator) != std::string::npos) {
        const Pair rest = splitPair(files.second);
        dir.write("pdata/1/procs", rest.second);
        files.second = rest.first;
    }
    const std::string ser = dir.write("ser", files.second).string();

    TFID_2D set(1.0f, 0);
    bool failed = readFails([&] { set.ReadAvanceParFile(acqus); });
    if (!set.FID.empty())
        return "reading acqus made records";
    if (failed)
        return {};
    // The frequencies are 0 when not known, the group delay -1.
    if (!std::isfinite(set.carrierMHz) || set.carrierMHz < 0 || !std::isfinite(set.referenceMHz) ||
        set.referenceMHz < 0)
        return "acqus gave a frequency that is not a number of 0 or more";
    if (!std::isfinite(set.groupDelayPoints) ||
        (set.groupDelayPoints < 0 && set.groupDelayPoints != -1))
        return "acqus gave a group delay that is neither -1 nor a number of 0 or more";
    const TFID_2D parameters = set;
    failed = readFails([&] { set.ReadAvanceDataFile(ser); });
    if (failed)
        return set.FID.empty() ? std::string() : "a failed data read left records";
    if (!sameParameters(set, parameters))
        return "reading the data changed the parameters";

    // The layout as the format has it: 64-bit floats for DTYPA 2, 32-bit integers otherwise,
    // records padded to 1024-byte blocks once the file names its layout.
    const std::optional<int> order = set.brukerByteOrder;
    const std::optional<int> type = set.brukerDataType;
    if ((order && *order != 0 && *order != 1) || (type && *type != 0 && *type != 2))
        return "a layout the reader does not know was read";
    const char kind = type == 2 ? 'd' : 'i';
    const std::uint64_t recordBytes = std::uint64_t{set.al()} * 2 * kindBytes(kind);
    const bool padded = order || type;
    const std::uint64_t stride = padded ? (recordBytes + 1023) / 1024 * 1024 : recordBytes;
    const std::uint64_t size = files.second.size();
    std::uint64_t count = recordBytes == 0 ? 0 : size / stride;
    if (recordBytes != 0 && size - count * stride >= recordBytes)
        ++count;
    if (count == 0 || set.FID.size() != count)
        return "the record count is not the number of records in the file";
    for (std::size_t r = 0; r < set.FID.size(); ++r)
        if (auto bad = checkRecord(set, r, files.second, r * stride, kind, order == 1);
            !bad.empty())
            return bad;
    if (records != nullptr)
        *records = set.FID.size();
    return {};
}

// ------------------------------------------------------------------------- Varian procpar + fid

inline std::string checkVarian(std::string_view input, std::size_t* records = nullptr) {
    const Pair files = splitPair(input);
    const test::TempDir dir;
    const std::string procpar = dir.write("procpar", files.first).string();
    const std::string fid = dir.write("fid", files.second).string();

    TFID_2D set(1.0f, 0);
    bool failed = readFails([&] { set.ReadVnmrFile(procpar); });
    if (!set.FID.empty())
        return "reading procpar made records";
    if (failed)
        return {};
    const TFID_2D parameters = set;
    const bool dataFailed = readFails([&] { set.ReadVnmrDataFile(fid); });
    if (!sameParameters(set, parameters))
        return "reading the data changed the parameters";

    // The header, decoded here: any inconsistency must have failed the read without records.
    const std::string& bytes = files.second;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto i32 = [&](std::size_t at) -> std::int64_t {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(loadUnsigned(p + at, 4, true)));
    };
    bool good = bytes.size() >= 32 && set.al() > 0;
    std::int64_t nblocks = 0, ntraces = 0, np = 0, ebytes = 0, tbytes = 0, bbytes = 0,
                 nbheaders = 0, status = 0;
    if (good) {
        nblocks = i32(0), ntraces = i32(4), np = i32(8), ebytes = i32(12), tbytes = i32(16),
        bbytes = i32(20), nbheaders = i32(28);
        status = static_cast<std::int64_t>(loadUnsigned(p + 26, 2, true));
    }
    char kind = 's';
    if (good) {
        good = nblocks >= 0 && ntraces >= 0 && np >= 0 && ebytes >= 0 && tbytes >= 0 &&
               bbytes >= 0 && nbheaders >= 0 && (status & 1) != 0 && (status & 0xC) != 0xC;
        kind = (status & 8) != 0 ? 'f' : (status & 4) != 0 ? 'i' : 's';
        good = good && ebytes == static_cast<std::int64_t>(kindBytes(kind)) &&
               np == 2 * std::int64_t{set.al()} && tbytes == np * ebytes &&
               bbytes == nbheaders * 28 + ntraces * tbytes && nblocks * ntraces > 0;
    }
    if (!good)
        return dataFailed && set.FID.empty() ? std::string()
                                             : "a header that does not hold together was read";
    // Traces in block order, up to the first the file does not hold whole.
    std::vector<std::uint64_t> offsets;
    for (std::int64_t b = 0; b < nblocks && offsets.size() == static_cast<std::size_t>(b * ntraces);
         ++b)
        for (std::int64_t t = 0; t < ntraces; ++t) {
            const auto at =
                static_cast<std::uint64_t>(32 + b * bbytes + nbheaders * 28 + t * tbytes);
            if (at + static_cast<std::uint64_t>(tbytes) > bytes.size())
                break;
            offsets.push_back(at);
        }
    // A sample that is not a finite number refuses the whole file, leaving the set as it was.
    for (const std::uint64_t at : offsets)
        for (std::size_t k = 0; k < 2 * std::size_t{set.al()}; ++k)
            if (!std::isfinite(sampleValue(p + at + k * kindBytes(kind), kind, true)))
                return dataFailed && set.FID.empty() ? std::string()
                                                     : "a sample that is not finite was read";
    const bool whole = offsets.size() == static_cast<std::size_t>(nblocks * ntraces);
    if (dataFailed == whole)
        return whole ? "a file with every trace failed to read"
                     : "a file short of traces read without a failure";
    if (set.FID.size() != offsets.size())
        return "the record count is not the number of whole traces in the file";
    for (std::size_t r = 0; r < set.FID.size(); ++r)
        if (auto bad = checkRecord(set, r, bytes, offsets[r], kind, true, true); !bad.empty())
            return bad;
    if (records != nullptr)
        *records = set.FID.size();
    return {};
}

// ------------------------------------------------------------------------------ experiment file

// Any text reads, or fails with FileError for arrays too large to hold; the settings it gives
// write a file that reads to the same arrays and writes the same text again.
inline std::string checkExperiment(std::string_view input) {
    const test::TempDir dir;
    const std::string path = dir.write("fuzz.exp", std::string(input)).string();
    acquisition::ExperimentSettings s;
    if (readFails([&] { s = acquisition::loadExperiment(path); })) {
        if (!readFails([&] { acquisition::parseExperiment(std::string(input)); }))
            return "the file failed to read, its text did not";
        return {};
    }
    if (!(acquisition::parseExperiment(std::string(input)) == s))
        return "the file and its text read differently";
    // A name read from the file may hold what no section name can ("[a]b]"): the arrays then
    // refuse it as a variable the program does not have, and such settings are never written.
    // The writer is checked on settings of a size written in earnest: each value it writes looks
    // through the keys of its section, so that a file at the reader's limit would take minutes.
    std::size_t values = 0;
    for (const acquisition::ArraySetting& a : s.arrays) {
        if (a.variable.find_first_of("]\r\n") != std::string::npos)
            return {};
        values += a.values.size();
    }
    if (values > 4096)
        return {};
    const std::string written = acquisition::experimentFileText(s);
    const acquisition::ExperimentSettings again = acquisition::parseExperiment(written);
    if (acquisition::experimentFileText(again) != written)
        return "the written file does not write back to itself";
    if (again.arrays.size() != s.arrays.size() || again.arrayEnabled != s.arrayEnabled)
        return "the written file reads other arrays";
    for (std::size_t i = 0; i < s.arrays.size(); ++i)
        if (again.arrays[i].variable != s.arrays[i].variable ||
            again.arrays[i].kind != s.arrays[i].kind ||
            again.arrays[i].values.size() != s.arrays[i].values.size())
            return "arrayed variable " + std::to_string(i) + " reads back otherwise";
    return {};
}

// ------------------------------------------------------------------------------ settings nmr.ini

// Any text reads as settings; written into a fresh file and into the file it came from, those
// settings read back the same.
inline std::string checkSettings(std::string_view input) {
    const test::TempDir dir;
    const auto path = dir.write("nmr.ini", std::string(input));
    app::Settings s;
    bool failed = readFails([&] { s = app::readSettings(path); });
    if (failed)
        return "a regular settings file failed to read";
    for (const auto& target : {dir.path() / "fresh" / "nmr.ini", path}) {
        try {
            app::writeSettings(target, s);
        } catch (const std::invalid_argument&) {
            // A folder with a line break, refused as documented before anything is written.
            if (s.ppgFilePath.find_first_of("\r\n") == std::string::npos &&
                s.DataFilePath.find_first_of("\r\n") == std::string::npos)
                return "writing settings without a line break was refused";
            return {};
        }
        if (!(app::readSettings(target) == s))
            return "written settings read back otherwise (" + target.string() + ")";
    }
    return {};
}

} // namespace znmr::fuzz
