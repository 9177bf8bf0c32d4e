#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace znmr {

// Text files are read whole. None that this system reads comes near this size; a larger one is
// refused before it is read, so that a link to a device cannot grow memory without end.
inline constexpr std::uint64_t maxTextFileBytes = std::uint64_t{64} << 20; // 64 MiB

// What a path names when that is not a regular file ("a FIFO", "a folder", "a device",
// "a socket"), links followed; empty for a regular file and for a path where nothing is.
std::string nonRegularKind(const std::filesystem::path& path);
// "\"{path}\": not a regular file ({kind})", the refusal of every reader.
std::string notRegularFileMessage(const std::filesystem::path& path, const std::string& kind);

// A file open for reading that is known to be a regular file. It is opened without blocking and
// examined before anything is read: a FIFO without a writer would hang the reader, a device
// would never end. Throws FileError naming the file and what it is.
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path);
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    int descriptor() const { return fd_; }
    std::uint64_t size() const { return size_; }
    // Hands the descriptor over to the caller, who closes it.
    int release();

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Splits text into lines at CR LF, LF or a lone CR. A final line end does not start another line.
std::vector<std::string> splitLines(const std::string& text);
// Reads a text file as lines (either line end). Throws FileError when it cannot be read, is not
// a regular file or is larger than maxTextFileBytes.
std::vector<std::string> readLines(const std::filesystem::path& path);
// Reads a whole text file as bytes. Throws FileError as readLines does.
std::string readFileBytes(const std::filesystem::path& path);
// Writes lines, each ended by CR LF. Throws FileError on failure.
void writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines);
// Writes bytes as they are. Throws FileError on failure.
void writeFileBytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace znmr
