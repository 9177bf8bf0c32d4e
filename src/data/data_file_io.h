#pragma once

// What the readers and writers of a saved data set's files share (data_files.cpp): the layout
// of a stored point, the messages of a failed read or write, and the file that replaces its
// target only once it is written whole.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace znmr::data_file_io {

namespace fs = std::filesystem;

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559,
              "the data files hold IEEE-754 single-precision floats");

// One stored point: the real part, then the imaginary part.
constexpr std::size_t kPointBytes = 8;
// Reads and writes go through blocks of this size: large enough that the system calls cost
// nothing beside the conversion, small enough to stay in the processor's cache while the block
// is converted.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

std::string quoted(const fs::path& path);
std::string reason(int error);
[[noreturn]] void failRead(const fs::path& path, const std::string& why);
[[noreturn]] void failWrite(const fs::path& path, const std::string& why);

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

// A suffix for a temporary file beside its target that no other save uses.
std::string temporarySuffix();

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

// Renames finished files over their targets as one. Each old target is kept under a second name
// (a hard link, no copy) until every rename has succeeded and is put back when one fails, so that
// a data set is never left with new data beside old parameters.
void commitTogether(const std::vector<std::unique_ptr<AtomicFile>>& files);

} // namespace znmr::data_file_io
