// zorvanek-nmr: the operator's window of the spectrometer.
#include <QApplication>

#include "app/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("ZORVANEK NMR");
    znmr::app::MainWindow window;
    window.show();
    return QApplication::exec();
}
