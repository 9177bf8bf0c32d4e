#pragma once

#include <QString>
#include <QStringList>

class QMainWindow;

namespace znmr::app {

// Brings every page of the window, and every tab of the pages that have tabs, to the front in
// turn and saves a picture of the window for each into dir: "<page>.png" or
// "<page>-<tab>.png", names in lower case with blanks as '-'. Returns the files written.
QStringList saveScreenshots(QMainWindow& window, const QString& dir);

} // namespace znmr::app
