/*
 * Turns a section of the settings file into a plot style and back. Reading starts from a copy of
 * the defaults and replaces it field by field, with the field's present value as the fallback, so
 * a section with gaps still gives a full style. Writing sends the same fields out under the same
 * keys, through the inverse conversions. The two directions must agree on each key and conversion,
 * or a saved setting is lost on the next read.
 */
#include "plot/plot_style_ini.h"

#include <cstdint>
#include <limits>

#include "common/ascii.h"

namespace znmr::plot {

namespace {

// How the processing style's axisFontStyle key has always been written.
constexpr const char* procAxisFontStyleSection = "STYLE_Proc";

// A width or a font size: a value outside the field's range is as good as none.
std::int32_t readInt32(const IniFile& ini, const std::string& section, const char* key,
                       std::int32_t fallback) {
    // Kept in the wide type until the range is checked: 4294967297 would narrow to 1, but here it
    // gives the fallback. Zero and negative numbers within the range pass through unchanged.
    const long long value = ini.readInteger(section, key, fallback);
    const bool fits = value >= std::numeric_limits<std::int32_t>::min() &&
                      value <= std::numeric_limits<std::int32_t>::max();
    return fits ? static_cast<std::int32_t>(value) : fallback;
}

// The fallback is put into the file's byte order and swapped back after the read, so a missing key
// returns the same colour: 0xFF8000 goes in as 0x0080FF and comes out as 0xFF8000.
TColor readColor(const IniFile& ini, const std::string& section, const char* key, TColor fallback) {
    const long long value = ini.readInteger(section, key, toColorRef(fallback));
    // The cast wraps a negative number modulo 2^32 before the mask, so -1 reads as 0xFFFFFF.
    return fromColorRef(static_cast<std::uint32_t>(value) & 0xFFFFFF);
}

// Bits above the lowest four are ignored: 5 gives bold and underline, and so does 21.
TFontStyles readFontStyle(const IniFile& ini, const std::string& section, const char* key,
                          const TFontStyles& fallback) {
    return fontStylesFromBits(ini.readInteger(section, key, fontStyleBits(fallback)));
}

} // namespace

PlotStyle readPlotStyle(const IniFile& ini, const std::string& section, PlotStyle s) {
    s.backgroundColor = readColor(ini, section, "backgroundColor", s.backgroundColor);
    s.realColor = readColor(ini, section, "realColor", s.realColor);
    s.imagColor = readColor(ini, section, "imagColor", s.imagColor);
    s.absColor = readColor(ini, section, "absColor", s.absColor);
    s.polarPlotColor = readColor(ini, section, "polarPlotColor", s.polarPlotColor);
    s.cursorColor = readColor(ini, section, "cursorColor", s.cursorColor);
    s.axisWidth = readInt32(ini, section, "axisWidth", s.axisWidth);
    s.axisColor = readColor(ini, section, "axisColor", s.axisColor);
    s.penWidth = readInt32(ini, section, "penWidth", s.penWidth);
    s.cursorPenWidth = readInt32(ini, section, "cursorPenWidth", s.cursorPenWidth);
    s.canvasFontName = ini.readString(section, "canvasFontName", s.canvasFontName);
    s.canvasFontSize = readInt32(ini, section, "canvasFontSize", s.canvasFontSize);
    s.canvasFontColor = readColor(ini, section, "canvasFontColor", s.canvasFontColor);
    s.canvasFontStyle = readFontStyle(ini, section, "canvasFontStyle", s.canvasFontStyle);
    s.axisFontName = ini.readString(section, "axisFontName", s.axisFontName);
    s.axisFontSize = readInt32(ini, section, "axisFontSize", s.axisFontSize);
    s.axisFontColor = readColor(ini, section, "axisFontColor", s.axisFontColor);
    s.axisFontStyle = readFontStyle(ini, section, "axisFontStyle", s.axisFontStyle);
    // An unknown name keeps the default, as an unusable number does.
    if (const auto axes = ini.find(section, "axisStyle"))
        if (const auto named = axisStyleNamed(*axes))
            s.axisStyle = *named;
    return s;
}

void writePlotStyle(IniFile& ini, const std::string& section, const PlotStyle& s) {
    const auto color = [&](const char* key, TColor c) {
        ini.writeInteger(section, key, toColorRef(c));
    };
    color("backgroundColor", s.backgroundColor);
    color("realColor", s.realColor);
    color("imagColor", s.imagColor);
    color("absColor", s.absColor);
    color("polarPlotColor", s.polarPlotColor);
    color("cursorColor", s.cursorColor);
    ini.writeInteger(section, "axisWidth", s.axisWidth);
    color("axisColor", s.axisColor);
    ini.writeInteger(section, "penWidth", s.penWidth);
    ini.writeInteger(section, "cursorPenWidth", s.cursorPenWidth);
    ini.writeString(section, "canvasFontName", s.canvasFontName);
    ini.writeInteger(section, "canvasFontSize", s.canvasFontSize);
    color("canvasFontColor", s.canvasFontColor);
    ini.writeInteger(section, "canvasFontStyle", fontStyleBits(s.canvasFontStyle));
    ini.writeString(section, "axisFontName", s.axisFontName);
    ini.writeInteger(section, "axisFontSize", s.axisFontSize);
    color("axisFontColor", s.axisFontColor);
    // The comparison ignores case too, so a caller passing "style_proc" also gets the special
    // spelling; another section, such as STYLE_ACQ, keeps its own name.
    const std::string axisFontStyleSection =
        equalIgnoringCase(section, procStyleSection) ? procAxisFontStyleSection : section;
    // readPlotStyle asks for this key under the section it was given, so the value is found again
    // only because the lookup ignores case.
    ini.writeInteger(axisFontStyleSection, "axisFontStyle", fontStyleBits(s.axisFontStyle));
    ini.writeString(section, "axisStyle", axisStyleName(s.axisStyle));
}

} // namespace znmr::plot
