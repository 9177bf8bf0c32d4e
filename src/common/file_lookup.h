#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace znmr {

// Pulse programs name files in upper case (USES, IMPORT) and may have been written on a system
// whose file names ignore case. On a case-sensitive file system each component of the path is
// looked for by its exact name first, else as the one entry of its folder whose name matches it
// without regard to case.
struct FileLookup {
    enum class Status { Found, NotFound, Ambiguous };
    Status status = Status::NotFound;
    std::filesystem::path path;            // the file found (Found); the path asked for otherwise
    std::vector<std::string> candidates;   // Ambiguous: the names of the entries that match
    std::filesystem::path ambiguousFolder; // Ambiguous: the folder that holds them

    bool found() const { return status == Status::Found; }
    // For Ambiguous: "Several files match "{name}" without regard to case in "{folder}": a, b."
    std::string message() const;
};

// Looks for a regular file (or, with wantDirectory, a folder).
FileLookup findFileIgnoringCase(const std::filesystem::path& path, bool wantDirectory = false);

// When no regular file answers to `path` but something else does (a folder, a FIFO, a device),
// looked for as findFileIgnoringCase does: the refusal naming it (notRegularFileMessage). Empty
// otherwise.
std::string nonRegularMatchIgnoringCase(const std::filesystem::path& path);

// Splits a name written in a pulse program into folder and file parts; both '/' and '\' count
// as folder separators. The folder part keeps its final separator; it is empty when the name
// has none.
std::pair<std::string, std::string> splitDirectory(const std::string& name);

} // namespace znmr
