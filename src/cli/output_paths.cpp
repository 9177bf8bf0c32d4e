/*
 * Tells whether an output path can be used, giving the reason as one message or nullopt when it
 * finds no problem. The public functions test the name first, then what already stands at the
 * target, and last the folder that would hold it, so the first problem met is the one reported.
 * Nothing is created or reserved, so the answer describes only the moment of the call.
 */
#include "cli/output_paths.h"

#include <filesystem>
#include <unistd.h>

#include "common/ascii.h"
#include "common/text_file.h"

namespace znmr::cli {

namespace fs = std::filesystem;

namespace {

std::string quotedPath(const std::string& path) {
    return "\"" + printableText(path) + "\"";
}

std::string cannotSave(const std::string& target, const std::string& why) {
    return "cannot save to " + quotedPath(target) + ": " + why;
}

// The folder a new entry at `target` would go into: there, a folder, writable.
std::optional<std::string> folderProblem(const std::string& target) {
    const fs::path parent = fs::path(target).parent_path();
    // A bare name such as run1.sm2p has an empty parent path; it would go into the current folder.
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return cannotSave(target, "the folder " + quotedPath(folder.string()) + " does not exist");
    if (!fs::is_directory(folder, ec))
        return cannotSave(target, quotedPath(folder.string()) + " is not a folder");
    // Creating an entry takes both write and search permission on the folder, hence the two flags.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return cannotSave(target, "the folder " + quotedPath(folder.string()) + " is not writable");
    return std::nullopt;
}

// Judges the text alone: "data/" has an empty last part, and "." and ".." are folders wherever
// they are used.
bool namesAFolder(const std::string& target) {
    const fs::path name = fs::path(target).filename();
    return name.empty() || name == "." || name == "..";
}

std::optional<std::string> notRegular(const std::string& target) {
    if (const std::string kind = nonRegularKind(target); !kind.empty())
        return cannotSave(target, "it is not a regular file (" + kind + ")");
    return std::nullopt;
}

} // namespace

std::optional<std::string> fileOutputProblem(const std::string& target) {
    if (target.empty())
        return cannotSave(target, "no file name");
    if (namesAFolder(target))
        return cannotSave(target, "it names a folder, not a file");
    if (auto problem = notRegular(target))
        return problem;
    return folderProblem(target);
}

std::optional<std::string> dataSetOutputProblem(const std::string& base) {
    if (base.empty())
        return cannotSave(base, "no file name");
    if (namesAFolder(base))
        return cannotSave(base, "it names a folder, not a file");
    if (auto problem = notRegular(base))
        return problem;
    // A data set is a pair of files, so both names are tested: for out/run1.txt they are
    // out/run1.sm2p and out/run1.sm2d.
    for (const char* extension : {".sm2p", ".sm2d"})
        if (auto problem = notRegular(fs::path(base).replace_extension(extension).string()))
            return problem;
    return folderProblem(base);
}

std::optional<std::string> folderOutputProblem(const std::string& folder) {
    if (folder.empty())
        return cannotSave(folder, "no folder name");
    std::error_code ec;
    // A folder that already exists passes this test. nonRegularKind is empty for a regular file,
    // so that case needs its own words.
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
        return cannotSave(folder, "it is not a folder (" +
                                      (nonRegularKind(folder).empty() ? std::string("a file")
                                                                      : nonRegularKind(folder)) +
                                      ")");
    return folderProblem(folder);
}

} // namespace znmr::cli
