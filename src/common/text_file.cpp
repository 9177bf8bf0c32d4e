#include "common/text_file.h"

#include <unistd.h>

#include <atomic>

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

std::string quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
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

FilePtr openFile(const std::filesystem::path& path, const char* mode, const char* purpose) {
    return openFile(path, mode, purpose, path);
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

std::string readFileBytes(const std::filesystem::path& path) {
    const FilePtr file = openFile(path, "rb", "reading");
    std::string bytes;
    char buffer[65536];
    for (;;) {
        errno = 0;
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, n);
        if (n < sizeof buffer)
            break;
    }
    // A folder opens fine on POSIX; the failure only shows when it is read.
    if (std::ferror(file.get()))
        throw FileError("Cannot read file " + quoted(path) + reason(errno));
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
