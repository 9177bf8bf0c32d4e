#include "common/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "common/ascii.h"
#include "common/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace znmr {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A path is input too: its control bytes are shown, not sent to the terminal.
std::string quoted(const std::filesystem::path& path) {
    return "\"" + printableText(path.string()) + "\"";
}

// The system's reason, so that "Permission denied" and "No such file" can be told apart.
std::string reason(int error) {
    return error != 0 ? std::string(": ") + std::strerror(error) : "";
}

// C stdio rather than iostreams: it reports the reason in errno and reads bytes without any
// locale conversion.
// Opens `path`; a failure names `shownPath`, the file the caller is after (a temporary is
// opened in place of the file it will become).
FilePtr openFile(const std::filesystem::path& path, const char* mode, const char* purpose,
                 const std::filesystem::path& shownPath) {
    errno = 0;
    FilePtr file(std::fopen(path.c_str(), mode));
    if (!file)
        throw FileError("Cannot open file " + quoted(shownPath) + " for " + purpose +
                        reason(errno));
    return file;
}

} // namespace

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text, start, i - start);
            ++i;
            if (c == '\r' && i < text.size() && text[i] == '\n')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        lines.emplace_back(text, start);
    return lines;
}

std::vector<std::string> readLines(const std::filesystem::path& path) {
    return splitLines(readFileBytes(path));
}

namespace {

std::string kindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return S_ISREG(mode) ? "" : "not a file";
}

} // namespace

std::string nonRegularKind(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return "";
    return kindOf(status.st_mode);
}

std::string notRegularFileMessage(const std::filesystem::path& path, const std::string& kind) {
    return quoted(path) + ": not a regular file (" + kind + ")";
}

InputFile::InputFile(const std::filesystem::path& path) {
    errno = 0;
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        // A socket cannot be opened at all; say what it is rather than "No such device".
        if (const std::string kind = nonRegularKind(path); !kind.empty())
            throw FileError(notRegularFileMessage(path, kind));
        throw FileError("Cannot open file " + quoted(path) + " for reading" + reason(error));
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        const int error = errno;
        ::close(fd_);
        throw FileError("Cannot read file " + quoted(path) + reason(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd_);
        throw FileError(notRegularFileMessage(path, kindOf(status.st_mode)));
    }
    // Reads of a regular file never block; the flag is cleared so that the descriptor behaves as
    // any other once handed on.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    size_ = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

InputFile::InputFile(InputFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
    other.fd_ = -1;
}

InputFile::~InputFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

int InputFile::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

std::string readFileBytes(const std::filesystem::path& path) {
    const InputFile file(path);
    const auto tooLarge = [&](std::uint64_t size) {
        return FileError(quoted(path) + ": too large for a text file (" + std::to_string(size) +
                         " bytes; the limit is " + std::to_string(maxTextFileBytes) + ")");
    };
    if (file.size() > maxTextFileBytes)
        throw tooLarge(file.size());
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file.size()));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.descriptor(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError("Cannot read file " + quoted(path) + reason(errno));
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The file may grow while it is read.
        if (bytes.size() > maxTextFileBytes)
            throw tooLarge(bytes.size());
    }
    return bytes;
}

void writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        // A line break inside a line would come back as two lines; refuse before the file is
        // touched so that its old content is kept.
        if (line.find_first_of("\r\n") != std::string::npos)
            throw std::invalid_argument("Cannot write " + quoted(path) +
                                        ": a line contains a line break");
        bytes += line;
        bytes += "\r\n";
    }
    writeFileBytes(path, bytes);
}

void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    // Written under a temporary name beside the file and renamed over it only when complete, so
    // that a failed write never leaves half a file where a good one was.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    struct Remove {
        const std::filesystem::path& p;
        bool keep = false;
        ~Remove() {
            std::error_code ec;
            if (!keep)
                std::filesystem::remove(p, ec);
        }
    } cleanup{temporary};

    FilePtr file = openFile(temporary, "wb", "writing", path);
    errno = 0;
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    if (written != bytes.size() || std::fflush(file.get()) != 0)
        throw FileError("Cannot write file " + quoted(path) + reason(errno));
    // fclose can still fail (e.g. on a network drive); the data would then be lost silently.
    errno = 0;
    if (std::fclose(file.release()) != 0)
        throw FileError("Cannot write file " + quoted(path) + reason(errno));
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec)
        throw FileError("Cannot write file " + quoted(path) + ": " + ec.message());
    cleanup.keep = true;
}

} // namespace znmr
