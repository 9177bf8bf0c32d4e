/*
 * Carries events from the station, the job queue and the data dialogs over to the main window and
 * its pages. The station and job hooks turn each event into calls on the window's parts, and many
 * end in render() so that the controls follow the new state. In a transfer the send hooks drive
 * the progress display, and transferDone() gives the run a new empty set. The data dialogs have
 * two modes: between script() and endScript() they answer from a preset file and collect messages,
 * otherwise they open the Qt dialogs.
 */
#include "app/window_hooks.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <filesystem>
#include <memory>

#include "acquisition/data_set.h"
#include "app/compiled_page.h"
#include "app/editor_page.h"
#include "app/fid_plot_widget.h"
#include "app/model/acquired_display.h"
#include "app/nmr_page.h"
#include "app/plot_panel.h"
#include "plot/plot_style.h"

namespace znmr::app {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

void MainWindow::Messages::showError(const std::string& text) {
    QMessageBox::warning(&w_, "ZORVANEK NMR", q(text));
}
void MainWindow::Messages::log(const std::string& text) {
    // The message disappears after 5000 ms.
    w_.statusBar()->showMessage(q(text), 5000);
    w_.showLinkState();
}

void MainWindow::StationSide::showError(const std::string& text) {
    QMessageBox::warning(&w_, "ZORVANEK NMR", q(text));
}
// Only Yes counts as consent; closing the box with Escape gives No.
bool MainWindow::StationSide::confirm(const std::string& question) {
    return QMessageBox::question(&w_, "ZORVANEK NMR", q(question)) == QMessageBox::Yes;
}

// Locks the transfer and run controls while data are sent. sendFinished() has no matching calls
// for them; it hides the progress and leaves the rest to render().
void MainWindow::StationSide::sendStarted(std::size_t n) {
    w_.compiledPage_->setTransferEnabled(false);
    w_.nmrPage_->showProgress(static_cast<int>(n));
    w_.nmrPage_->runStopButton()->setEnabled(false);
}
void MainWindow::StationSide::sendProgress(std::size_t i) {
    w_.nmrPage_->setProgress(static_cast<int>(i));
}
void MainWindow::StationSide::sendFinished() {
    w_.nmrPage_->hideProgress();
    w_.render();
}
void MainWindow::StationSide::transferStarting() {
    // The 2 is a position in pages_, so it depends on the order in which the pages were added.
    w_.pages_->setCurrentIndex(2);
    w_.nmrPage_->showVariablesPage();
    // Without a program the name on the page is left as it is. Only the last part of the path is
    // shown: "runs/echo.ppg" gives "echo.ppg".
    if (w_.ppg_)
        w_.nmrPage_->setCurrentProgramName(
            q(std::filesystem::path(w_.ppg_->ppgFileName).filename().string()));
}
void MainWindow::StationSide::transferDone() {
    // A new, empty set for the program just transferred, with the AL and DW the receiver
    // will be given (the variables', which live updates change).
    const auto take = w_.editorPage_->model().receiverTake();
    // When the model gives no receiver values, the set is made with a DW of 1.0 and an AL of 1.
    auto data =
        std::make_shared<acquisition::AcquiredData>(take ? take->dw : 1.0f, take ? take->al : 1);
    // The style goes in before the run gets the set, so its first drawing already has the chosen
    // colours and fonts.
    data->with([this](TFID_2D& set) { plot::applyStyle(w_.settings_.acqStyle, set); });
    w_.run().setAcquiredData(std::move(data));
    w_.render();
}
void MainWindow::StationSide::showTerminal() {
    w_.nmrPage_->showTerminalPage();
}
void MainWindow::StationSide::sequenceFinished() {
    w_.render();
}

void MainWindow::StationSide::prepareAcquiredData(TFID_2D& set) {
    // A new run: the counter shows the run's first point again.
    w_.nmrPage_->showArrayPanelCount(false);
    prepareAcquiredSet(*w_.plots_, w_.settings_.acqStyle, set);
}
// The argument is not used, as the plot is redrawn whole. acqPlot_ can be null, and then only the
// window is rendered.
void MainWindow::StationSide::drawFid(std::uint32_t) {
    if (w_.acqPlot_)
        w_.acqPlot_->paintBox()->redraw();
    w_.render();
}
// Stays in force until prepareAcquiredData() turns it off for the next run.
void MainWindow::StationSide::arrayStepping() {
    w_.nmrPage_->showArrayPanelCount(true);
}
void MainWindow::StationSide::arrayStepped() {
    w_.render();
}
// Also brings the information page to the front, whereas information() adds its line and leaves
// the current page alone.
void MainWindow::StationSide::runInformation(const std::string& line) {
    w_.runInformation(line);
    w_.nmrPage_->showInformationPage();
    w_.render();
}
void MainWindow::StationSide::information(const std::string& line) {
    w_.addInformation(line);
}
std::vector<std::string> MainWindow::StationSide::informationLines() const {
    return w_.information_.lines();
}

void MainWindow::StationSide::automaticSave() {
    saveToDataFolder();
}
void MainWindow::StationSide::saved(const acquisition::DataSetResult& result) {
    // The editor and its history now point into the data set.
    if (!result.programCopy.empty())
        w_.editorPage_->openFile(q(result.programCopy));
}
std::optional<std::string> MainWindow::StationSide::editorFileName() const {
    return w_.editorPage_->model().currentFileName();
}
// The result is an error text, so nullopt means that the program was opened.
std::optional<std::string> MainWindow::StationSide::openProgram(const std::string& ppgFile) {
    // A failed compile sends nothing; the settings still go to the window.
    if (!w_.openAndCompile(q(ppgFile)))
        return missingFileMessage(ppgFile);
    return std::nullopt;
}
void MainWindow::StationSide::saveToDataFolder() {
    // The carrier frequency is text in the page, so it must be handed to the station before the
    // save.
    w_.station_->setCarrierFrequencyText(w_.nmrPage_->carrierFrequencyText().toStdString());
    w_.station_->saveToDataFolder();
    w_.render();
}

bool MainWindow::JobHooks::running() const {
    return w_.station_->running();
}
bool MainWindow::JobHooks::transferring() const {
    return w_.station_->transferring();
}
std::string MainWindow::JobHooks::loadExperiment(const std::string& path) {
    return w_.loadExperiment(path);
}
void MainWindow::JobHooks::selectJobItem(std::size_t index) {
    w_.jobQueue().select(static_cast<int>(index));
    w_.render();
}
void MainWindow::JobHooks::enableRunButton() {
    w_.run().setRunStopEnabled(true);
}
void MainWindow::JobHooks::startRun() {
    // An experiment that left no compiled program cannot run; the queue would wait for
    // its run for ever, so it ends here.
    if (!w_.ppg_ || !w_.ppg_->compiled) {
        w_.jobQueue().terminateJob();
        return;
    }
    w_.run().startRun();
    w_.render();
}
std::vector<std::string> MainWindow::JobHooks::jobListLines() const {
    return w_.station_->jobs()->lines();
}
void MainWindow::JobHooks::finished() {
    // Reaping comes first so that render() shows the queue as it is afterwards.
    w_.jobQueue().reap();
    w_.render();
}

// Clearing the messages here makes endScript() return only those of this script: two showMessage()
// calls in between give two texts.
void MainWindow::DataDialogs::script(std::string file) {
    file_ = std::move(file);
    scripted_ = true;
    messages_.clear();
}
std::vector<std::string> MainWindow::DataDialogs::endScript() {
    scripted_ = false;
    // The move leaves messages_ in an unspecified state; the clear() in script() makes it usable
    // again.
    return std::move(messages_);
}

void MainWindow::DataDialogs::showMessage(const std::string& text) {
    if (scripted_)
        messages_.push_back(text);
    else
        QtDataProcessDialogs::showMessage(text);
}
std::optional<std::string> MainWindow::DataDialogs::chooseFile(DataFileChooser which) {
    // Which chooser is asked for makes no difference in a script: each request gets the same file.
    if (scripted_)
        return file_;
    return QtDataProcessDialogs::chooseFile(which);
}
void MainWindow::DataDialogs::showReplayError(const std::vector<std::string>& lines) {
    // Independent of scripted_: an installed replayErrors gets the lines outside a script too, and
    // without one the dialog opens even during a script.
    if (replayErrors)
        replayErrors(lines);
    else
        QtDataProcessDialogs::showReplayError(lines);
}

} // namespace znmr::app
