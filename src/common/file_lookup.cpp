#include "common/file_lookup.h"
#include "common/ascii.h"
#include "common/text_file.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace znmr {

namespace fs = std::filesystem;

namespace {

bool isKind(const fs::path& p, bool wantDirectory) {
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    return wantDirectory ? fs::is_directory(status) : fs::is_regular_file(status);
}

// The components of a path that name something: root name, root folder and names, without the
// empty element a trailing separator leaves.
std::vector<fs::path> components(const fs::path& p) {
    std::vector<fs::path> parts;
    for (const auto& part : p)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// The entries of `folder` whose names match `name` without regard to case and are of the kind
// wanted; sorted, so that the result does not depend on the order of the folder listing.
std::vector<std::string> matchingEntries(const fs::path& folder, const std::string& name,
                                         bool wantDirectory) {
    std::vector<std::string> names;
    std::error_code ec;
    // An empty folder part stands for the current directory, which is where a relative path is
    // looked for.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (equalIgnoringCase(entry, name) && isKind(it->path(), wantDirectory))
            names.push_back(entry);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::string FileLookup::message() const {
    switch (status) {
    case Status::Found:
        return "";
    case Status::NotFound:
        return "File \"" + path.string() + "\" not found.";
    case Status::Ambiguous:
        break;
    }
    // The ambiguous name is the component of the path asked for that follows the folder: the
    // folder was built from the same components, one for one.
    const std::vector<fs::path> asked = components(path);
    const std::size_t depth = components(ambiguousFolder).size();
    const std::string name =
        depth < asked.size() ? asked[depth].string() : path.filename().string();
    const std::string folder = ambiguousFolder.empty() ? "." : ambiguousFolder.string();
    std::string text =
        "Several files match \"" + name + "\" without regard to case in \"" + folder + "\": ";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += candidates[i];
    }
    return text + ".";
}

FileLookup findFileIgnoringCase(const fs::path& path, bool wantDirectory) {
    FileLookup result;
    result.path = path;
    if (path.empty())
        return result;
    if (isKind(path, wantDirectory)) {
        result.status = FileLookup::Status::Found;
        return result;
    }

    const std::vector<fs::path> parts = components(path);
    fs::path resolved;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // Folders on the way must be folders; only the last part is of the kind asked for.
        const bool needDirectory = last ? wantDirectory : true;
        const fs::path& part = parts[i];
        // Root name, root folder, "." and ".." are taken as written: they have no case.
        if (part.has_root_path() || part == "." || part == ".." ||
            isKind(resolved / part, needDirectory)) {
            resolved /= part;
            continue;
        }
        std::vector<std::string> matches = matchingEntries(resolved, part.string(), needDirectory);
        if (matches.empty())
            return result;
        if (matches.size() > 1) {
            result.status = FileLookup::Status::Ambiguous;
            result.candidates = std::move(matches);
            result.ambiguousFolder = resolved;
            return result;
        }
        resolved /= matches.front();
    }
    // The loop only ends with every part resolved to an entry of the kind wanted, but a
    // component taken as written ("..", a root) may not be one.
    if (!isKind(resolved, wantDirectory))
        return result;
    result.status = FileLookup::Status::Found;
    result.path = std::move(resolved);
    return result;
}

std::string nonRegularMatchIgnoringCase(const fs::path& path) {
    const FileLookup folder =
        findFileIgnoringCase(path.parent_path().empty() ? fs::path(".") : path.parent_path(), true);
    if (!folder.found())
        return "";
    const std::string name = path.filename().string();
    std::error_code ec;
    fs::directory_iterator it(folder.path, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (!equalIgnoringCase(it->path().filename().string(), name))
            continue;
        if (const std::string kind = nonRegularKind(it->path()); !kind.empty())
            return notRegularFileMessage(it->path(), kind);
    }
    return "";
}

std::pair<std::string, std::string> splitDirectory(const std::string& name) {
    const std::size_t separator = name.find_last_of("/\\");
    if (separator == std::string::npos)
        return {"", name};
    return {name.substr(0, separator + 1), name.substr(separator + 1)};
}

} // namespace znmr
