#pragma once

// The settings file nmr.ini: what the window carries from one run of the program to the next
// (the GPIB switch, the two folders, the window's geometry, the editor's recent files and the
// two plot styles). Read once at start-up, written once at shut-down.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plot/plot_style.h"

namespace znmr::app {

// A rectangle in screen pixels; also the available area of one screen.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
};

// The window's place on the first start.
inline constexpr Rect defaultWindowRect{194, 110, 1046, 838};

// The editor keeps this many recent files; older ones drop off the end.
inline constexpr std::size_t maxHistoryEntries = 20;

struct Settings {
    std::int16_t useGPIB = 0; // 1 opens the GPIB terminal
    std::string ppgFilePath;  // folder of the last pulse program file, with trailing '/'
    std::string DataFilePath; // folder into which acquired data is saved
    Rect window = defaultWindowRect;
    // [WINDOW] nmrSplitter=: the widths of the NMR page's plot and settings sides, in pixels;
    // empty until the window has been closed once.
    std::vector<int> nmrSplitter;
    std::vector<std::string> historyFiles; // full paths, newest first
    plot::PlotStyle acqStyle = plot::defaultAcqStyle();
    plot::PlotStyle procStyle = plot::defaultProcStyle();
    // [Processing] Threads=: how many threads the processing uses, as the user wrote it; empty
    // for one per CPU the program may use. Read, never written: the file keeps it as it is.
    std::string threads;

    bool operator==(const Settings&) const = default;
};

// The name the messages give the threads setting.
inline constexpr const char* threadsSettingName = "nmr.ini [Processing] Threads";

// The number of threads the window's processing uses: ZNMR_THREADS when set, else the setting,
// else one per CPU of the affinity mask (common/thread_count.h). Throws std::invalid_argument,
// naming the variable or the setting and its value, when the one that counts is not a count.
unsigned processingThreads(const Settings& settings);

// The simulated spectrometer's sample file named in the settings file ([Simulator]
// SampleFile=), relative names taken from the settings file's folder; empty when none is named
// or the file cannot be read (the built-in sample serves then). The window reads it before
// anything else, since the spectrometer is made first; writeSettings keeps the key as it is.
std::string simulatorSampleFile(const std::filesystem::path& iniPath);

// The user's home folder with a trailing '/': the folders of a first start.
std::string homeFolder();

// The settings of a first start: both folders at the home folder, everything else as
// `Settings` holds it.
Settings defaultSettings();

// Reads the settings file. A missing file, section or key gives the default; a history entry
// whose file no longer exists is dropped, and only the newest maxHistoryEntries are kept.
// Throws FileError when the file exists but cannot be read.
Settings readSettings(const std::filesystem::path& path);

// Writes every key into the settings file, creating it and its folder when missing. Keys the
// file holds besides these are kept. History entries that hold a line break are left out (they
// could not be read back); a folder with a line break throws std::invalid_argument before the
// file is touched. Throws FileError when the file cannot be written.
void writeSettings(const std::filesystem::path& path, const Settings& settings);

// The line of the recent-files list for a path: "name  (folder/)".
std::string historyLine(const std::string& path);

// The base name of saved data sets: the text after the last '/' of the data folder (empty when
// it ends with '/', the whole text when it has none).
std::string dataBaseName(const std::string& dataFilePath);

// Where the "Path" save dialog starts: in the folder that holds the data set chosen last,
// proposing its name; before any (a data folder with no name of its own, such as the home
// folder of a first start) in ~/nmr-data, proposing nothing.
struct PathDialogStart {
    std::string folder;   // without a trailing '/'
    std::string proposed; // the folder, '/', and the name proposed (if any)
};
PathDialogStart pathDialogStart(const std::string& dataFilePath, const std::string& homeFolder);

// $XDG_CONFIG_HOME/zorvanek-nmr/nmr.ini, or ~/.config/zorvanek-nmr/nmr.ini when that variable
// is unset, empty or not an absolute path (the XDG rule).
std::filesystem::path defaultIniPath();
std::filesystem::path defaultIniPath(const std::optional<std::string>& xdgConfigHome,
                                     const std::string& home);

// Where a saved window goes on the screens there are now (`screens[0]` the primary screen, each
// its available area; screens without area are ignored): a window that fits the screen it
// mostly lies on is moved, as little as needed, to be fully on it; a window on no screen, or
// too big for its screen, goes onto the primary screen, shrunk to it where it is larger. A
// window without area (a damaged settings file) first gets the default size. Without screens
// nothing else changes.
Rect clampGeometry(const Rect& window, const std::vector<Rect>& screens);

// Where the window goes when the settings file has not placed it yet: on a screen narrower
// than wideScreenWidth it is maximised (the plots need every pixel of it); on a wider one it is
// a large window, widthShare and heightShare of the screen's available area, centred.
inline constexpr int wideScreenWidth = 1600;
inline constexpr double firstStartWidthShare = 0.85;
inline constexpr double firstStartHeightShare = 0.88;
struct FirstStart {
    bool maximised = false;
    Rect window; // the normal geometry, also kept while maximised
};
FirstStart firstStartPlacement(const Rect& availableScreen);

// Whether the settings file holds the window's geometry (a later start than the first).
bool hasSavedWindow(const std::filesystem::path& iniPath);

} // namespace znmr::app
