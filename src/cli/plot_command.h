#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "plot/plot_style.h"

namespace CLI {
class App;
}

namespace znmr::cli {

struct PlotOptions {
    std::string input;    // the .sm2p (its .sm2d beside it)
    std::string output;   // the PNG to write
    long long record = 1; // 1-based
    bool polar = false;
    // The channels to draw; none given draws all three.
    bool real = false;
    bool imag = false;
    bool abs = false;
    std::optional<std::string> range; // FROM:TO, point indices
    std::optional<std::string> style; // an nmr.ini-like file with a STYLE_PROC section
    // The axes: "modern", "modern-scaled" (with the intensity scale) or "classic"; by default
    // the settings file's, or modern without one.
    std::optional<std::string> axes;
    std::string size = "800x500"; // WIDTHxHEIGHT in pixels
    // The axis of a spectrum: "kHz" from the carrier, or "ppm" (which needs the set's
    // spectrometer frequency). A time signal keeps its ms axis either way.
    std::string axis = "kHz";
    // Views of the whole set instead of one record: every record stacked at one scale, or the
    // contour map of a 2-D spectrum with `levels` levels each way `factor` apart.
    bool stack = false;
    bool contour = false;
    std::optional<long long> levels;
    std::optional<double> factor;
};

// The processing plot's style from the STYLE_PROC section of a settings file, read as the
// window reads it (plot::readPlotStyle): keys that are absent or unusable keep the processing
// plot's defaults. Throws FileError when the file cannot be read.
plot::PlotStyle readProcStyle(const std::string& iniFile);

// znmr plot: draws one record of a data set as the data-process page would and writes it as a
// PNG. Needs no display. Returns 0, or 2 (one line on err) for bad options, an unreadable file,
// a record out of range, a ppm axis for a set without one or a PNG that cannot be written.
int runPlot(const PlotOptions& options, std::ostream& out, std::ostream& err);

void addPlotCommand(CLI::App& app, int& status);

} // namespace znmr::cli
