#pragma once

// One plot style as the settings file nmr.ini keeps it: a section of 19 keys, the colours as
// Windows colour values and the font styles as bits (see plot_style.h). The window reads and
// writes both styles; znmr plot reads the processing style from the same file.

#include <string>

#include "common/ini_file.h"
#include "plot/plot_style.h"

namespace znmr::plot {

// The sections of the two styles.
inline constexpr const char* acqStyleSection = "STYLE_ACQ";
inline constexpr const char* procStyleSection = "STYLE_PROC";

// The style kept in `section`. A missing key, a value that is not a number where a number is
// wanted, and a number that does not fit its field keep the value of `defaults`. A colour with
// the high byte set (a Windows system colour) has no fixed value here; only its low 24 bits
// are used.
PlotStyle readPlotStyle(const IniFile& ini, const std::string& section, PlotStyle defaults);

// Writes the 19 keys of the style into `section`: the 18 in the order the file has always had
// them, then the axis style (modern, modern-scaled or classic).
// The processing style's axisFontStyle is written under the spelling "STYLE_Proc": section
// names match without regard to case, so it lands in STYLE_PROC, and the file reads the same to
// the older program.
void writePlotStyle(IniFile& ini, const std::string& section, const PlotStyle& style);

} // namespace znmr::plot
