/*
 * Moves the window's settings between an ini file and a Settings value, and works out paths and
 * window positions from them. Reading starts from the defaults and replaces a value only where the
 * file holds a usable one. Writing loads the file again first and changes keys in that copy, so
 * reader and writer must agree on section and key names. The placement functions are plain
 * calculations on rectangles that touch neither file nor screen.
 */
#include "app/model/settings.h"

#include "app/model/style_model.h"

#include "common/ascii.h"
#include "common/errors.h"
#include "common/ini_file.h"
#include "common/number_format.h"
#include "common/thread_count.h"
#include "plot/plot_style_ini.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <system_error>

namespace znmr::app {

namespace {

namespace fs = std::filesystem;

// Reader and writer share these names; changing one orphans the values in existing files.
constexpr const char* miscSection = "MISC";
constexpr const char* fileSection = "FILE";
constexpr const char* windowSection = "WINDOW";
constexpr const char* historySection = "HISTORY";
constexpr const char* processingSection = "Processing";
constexpr std::string_view historyKeyPrefix = "filename_";

// An integer key that must fit in T; a value outside T's range is as good as none.
template <typename T>
T readInt(const IniFile& ini, const char* section, const char* key, T fallback) {
    // Read in the widest type and checked before the cast, which would otherwise wrap silently:
    // for a 16-bit setting, 40000 is above 32767 and gives the fallback.
    const long long value = ini.readInteger(section, key, fallback);
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        return fallback;
    return static_cast<T>(value);
}

// The index of a history key ("filename_" and a decimal number without leading zeros, which is
// how it is written and how it is looked up), or nothing for any other key.
std::optional<long long> historyIndex(const std::string& key) {
    // A key no longer than the prefix has no digits after it, so the bare prefix is no history
    // key.
    if (key.size() <= historyKeyPrefix.size() ||
        !equalIgnoringCase(std::string_view(key).substr(0, historyKeyPrefix.size()),
                           historyKeyPrefix))
        return std::nullopt;
    const std::string digits = key.substr(historyKeyPrefix.size());
    // Nine digits at most keep the number far inside what stoll can return, so it cannot throw for
    // overflow.
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long long index = std::stoll(digits);
    // Turning the number back into text exposes leading zeros: "007" becomes 7, then "7", which
    // differs.
    if (std::to_string(index) != digits)
        return std::nullopt;
    return index;
}

// A file as the editor can open it again: there, and not a folder.
bool fileExists(const std::string& path) {
    // The error_code overloads keep an unreachable path from throwing; it then counts as not
    // there.
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec) && !fs::is_directory(path, ec);
}

// One pass over the section's entries: a look-up per index would read the whole section again
// for each, which a history of 100 000 entries made a minute's work at start.
// "1200,700": positive widths; anything else reads as none, so that a damaged value leaves the
// page as a first start has it.
std::vector<int> readWidths(const std::string& text) {
    std::vector<int> widths;
    std::size_t start = 0;
    // For "1200,700" the parts are 0 to 4 and 5 to 8, then start becomes 9 and passes the size of
    // 8. The test is <= so that a trailing comma still yields its empty last part instead of being
    // overlooked.
    while (start <= text.size() && !text.empty()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const auto w = parseInteger(trimBlanks(text.substr(start, end - start)));
        // One bad part discards the whole list, because widths only make sense together. The upper
        // bound also makes the cast to int below lossless.
        if (!w || *w < 1 || *w > 100000)
            return {};
        widths.push_back(static_cast<int>(*w));
        start = end + 1;
    }
    return widths;
}

// The inverse of readWidths: the separator goes before each width but the first.
std::string widthsText(const std::vector<int>& widths) {
    std::string text;
    for (const int w : widths)
        text += (text.empty() ? "" : ",") + std::to_string(w);
    return text;
}

// The map sorts entries by index whatever their order in the file, and gaps in the numbering do no
// harm. Entries at or above the stored count are ignored.
std::vector<std::string> readHistory(const IniFile& ini) {
    const long long count = ini.readInteger(historySection, "count", 0);
    std::map<long long, std::string> byIndex;
    if (const IniFile::Section* section = ini.section(historySection))
        // The first of duplicate keys wins, as it does for every other value.
        for (const IniFile::Entry& entry : section->entries)
            if (const auto index = historyIndex(entry.key); index && *index < count)
                byIndex.emplace(*index, entry.value);
    std::vector<std::string> files;
    for (const auto& [index, path] : byIndex) {
        // Counts only files that were found, so vanished ones do not use up places: with 5 of 25
        // gone, 20 still come back.
        if (files.size() == maxHistoryEntries)
            break;
        if (fileExists(path))
            files.push_back(path);
    }
    return files;
}

void writeHistory(IniFile& ini, const std::vector<std::string>& files) {
    // Keys of a longer earlier history would otherwise stay behind the new count.
    ini.deleteKeys(historySection,
                   [](const std::string& key) { return historyIndex(key).has_value(); });
    // Filtered before the count is written, so that count and keys agree and the numbering runs
    // from 0 without gaps.
    std::vector<std::string> writable;
    for (const auto& file : files)
        if (file.find_first_of("\r\n") == std::string::npos)
            writable.push_back(file);
    ini.writeInteger(historySection, "count", static_cast<long long>(writable.size()));
    for (std::size_t i = 0; i < writable.size(); ++i)
        ini.writeString(historySection, std::string(historyKeyPrefix) + std::to_string(i),
                        writable[i]);
}

// HOME wins over the password database, and an empty HOME counts as unset. The text is returned as
// found, so a slash at its end stays.
std::string homeWithoutSlash() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

// Shared area in pixels, 0 when the rectangles are apart or merely touch. A window at left 1800,
// 400 wide, on a screen 1920 wide from 0 shares min(2200, 1920) - 1800 = 120 columns.
long long overlapArea(const Rect& a, const Rect& b) {
    const long long width = std::min<long long>(a.left + a.width, b.left + b.width) -
                            std::max<long long>(a.left, b.left);
    const long long height =
        std::min<long long>(a.top + a.height, b.top + b.height) - std::max<long long>(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// Moves a window that fits the screen as little as needed to lie fully on it.
Rect moveOnto(Rect window, const Rect& screen) {
    // The window must be no larger than the screen, or clamp would get a lower bound above its
    // upper one. A window 1000 wide at left 1500 on a screen 1920 wide moves to 920.
    window.left = std::clamp(window.left, screen.left, screen.left + screen.width - window.width);
    window.top = std::clamp(window.top, screen.top, screen.top + screen.height - window.height);
    return window;
}

} // namespace

std::string homeFolder() {
    std::string home = homeWithoutSlash();
    if (!home.ends_with('/'))
        home += '/';
    return home;
}

Settings defaultSettings() {
    Settings s;
    s.ppgFilePath = homeFolder();
    s.DataFilePath = s.ppgFilePath;
    return s;
}

std::string simulatorSampleFile(const std::filesystem::path& iniPath) {
    std::error_code ec;
    if (!fs::exists(iniPath, ec))
        return {};
    // Any failure to load or parse ends in an empty name, unlike in readSettings, which lets the
    // exception through.
    try {
        const std::string name = IniFile::load(iniPath).readString("Simulator", "SampleFile", "");
        if (name.empty())
            return {};
        const fs::path file(name);
        return (file.is_absolute() ? file : iniPath.parent_path() / file).string();
    } catch (const std::exception&) {
        return {};
    }
}

Settings readSettings(const std::filesystem::path& path) {
    const Settings defaults = defaultSettings();
    std::error_code ec;
    if (!fs::exists(path, ec))
        return defaults;
    const IniFile ini = IniFile::load(path);

    Settings s;
    s.useGPIB = readInt(ini, miscSection, "useGPIB", defaults.useGPIB);
    s.ppgFilePath = ini.readString(fileSection, "ppgFilePath", defaults.ppgFilePath);
    s.DataFilePath = ini.readString(fileSection, "DataFilePath", defaults.DataFilePath);
    s.window.left = readInt(ini, windowSection, "left", defaults.window.left);
    s.window.top = readInt(ini, windowSection, "top", defaults.window.top);
    s.window.width = readInt(ini, windowSection, "width", defaults.window.width);
    s.window.height = readInt(ini, windowSection, "height", defaults.window.height);
    s.nmrSplitter = readWidths(ini.readString(windowSection, "nmrSplitter", ""));
    s.historyFiles = readHistory(ini);
    s.acqStyle = plot::readPlotStyle(ini, plot::acqStyleSection, defaults.acqStyle);
    s.procStyle = plot::readPlotStyle(ini, plot::procStyleSection, defaults.procStyle);
    // Kept as raw text; it is judged only in processingThreads, so a bad value does not stop the
    // other settings from being read.
    s.threads = ini.readString(processingSection, "Threads", "");
    return s;
}

unsigned processingThreads(const Settings& settings) {
    std::optional<ThreadCountSource> setting;
    // An empty text is passed on as no setting at all, so that it is not judged as a malformed
    // count.
    if (!settings.threads.empty())
        setting = ThreadCountSource{threadsSettingName, settings.threads};
    return decideThreadCount(std::nullopt, setting);
}

void writeSettings(const std::filesystem::path& path, const Settings& s) {
    // Written over what the file holds, as the profile functions do, so that keys this program
    // does not know survive.
    std::error_code ec;
    IniFile ini = fs::exists(path, ec) ? IniFile::load(path) : IniFile{};

    ini.writeInteger(miscSection, "useGPIB", s.useGPIB);
    ini.writeString(fileSection, "DataFilePath", s.DataFilePath);
    ini.writeString(fileSection, "ppgFilePath", s.ppgFilePath);
    ini.writeInteger(windowSection, "left", s.window.left);
    ini.writeInteger(windowSection, "top", s.window.top);
    ini.writeInteger(windowSection, "width", s.window.width);
    ini.writeInteger(windowSection, "height", s.window.height);
    // Empty widths leave the key in the file untouched instead of blanking it.
    if (!s.nmrSplitter.empty())
        ini.writeString(windowSection, "nmrSplitter", widthsText(s.nmrSplitter));
    writeHistory(ini, s.historyFiles);
    plot::writePlotStyle(ini, plot::acqStyleSection, s.acqStyle);
    plot::writePlotStyle(ini, plot::procStyleSection, s.procStyle);

    // A bare file name has no parent folder, so there is nothing to create.
    if (const fs::path folder = path.parent_path(); !folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec)
            throw FileError("Cannot create folder \"" + folder.string() + "\": " + ec.message());
    }
    ini.save(path);
}

// The folder part keeps its slash: "/data/a.ppg" becomes "a.ppg  (/data/)". Without a slash the
// brackets stay empty.
std::string historyLine(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(nameStart) + "  (" + path.substr(0, nameStart) + ")";
}

std::string dataBaseName(const std::string& dataFilePath) {
    const std::size_t slash = dataFilePath.rfind('/');
    return slash == std::string::npos ? dataFilePath : dataFilePath.substr(slash + 1);
}

PathDialogStart pathDialogStart(const std::string& dataFilePath, const std::string& homeFolder) {
    const std::string base = dataBaseName(dataFilePath);
    // "." and ".." name folders, not data sets, so they are treated like a path that ends in a
    // slash.
    if (base.empty() || base == "." || base == "..") {
        std::string home = homeFolder;
        // Stops at one character so that a root home stays "/". The next line then turns that into
        // an empty prefix, giving "/nmr-data" and not "//nmr-data".
        while (home.size() > 1 && home.back() == '/')
            home.pop_back();
        const std::string folder = (home == "/" ? "" : home) + "/nmr-data";
        return {folder, folder + "/"};
    }
    // Three cases: "run1" starts in ".", "/run1" in "/", and "/data/run1" in "/data".
    const std::size_t slash = dataFilePath.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : dataFilePath.substr(0, slash));
    return {folder, dataFilePath};
}

