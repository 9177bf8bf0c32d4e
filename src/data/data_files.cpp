// The files of a saved data set: the binary data file (.sm2d), the raw channel files (.bre,
// .bim), the text exports (.dat, .real, .imag, .abs) and the reading of the parameter file
// (.sm2p).

#include "common/ascii.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_file.h"
#include "data/arrayed_delays.h"
#include "data/fid.h"
#include "data/indirect_dimension.h"
#include "data/memory_limit.h"
#include "data/parameter_lines.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace znmr {

namespace {

namespace fs = std::filesystem;

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559,
              "the data files hold IEEE-754 single-precision floats");

// One stored point: the real part, then the imaginary part.
constexpr std::size_t kPointBytes = 8;
// Reads and writes go through blocks of this size: large enough that the system calls cost
// nothing beside the conversion, small enough to stay in the processor's cache while the block
// is converted.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

std::string quoted(const fs::path& path) {
    return "\"" + printableText(path.string()) + "\"";
}

std::string reason(int error) {
    return std::strerror(error);
}

[[noreturn]] void failRead(const fs::path& path, const std::string& why) {
    throw FileError("Cannot read " + quoted(path) + ": " + why);
}

[[noreturn]] void failWrite(const fs::path& path, const std::string& why) {
    throw FileError("Cannot write " + quoted(path) + ": " + why);
}

// The files are little-endian whatever machine wrote them.
[[maybe_unused]] constexpr std::uint32_t byteSwap(std::uint32_t u) {
    return (u >> 24) | ((u >> 8) & 0x0000FF00u) | ((u << 8) & 0x00FF0000u) | (u << 24);
}

inline float loadFloat(const unsigned char* p) {
    std::uint32_t u;
    std::memcpy(&u, p, sizeof u);
    if constexpr (std::endian::native == std::endian::big)
        u = byteSwap(u);
    return std::bit_cast<float>(u);
}

