#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace znmr {

// Splits text into lines at CR LF, LF or a lone CR. A final line end does not start another line.
std::vector<std::string> splitLines(const std::string& text);
// Reads a text file as lines (either line end). Throws FileError when it cannot be read.
std::vector<std::string> readLines(const std::filesystem::path& path);
// Reads a whole file as bytes. Throws FileError when it cannot be read.
std::string readFileBytes(const std::filesystem::path& path);
// Writes lines, each ended by CR LF. Throws FileError on failure.
void writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines);
// Writes bytes as they are. Throws FileError on failure.
void writeFileBytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace znmr
