// The PNG writer: a library of its own, on Qt's GUI, loaded only by the commands that draw.

#include "cli/png_writer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <iostream>
#include <memory>
#include <type_traits>

#include "plot/qt/painter_canvas.h"

namespace znmr::cli {
namespace {

void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << message.toStdString() << '\n';
}

// The GUI application that text drawing needs, on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise; an application the caller already has is used as it is.
// Qt's warnings (a missing runtime folder, a font that falls back) are kept off stderr while it
// lives: the command's own errors are its single line there.
class OffscreenGui {
public:
    OffscreenGui() {
        if (QCoreApplication::instance() != nullptr)
            return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        previous_ = qInstallMessageHandler(quietQt);
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    ~OffscreenGui() {
        if (!app_)
            return;
        app_.reset();
        qInstallMessageHandler(previous_);
    }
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

} // namespace
} // namespace znmr::cli

extern "C" __attribute__((visibility("default"))) bool
znmr_write_png(int width, int height, const znmr::cli::Drawing& draw, const char* file) {
    znmr::cli::OffscreenGui gui;
    QImage image(width, height, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        znmr::plot::PainterCanvas canvas(painter, width, height);
        draw(canvas);
    }
    return image.save(QString::fromUtf8(file), "PNG");
}

// znmr calls it through this type, found by name: the two must not drift apart.
static_assert(std::is_same_v<decltype(&znmr_write_png), znmr::cli::WritePngEntry>);