inline void storeFloat(unsigned char* p, double x) {
    auto u = std::bit_cast<std::uint32_t>(static_cast<float>(x));
    if constexpr (std::endian::native == std::endian::big)
        u = byteSwap(u);
    std::memcpy(p, &u, sizeof u);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closes now and reports the result: on some file systems (NFS) a write error only shows at
    // the close.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

std::string temporarySuffix() {
    // The process id keeps two programs apart, the counter two saves of one program; the random
    // part only makes a name left by a crash unlikely to be met again.
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return ".tmp-" + std::to_string(::getpid()) + "-" + hex(seed, 8) + "-" +
           std::to_string(counter++);
}

// A file written under a temporary name in its own folder and renamed over the final name only
// when every byte of it is written, so that a failed or interrupted save never leaves a part of
// a file where a good one was. Everything goes through a buffer of kBlockBytes.
//
// There is no fsync before the rename: the rename alone covers a failing disk, a full disk and a
// program that ends during the save, which are what the operator meets; ext4 and btrfs also write
// a file's data before a rename that replaces another one takes effect. Syncing would make every
// save of a large set wait for the disk.
class AtomicFile {
public:
    explicit AtomicFile(fs::path target)
        : target_(std::move(target)), file_(openTemporary(target_, temporary_)) {
        buffer_.resize(kBlockBytes);
    }
    ~AtomicFile() {
        if (!committed_)
            ::unlink(temporary_.c_str());
    }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends count items of itemBytes each (itemBytes <= kBlockBytes); fill(first, n, out)
    // stores items first .. first + n - 1 at out.
    template <class Fill> void putItems(std::size_t count, std::size_t itemBytes, Fill fill) {
        std::size_t done = 0;
        while (done < count) {
            if (kBlockBytes - used_ < itemBytes)
                flush();
            const std::size_t n = std::min(count - done, (kBlockBytes - used_) / itemBytes);
            fill(done, n, buffer_.data() + used_);
            used_ += n * itemBytes;
            done += n;
        }
    }

    void putText(std::string_view text) {
        while (!text.empty()) {
            if (used_ == kBlockBytes)
                flush();
            const std::size_t n = std::min(text.size(), kBlockBytes - used_);
            std::memcpy(buffer_.data() + used_, text.data(), n);
            used_ += n;
            text.remove_prefix(n);
        }
    }

    // Writes out what is buffered and closes the temporary; the target is not touched yet.
    void finish() {
        flush();
        if (file_.close() != 0)
            failWrite(target_, reason(errno));
        buffer_ = {};
    }

    const fs::path& target() const { return target_; }
    const fs::path& temporary() const { return temporary_; }
    // The temporary has been renamed over the target.
    void committed() { committed_ = true; }

private:
    static int openTemporary(const fs::path& target, fs::path& temporary) {
        for (int attempt = 0;; ++attempt) {
            temporary = target;
            temporary += temporarySuffix();
            // 0666 so that the umask decides the permissions, as for any other new file.
            const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
                return fd;
            if (errno != EEXIST || attempt == 100)
                failWrite(target, reason(errno));
        }
    }

    void flush() {
        const unsigned char* p = buffer_.data();
        std::size_t left = used_;
        while (left > 0) {
            const ssize_t n = ::write(file_.get(), p, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failWrite(target_, reason(errno));
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        used_ = 0;
    }

    fs::path target_;
    fs::path temporary_;
    Descriptor file_;
    std::vector<unsigned char> buffer_;
    std::size_t used_ = 0;
    bool committed_ = false;
};

// Reads records of a data file into records of the set that are there already, empty, with their
// memory reserved. A large file is read on several threads: most of the time of such a read goes
// into the first touch of the memory that receives the 64-bit values, three times the size of the
// file, which the system gives out page by page, and into the conversion; both spread well over
// processors.
//
// The records are handed out in batches of about kBlockBytes, in file order, so that when one
// fails every record before it has been read whole. Only the calling thread drives the progress
// indicator: position p is shown once records 0 .. p-1 are all read.
class RecordReader {
public:
    RecordReader(int fd, const fs::path& path, std::uint32_t al, float dw, TFID* records,
                 std::uint32_t count)
        : fd_(fd), path_(path), al_(al), dw_(dw), records_(records), count_(count),
          recordBytes_(std::uint64_t{al} * kPointBytes),
          batch_(static_cast<std::uint32_t>(
              std::clamp<std::uint64_t>(kBlockBytes / recordBytes_, 1, count == 0 ? 1 : count))),
          batches_((std::uint64_t{count} + batch_ - 1) / batch_),
          done_(std::make_unique<std::atomic<bool>[]>(count)) {}

    // Reads every record, or throws the failure of the first record that failed once every
    // thread has stopped; complete() then tells how many leading records are whole.
    void run(ProgressIndicator& progress) {
        std::vector<std::jthread> helpers;
        helpers.reserve(threadCount());
        try {
            for (unsigned t = 1; t < threadCount(); ++t)
                helpers.emplace_back([this] { work(nullptr); });
        } catch (const std::system_error&) {
            // No more threads to be had: the ones there are do the work, only more slowly.
        }
        try {
            work(&progress);
        } catch (...) {
            stop_ = true; // the progress indicator failed; the helpers are joined on the way out
            throw;
        }
        helpers.clear();
        if (failure_)
            std::rethrow_exception(failure_);
        report(progress);
    }

    std::uint32_t complete() const {
        std::uint32_t n = 0;
        while (n < count_ && done_[n].load(std::memory_order_acquire))
            ++n;
        return n;
    }

private:
    // Below this size the threads would cost more than they save.
    static constexpr std::uint64_t kParallelBytes = std::uint64_t{16} << 20;
    // The memory bandwidth is shared: beyond this many threads a read hardly gets faster.
    static constexpr unsigned kMaxThreads = 16;

    unsigned threadCount() const {
        if (recordBytes_ * count_ < kParallelBytes)
            return 1;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        return static_cast<unsigned>(std::min<std::uint64_t>({cores, kMaxThreads, batches_}));
    }

    void work(ProgressIndicator* progress) {
        std::vector<unsigned char> buffer;
        while (!stop_) {
            const std::uint64_t b = nextBatch_.fetch_add(1);
            if (b >= batches_)
                return;
            const auto first = static_cast<std::uint32_t>(b * batch_);
            const std::uint32_t n = std::min(batch_, count_ - first);
            try {
                readBatch(first, n, buffer, progress);
            } catch (...) {
                fail(first, std::current_exception());
                return;
            }
        }
    }

    void readBatch(std::uint32_t first, std::uint32_t n, std::vector<unsigned char>& buffer,
                   ProgressIndicator* progress) {
        std::uint64_t offset = first * recordBytes_;
        std::uint64_t left = n * recordBytes_;
        buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlockBytes)));
        std::uint32_t r = first; // where the next point goes
        std::size_t i = 0;
        while (left > 0) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlockBytes));
            readAt(buffer.data(), size, offset);
            offset += size;
            left -= size;
            const unsigned char* p = buffer.data();
            for (std::size_t points = size / kPointBytes; points > 0;) {
                TFID& record = records_[r];
                if (i == 0) {
                    if (progress != nullptr)
                        report(*progress);
                    record.setAL(al_);
                    record.setDW(dw_);
                }
                const std::size_t take = std::min<std::size_t>(points, al_ - i);
                convert(p, take, record, i);
                p += take * kPointBytes;
                points -= take;
                i += take;
                if (i == al_) {
                    done_[r].store(true, std::memory_order_release);
                    ++r;
                    i = 0;
                }
            }
        }
    }

    static void convert(const unsigned char* p, std::size_t n, TFID& record, std::size_t at) {
        double* re = record.real.sig.data() + at;
        double* im = record.imag.sig.data() + at;
        double* ab = record.abs.sig.data() + at;
        for (std::size_t k = 0; k < n; ++k, p += kPointBytes) {
            const double x = loadFloat(p);
            const double y = loadFloat(p + 4);
            re[k] = x;
            im[k] = y;
            ab[k] = std::sqrt(x * x + y * y);
        }
    }

    void readAt(unsigned char* to, std::size_t size, std::uint64_t offset) const {
        std::size_t have = 0;
        while (have < size) {
            const ssize_t n =
                ::pread(fd_, to + have, size - have, static_cast<off_t>(offset + have));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failRead(path_, reason(errno));
            }
            if (n == 0) // the file was cut short while it was read
                failRead(path_, "the file ended before its last record.");
            have += static_cast<std::size_t>(n);
        }
    }

    // Shows the position of every record whose predecessors are all read.
    void report(ProgressIndicator& progress) {
        while (reported_ < count_ &&
               (reported_ == 0 || done_[reported_ - 1].load(std::memory_order_acquire)))
            progress.position(reported_++);
    }

    void fail(std::uint32_t record, std::exception_ptr error) {
        stop_ = true;
        const std::lock_guard lock(failureMutex_);
        if (!failure_ || record < failedRecord_) {
            failure_ = std::move(error);
            failedRecord_ = record;
        }
    }

    const int fd_;
    const fs::path& path_;
    const std::uint32_t al_;
    const float dw_;
    TFID* const records_;
    const std::uint32_t count_;
    const std::uint64_t recordBytes_;
    const std::uint32_t batch_;
    const std::uint64_t batches_;
    std::unique_ptr<std::atomic<bool>[]> done_;
    std::atomic<std::uint64_t> nextBatch_{0};
    std::atomic<bool> stop_{false};
    std::mutex failureMutex_;
    std::exception_ptr failure_;
    std::uint32_t failedRecord_ = 0;
    std::uint32_t reported_ = 0; // the calling thread's only
};

