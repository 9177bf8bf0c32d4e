/*
 * Walks the window's tab widgets, which it finds by object name, and saves the whole window as a
 * PNG for each tab it brings to the front. Both entry points create the directory, select tabs and
 * leave naming, painting and writing to save. saveScreenshots returns to the first tabs when it is
 * done, while saveScreenshotOf stays on the page it selected.
 */
#include "app/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPixmap>
#include <QTabWidget>

namespace znmr::app {

namespace {

QString fileName(QString text) {
    text = text.toLower();
    QString out;
    for (QChar c : text)
        out += c.isLetterOrNumber() ? c : QChar('-');
    // One pass can leave a pair behind: "a - b" gives "a---b", then "a--b", then "a-b".
    while (out.contains("--"))
        out.replace("--", "-");
    return out;
}

QString save(QMainWindow& window, const QDir& dir, const QString& name) {
    // Lets the layout and paint work queued by a tab switch happen before the grab.
    QApplication::processEvents();
    const QString path = dir.filePath(fileName(name) + ".png");
    window.grab().save(path);
    return path;
}

} // namespace

QStringList saveScreenshots(QMainWindow& window, const QString& dirName) {
    QDir dir(dirName);
    dir.mkpath(".");
    QStringList files;
    auto* pages = window.findChild<QTabWidget*>("PageControl1");
    // Without the page control the window as it stands gives a single picture, window.png.
    if (!pages) {
        files << save(window, dir, "window");
        return files;
    }
    for (int p = 0; p < pages->count(); ++p) {
        pages->setCurrentIndex(p);
        const QString page = pages->tabText(p);
        // The tabs of the settings or operations on the page, if it has them.
        QTabWidget* tabs = nullptr;
        for (const char* name : {"NMRSettingsPageControl", "DataProcessPageControl"})
            if (!tabs)
                tabs = pages->widget(p)->findChild<QTabWidget*>(name);
        if (!tabs) {
            files << save(window, dir, page);
            continue;
        }
        for (int t = 0; t < tabs->count(); ++t) {
            tabs->setCurrentIndex(t);
            files << save(window, dir, page + "-" + tabs->tabText(t));
            // The filter tab's pages behind its first one: the impulse response, the words.
            auto* inner = tabs->widget(t)->findChild<QTabWidget*>("filterPageControl");
            for (int i = 1; inner && i < inner->count(); ++i) {
                inner->setCurrentIndex(i);
                files << save(window, dir, page + "-" + tabs->tabText(t) + "-" + inner->tabText(i));
            }
            if (inner)
                inner->setCurrentIndex(0);
        }
        tabs->setCurrentIndex(0);
    }
    pages->setCurrentIndex(0);
    return files;
}

QString saveScreenshotOf(QMainWindow& window, const QString& page, const QString& dirName,
                         const QString& name) {
    QDir dir(dirName);
    dir.mkpath(".");
    // If no tab has this caption, the page already in front is the one saved.
    if (auto* pages = window.findChild<QTabWidget*>("PageControl1")) {
        for (int p = 0; p < pages->count(); ++p)
            if (pages->tabText(p) == page)
                pages->setCurrentIndex(p);
    }
    return save(window, dir, name);
}

} // namespace znmr::app
