#pragma once

// The "Compiled PPG" page: one item per channel ("CH1" .. "CH3"), the selected channel's
// listing (instruction, line count and description per line), under them the program's timing
// diagram, "Export to File" and "TRANSFER". A click on an event of the diagram shows its
// channel's listing with its line selected and selects its program line in the editor. It shows the
// editor page's model and follows its compiles by itself; the window connects transferRequested()
// to the TRANSFER command and calls setTransferEnabled(false) while the listing is sent. The
// listing and the diagram show the program as the pulser holds it: the window hands the lines
// it sends to the pulser (live updates, array steps) to takeSentLines().

#include <QWidget>
#include <string>
#include <vector>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace znmr::app {

class EditorModel;
class EditorPage;
class TimingWidget;

class CompiledPage : public QWidget {
    Q_OBJECT
public:
    // The editor page must outlive this page.
    explicit CompiledPage(EditorPage& editor, QWidget* parent = nullptr);

    void setTransferEnabled(bool on);
    // Brings every control up to the model's state.
    void render();
    // Shows the channel's listing with line `listingLine` (from 0) selected and selects program
    // line `sourceLine` (from 0; -1: none) in the editor.
    void showTimingEvent(int channel, int listingLine, int sourceLine);
    // Lines just sent to the pulser: the listing and the diagram are drawn again from what it
    // now holds, and with the program's variables as the update left them (AL, DW).
    void takeSentLines(const std::vector<std::string>& lines);

signals:
    // "TRANSFER" was clicked.
    void transferRequested();

protected:
    // A run may have started or ended while another page was shown: TRANSFER follows it.
    void showEvent(QShowEvent* event) override;

private:
    void rebuildTiming();

    EditorPage& editor_;
    EditorModel& model_;
    QListWidget* channelList_ = nullptr;
    QPlainTextEdit* listing_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* transferButton_ = nullptr;
    QSplitter* splitter_ = nullptr;
    TimingWidget* timing_ = nullptr;
    bool rendering_ = false;
    // A compile happened since the diagram was drawn.
    bool programChanged_ = true;
};

} // namespace znmr::app
