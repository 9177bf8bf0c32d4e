#pragma once

// What the commands that draw into a PNG share: the --size option's WIDTHxHEIGHT and the GUI
// application that text drawing needs, on the platform that needs no display.

#include <QtGlobal>

#include <memory>
#include <optional>
#include <string>

class QGuiApplication;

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

// The GUI application for the command's drawing, on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise; an application the caller already has is used as it is.
// Qt's warnings (a missing runtime folder, a font that falls back) are kept off stderr while it
// lives: the command's own errors are its single line there.
class OffscreenGui {
public:
    OffscreenGui();
    ~OffscreenGui();
    OffscreenGui(const OffscreenGui&) = delete;
    OffscreenGui& operator=(const OffscreenGui&) = delete;

private:
    char name_[5] = {'z', 'n', 'm', 'r', '\0'};
    char platformOption_[10] = {'-', 'p', 'l', 'a', 't', 'f', 'o', 'r', 'm', '\0'};
    char platform_[10] = {'o', 'f', 'f', 's', 'c', 'r', 'e', 'e', 'n', '\0'};
    char* argv_[4] = {name_, platformOption_, platform_, nullptr};
    int argc_ = 3;
    QtMessageHandler previous_ = nullptr;
    std::unique_ptr<QGuiApplication> app_;
};

} // namespace znmr::cli
