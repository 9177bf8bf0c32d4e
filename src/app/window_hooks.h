#pragma once

// The window's side of what it owns: the link's messages, the station's hooks, the job queue's
// host and the Data Process page's dialogs. Each is a class of the window (it reaches the
// window's pages and plots), made once by the window and living as long as it does.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/job_queue.h"
#include "acquisition/station.h"
#include "app/data_process_dialogs.h"
#include "app/main_window.h"
#include "link/usb_link.h"

namespace znmr::app {

// The link's message boxes and its status lines.
class MainWindow::Messages final : public link::LinkMessages {
public:
    explicit Messages(MainWindow& w) : w_(w) {}
    void showError(const std::string& text) override;
    void log(const std::string& text) override;

private:
    MainWindow& w_;
};

// What the station asks of the window: its dialogs, its pages and its plots.
class MainWindow::StationSide final : public acquisition::StationHooks {
public:
    explicit StationSide(MainWindow& w) : w_(w) {}
    void showError(const std::string& text) override;
    bool confirm(const std::string& question) override;

    void sendStarted(std::size_t n) override;
    void sendProgress(std::size_t i) override;
    void sendFinished() override;
    void transferStarting() override;
    void transferDone() override;
    void showTerminal() override;
    void sequenceFinished() override;

    void prepareAcquiredData(TFID_2D& set) override;
    void drawFid(std::uint32_t) override;
    // From the second point on the counter is the array panel's.
    void arrayStepping() override;
    void arrayStepped() override;
    void runInformation(const std::string& line) override;
    void information(const std::string& line) override;
    std::vector<std::string> informationLines() const override;

    void automaticSave() override;
    void saved(const acquisition::DataSetResult& result) override;
    std::optional<std::string> editorFileName() const override;
    std::optional<std::string> openProgram(const std::string& ppgFile) override;
    void saveToDataFolder();

private:
    MainWindow& w_;
};

// What the job queue asks of the window. The two flags are read from the queue's thread; the
// links keep them as atomics.
class MainWindow::JobHooks final : public acquisition::JobHost {
public:
    explicit JobHooks(MainWindow& w) : w_(w) {}
    bool running() const override;
    bool transferring() const override;
    std::string loadExperiment(const std::string& path) override;
    void selectJobItem(std::size_t index) override;
    void enableRunButton() override;
    void startRun() override;
    std::vector<std::string> jobListLines() const override;
    void finished() override;

private:
    MainWindow& w_;
};

// The page's Qt dialogs, except while the window loads a file it was given: then the file
// dialog answers with that file and messages are collected, not shown.
class MainWindow::DataDialogs final : public QtDataProcessDialogs {
public:
    using QtDataProcessDialogs::QtDataProcessDialogs;

    void script(std::string file);
    std::vector<std::string> endScript();

    void showMessage(const std::string& text) override;
    std::optional<std::string> chooseFile(DataFileChooser which) override;
    // A replay that stopped goes to the editor's red "Error(s)" pane, where compile errors go.
    void showReplayError(const std::vector<std::string>& lines) override;
    std::function<void(const std::vector<std::string>&)> replayErrors;

private:
    bool scripted_ = false;
    std::string file_;
    std::vector<std::string> messages_;
};

} // namespace znmr::app
