#pragma once

#include <QString>
#include <QStringList>

class QMainWindow;

namespace znmr::app {

// Brings every page of the window, and every tab of the pages that have tabs, to the front in
// turn and saves a picture of the window for each into dir: "<page>.png" or
// "<page>-<tab>.png", names in lower case with blanks as '-'. Returns the files written.
QStringList saveScreenshots(QMainWindow& window, const QString& dir);

// One picture of the page with that caption, as it stands now (a run going on, say), saved as
// "<name>.png" into dir. Returns the file written.
QString saveScreenshotOf(QMainWindow& window, const QString& page, const QString& dir,
                         const QString& name);

} // namespace znmr::app
