#pragma once

// The one entry point of the PNG writer library, which znmr loads by name when a command first
// draws (image_output.cpp) rather than linking it, so that Qt's GUI is loaded only then.

#include "cli/image_output.h"

namespace znmr::cli {

// Draws into a width x height image and writes it to `file` as a PNG; false when the file could
// not be written.
using WritePngEntry = bool (*)(int width, int height, const Drawing& draw, const char* file);

// The name under which the library exports it.
inline constexpr const char* writePngEntryName = "znmr_write_png";

} // namespace znmr::cli
