#pragma once

#include <string>

namespace znmr {

// The folder of a file a pulse program names (USES, IMPORT): the name's own folder part, taken
// from the program's folder when it is relative (not from wherever the program runs), or the
// program's folder when the name has none. Both keep their final separator.
std::string folderOfNamedFile(const std::string& programFolder, const std::string& nameFolder);

// A name written on Windows, with '\' as separators, as a path for this file system.
std::string toPortablePath(std::string s);

} // namespace znmr