// Only collects the environment; the overload with arguments makes the choice and depends on
// nothing but them.
std::filesystem::path defaultIniPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    return defaultIniPath(xdg != nullptr ? std::optional<std::string>(xdg) : std::nullopt,
                          homeWithoutSlash());
}

std::filesystem::path defaultIniPath(const std::optional<std::string>& xdgConfigHome,
                                     const std::string& home) {
    fs::path config;
    // An empty path is not absolute, so an empty variable falls through to the home folder without
    // a test of its own.
    if (xdgConfigHome && fs::path(*xdgConfigHome).is_absolute())
        config = *xdgConfigHome;
    else
        config = fs::path(home) / ".config";
    return config / "zorvanek-nmr" / "nmr.ini";
}

Rect clampGeometry(const Rect& window, const std::vector<Rect>& screens) {
    Rect w = window;
    if (w.width < 1 || w.height < 1) {
        w.width = defaultWindowRect.width;
        w.height = defaultWindowRect.height;
    }
    std::vector<Rect> usable;
    std::copy_if(screens.begin(), screens.end(), std::back_inserter(usable),
                 [](const Rect& s) { return s.width > 0 && s.height > 0; });
    if (usable.empty())
        return w;

    // Points into usable, which must therefore not change from here on.
    const Rect* home = nullptr;
    long long largest = 0;
    for (const Rect& screen : usable) {
        // Strictly greater: of two screens with equal shares the earlier one wins, and a screen
        // without overlap is never chosen.
        if (const long long area = overlapArea(w, screen); area > largest) {
            largest = area;
            home = &screen;
        }
    }
    if (home != nullptr && w.width <= home->width && w.height <= home->height)
        return moveOnto(w, *home);

    // Reached when the window lies on no screen or is too big for its own. Shrinking comes before
    // moving because moveOnto needs a window that fits: 2500 by 900 on a primary screen of 1920 by
    // 1080 becomes 1920 by 900.
    const Rect& primary = usable.front();
    w.width = std::min(w.width, primary.width);
    w.height = std::min(w.height, primary.height);
    return moveOnto(w, primary);
}

FirstStart firstStartPlacement(const Rect& screen) {
    FirstStart f;
    // A screen exactly wideScreenWidth wide already counts as wide.
    f.maximised = screen.width < wideScreenWidth;
    if (f.maximised) {
        f.window = screen;
        return f;
    }
    // On an area of 1920 by 1080 this gives 1632 by 950, and centring puts it 144 from the left
    // and 65 from the top.
    f.window.width = static_cast<int>(std::lround(screen.width * firstStartWidthShare));
    f.window.height = static_cast<int>(std::lround(screen.height * firstStartHeightShare));
    f.window.left = screen.left + (screen.width - f.window.width) / 2;
    f.window.top = screen.top + (screen.height - f.window.height) / 2;
    return f;
}

bool hasSavedWindow(const std::filesystem::path& iniPath) {
    std::error_code ec;
    if (!fs::exists(iniPath, ec))
        return false;
    const IniFile ini = IniFile::load(iniPath);
    // Only the presence of both sizes counts, not their values; a missing left or top is filled
    // with its default by readSettings.
    return ini.find(windowSection, "width").has_value() &&
           ini.find(windowSection, "height").has_value();
}

} // namespace znmr::app
