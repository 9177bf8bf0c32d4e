/*
 * Writes drawings as PNG files through a library loaded at run time, and parses image sizes.
 * writePng asks writer() for the library's entry point; the first request makes loadWriter go
 * through writerPlaces, and later ones get the same stored result, a failure included.
 */
#include "cli/image_output.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "cli/png_writer.h"
#include "common/number_format.h"

namespace znmr::cli {

namespace {

// Beside the program first (a build or an installation moved as a whole), then where the build
// put it (the tests, which are programs of their own in other folders).
std::vector<std::string> writerPlaces() {
    std::vector<std::string> places;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link to the running program cannot be read, only the build's path is left to try.
    if (!ec)
        places.push_back((self.parent_path() / ZNMR_PNG_WRITER_NAME).string());
    places.push_back(ZNMR_PNG_WRITER_BUILT);
    return places;
}

// Once loadWriter returns, exactly one member is set: the entry point, or the reason there is
// none.
struct LoadedWriter {
    WritePngEntry write = nullptr;
    std::string failure;
};

// Loaded once and kept: Qt's GUI cannot be unloaded and loaded again in one process.
LoadedWriter loadWriter() {
    LoadedWriter w;
    // The first file that exists decides: if it does not load or lacks the entry point, the second
    // place is not tried.
    for (const std::string& place : writerPlaces()) {
        if (!std::filesystem::exists(place))
            continue;
        // RTLD_NOW resolves the library's functions here, so a missing one is reported as a load
        // failure instead of ending the program in the middle of a drawing.
        void* library = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            w.failure = "cannot load " + place + (why != nullptr ? std::string(": ") + why : "");
            return w;
        }
        w.write = reinterpret_cast<WritePngEntry>(dlsym(library, writePngEntryName));
        if (w.write == nullptr)
            w.failure = place + " has no " + writePngEntryName;
        return w;
    }
    w.failure = std::string("no ") + ZNMR_PNG_WRITER_NAME + " beside the program or at " +
                ZNMR_PNG_WRITER_BUILT;
    return w;
}

const LoadedWriter& writer() {
    static std::once_flag once;
    static LoadedWriter loaded;
    std::call_once(once, [] { loaded = loadWriter(); });
    return loaded;
}

} // namespace

std::optional<ImageSize> parseImageSize(const std::string& text) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    const auto w = parseInteger(text.substr(0, x));
    const auto h = parseInteger(text.substr(x + 1));
    // The limit also guarantees that both sides fit the casts to int: 16384x1 passes, 16385x1 and
    // 0x500 do not.
    if (!w || !h || *w < 1 || *h < 1 || *w > maxImageSide || *h > maxImageSide)
        return std::nullopt;
    return ImageSize{static_cast<int>(*w), static_cast<int>(*h)};
}

std::optional<std::string> writePng(ImageSize size, const Drawing& draw, const std::string& file) {
    const LoadedWriter& w = writer();
    if (w.write == nullptr)
        return "znmr: The image writer could not be loaded (" + w.failure + ")";
    if (!w.write(size.width, size.height, draw, file.c_str()))
        return "znmr: Cannot write \"" + file + "\"";
    return std::nullopt;
}

} // namespace znmr::cli
