#include "app/main_window.h"

namespace znmr::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("ZORVANEK NMR 1.01-alpha4  13 May 2013");
}

} // namespace znmr::app
