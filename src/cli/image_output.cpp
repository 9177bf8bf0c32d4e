/*
 * Reads a picture size from text and provides the GUI application for drawing without a display.
 * OffscreenGui sets the platform and the message handler before it creates the application.
 */
#include "cli/image_output.h"

#include <QGuiApplication>
#include <QString>

#include <iostream>

#include "common/number_format.h"

namespace znmr::cli {

namespace {

void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << message.toStdString() << '\n';
}

} // namespace

std::optional<ImageSize> parseImageSize(const std::string& text) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    const auto w = parseInteger(text.substr(0, x));
    const auto h = parseInteger(text.substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > maxImageSide || *h > maxImageSide)
        return std::nullopt;
    return ImageSize{static_cast<int>(*w), static_cast<int>(*h)};
}

OffscreenGui::OffscreenGui() {
    // app_ stays null here, which tells the destructor that there is nothing to undo.
    if (QCoreApplication::instance() != nullptr)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    previous_ = qInstallMessageHandler(quietQt);
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

OffscreenGui::~OffscreenGui() {
    if (!app_)
        return;
    // The application goes first, so that messages from its shutdown still pass through quietQt.
    app_.reset();
    qInstallMessageHandler(previous_);
}

} // namespace znmr::cli