class NoProgress final : public ProgressIndicator {
public:
    void show(std::uint32_t) override {}
    void position(std::uint32_t) override {}
    void hide() override {}
};

fs::path withExtension(const std::string& fn, const char* extension) {
    return fs::path(fn).replace_extension(extension);
}

// Renames finished files over their targets as one. Each old target is kept under a second name
// (a hard link, no copy) until every rename has succeeded and is put back when one fails, so that
// a data set is never left with new data beside old parameters.
void commitTogether(const std::vector<std::unique_ptr<AtomicFile>>& files) {
    enum class Old { none, kept, unknown };
    struct Backup {
        fs::path name;
        Old old = Old::none;
    };
    std::vector<Backup> backups(files.size());
    const auto dropBackups = [&] {
        for (const Backup& b : backups)
            if (b.old == Old::kept)
                ::unlink(b.name.c_str());
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        backups[i].name = files[i]->target();
        backups[i].name += temporarySuffix() + ".old";
        if (::link(files[i]->target().c_str(), backups[i].name.c_str()) == 0)
            backups[i].old = Old::kept;
        else
            // A file system without hard links: the rename still replaces the file whole, but a
            // later failure cannot give it back.
            backups[i].old = errno == ENOENT ? Old::none : Old::unknown;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::error_code ec;
        fs::rename(files[i]->temporary(), files[i]->target(), ec);
        if (!ec) {
            files[i]->committed();
            continue;
        }
        for (std::size_t k = 0; k < i; ++k) {
            if (backups[k].old == Old::kept) {
                if (::rename(backups[k].name.c_str(), files[k]->target().c_str()) == 0)
                    backups[k].old = Old::none;
            } else if (backups[k].old == Old::none) {
                ::unlink(files[k]->target().c_str());
            }
        }
        dropBackups();
        failWrite(files[i]->target(), ec.message());
    }
    dropBackups();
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
