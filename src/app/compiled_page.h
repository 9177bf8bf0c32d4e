#pragma once

// The "Compiled PPG" page: one item per channel ("CH1" .. "CH3"), the selected channel's
// listing (instruction, line count and description per line), "Export to File" and
// "TRANSFER". It shows the editor page's model and follows its compiles by itself; the window
// connects transferRequested() to the TRANSFER command and calls setTransferEnabled(false)
// while the listing is sent.

#include <QWidget>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace znmr::app {

class EditorModel;
class EditorPage;

class CompiledPage : public QWidget {
    Q_OBJECT
public:
    // The editor page must outlive this page.
    explicit CompiledPage(EditorPage& editor, QWidget* parent = nullptr);

    void setTransferEnabled(bool on);
    // Brings every control up to the model's state.
    void render();

signals:
    // "TRANSFER" was clicked.
    void transferRequested();

private:
    EditorModel& model_;
    QListWidget* channelList_ = nullptr;
    QPlainTextEdit* listing_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* transferButton_ = nullptr;
    bool rendering_ = false;
};

} // namespace znmr::app
