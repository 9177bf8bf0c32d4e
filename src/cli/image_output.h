#pragma once

// What the commands that draw into a PNG share: the --size option's WIDTHxHEIGHT and the writing
// of a drawing into a PNG file. The writer paints with Qt's GUI library, which with the
// libraries it pulls in (fonts, X11, OpenGL, ICU) costs a start-up several times longer than
// compiling a program; it is a library of its own (png_writer.cpp), loaded the first time a
// command draws, so that every other command starts without it.

#include <functional>
#include <optional>
#include <string>

#include "plot/canvas.h"

namespace znmr::cli {

// A PNG of more than this many pixels a side is not a picture anyone looks at, and its buffer
// alone would take hundreds of megabytes.
inline constexpr long long maxImageSide = 16384;

struct ImageSize {
    int width;
    int height;
};

// "800x500" (or "800X500"): both sides whole numbers from 1 to maxImageSide; nullopt otherwise.
std::optional<ImageSize> parseImageSize(const std::string& text);

// Paints the whole picture onto a canvas of the image's size (the image starts uninitialised).
using Drawing = std::function<void(plot::Canvas&)>;

// Draws into an image of `size` and writes it to `file` as a PNG. Returns nullopt when written,
// else the line for stderr: "znmr: Cannot write "file"", or why the writer could not be loaded.
std::optional<std::string> writePng(ImageSize size, const Drawing& draw, const std::string& file);

} // namespace znmr::cli
