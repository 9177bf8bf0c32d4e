/*
 * Works on path text alone, joining folders by plain concatenation and turning backslashes into
 * slashes.
 */
#include "compiler/program_paths.h"

#include <algorithm>

namespace znmr {

namespace {

// A colon in second place is enough, so C:data counts as absolute too.
bool isAbsoluteName(const std::string& s) {
    return !s.empty() && (s[0] == '/' || s[0] == '\\' || (s.size() > 1 && s[1] == ':'));
}

} // namespace

std::string folderOfNamedFile(const std::string& programFolder, const std::string& nameFolder) {
    if (nameFolder.empty())
        return programFolder;
    if (isAbsoluteName(nameFolder))
        return nameFolder;
    return programFolder + nameFolder;
}

std::string toPortablePath(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

} // namespace znmr
