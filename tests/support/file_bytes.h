#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace znmr::test {

// Every byte of a file, whatever its size; "" when it cannot be read. (The program's own
// readFileBytes refuses files past its text-file limit, which a data file may pass.)
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace znmr::test
