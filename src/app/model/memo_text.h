#pragma once

// The text rows of the tool pages' memos: how a row splits into values, and loading a memo from
// a file. The memos hold UTF-8.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/text_file.h"

namespace znmr::app {

// The values of a row: the row without control characters and blanks at its ends, split at
// blanks, backspaces and ideographic spaces (U+3000); a run of separators counts as one. A tab
// inside a row is part of a value, as it always was.
inline std::vector<std::string> splitMemoValues(std::string_view row) {
    constexpr std::string_view ideographicSpace = "\xE3\x80\x80";
    std::size_t first = 0;
    std::size_t last = row.size();
    while (first < last && static_cast<unsigned char>(row[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(row[last - 1]) <= ' ')
        --last;
    row = row.substr(first, last - first);

    std::vector<std::string> values;
    std::string current;
    const auto flush = [&] {
        if (!current.empty())
            values.push_back(std::move(current));
        current.clear();
    };
    for (std::size_t i = 0; i < row.size();) {
        if (row[i] == ' ' || row[i] == '\b') {
            flush();
            ++i;
        } else if (row.substr(i, ideographicSpace.size()) == ideographicSpace) {
            flush();
            i += ideographicSpace.size();
        } else {
            current += row[i++];
        }
    }
    flush();
    return values;
}

// The lines of a text file for a memo. Throws FileError "File does not exist." for a name that
// is not there, and FileError for a file that cannot be read.
inline std::vector<std::string> loadMemoLines(const std::filesystem::path& path) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored))
        throw FileError("File does not exist.");
    return readLines(path);
}

} // namespace znmr::app
