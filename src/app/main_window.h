#pragma once

#include <QMainWindow>

namespace znmr::app {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace znmr::app
