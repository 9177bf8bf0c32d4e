/*
 * Asks the operator questions through Qt's modal message boxes and file dialogs. A chooser value
 * is looked up in a table of titles and filters, the dialog runs over the parent window, and its
 * answer passes through one helper that turns a cancelled dialog into an empty optional. No state
 * is kept between calls apart from the constant tables.
 */
#include "app/data_process_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include <map>

#include "app/widget_helpers.h"

namespace znmr::app {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

void QtDataProcessDialogs::showMessage(const std::string& text) {
    QMessageBox::warning(parent_, "ZORVANEK NMR", q(text));
}

namespace {

struct FileDialog {
    const char* title;
    const char* filter;
};

std::optional<std::string> chosen(const QString& file) {
    // Qt returns an empty string when the dialog is cancelled, so callers get nullopt and never an
    // empty path.
    if (file.isEmpty())
        return std::nullopt;
    return file.toStdString();
}

} // namespace

std::optional<std::string> QtDataProcessDialogs::chooseFile(DataFileChooser which) {
    // Built once, on the first call. A chooser value without an entry here makes at() below throw
    // std::out_of_range, so a new value needs a row.
    static const std::map<DataFileChooser, FileDialog> dialogs = {
        {DataFileChooser::fid, {"Read FID", "FID File (*.sm2p *.sm2d)"}},
        {DataFileChooser::bruker, {"Import Bruker data", "Bruker experiment (acqus ser fid)"}},
        {DataFileChooser::vnmr, {"Import Varian data", "Varian experiment (procpar fid)"}},
        {DataFileChooser::text, {"Open text data", "Text (*.txt *.dat);;All files (*)"}},
        {DataFileChooser::recipe, {"Load recipe", "Recipe (*.recipe *.txt);;All files (*)"}},
    };
    const FileDialog& d = dialogs.at(which);
    return chosen(QFileDialog::getOpenFileName(parent_, d.title, QString(), d.filter));
}

std::optional<std::string> QtDataProcessDialogs::chooseSaveFile(DataSaveChooser which) {
    static const std::map<DataSaveChooser, FileDialog> dialogs = {
        {DataSaveChooser::processed,
         {"Save processed data", "zorvanek NMR paramater file (*.sm2p)"}},
        {DataSaveChooser::amplitudePhase, {"Export amplitude and phase", "All files (*)"}},
        {DataSaveChooser::field, {"Save field", "Text (*.txt);;All files (*)"}},
        {DataSaveChooser::recipe, {"Save recipe", "Recipe (*.recipe *.txt);;All files (*)"}},
    };
    const FileDialog& d = dialogs.at(which);
    return chosen(QFileDialog::getSaveFileName(parent_, d.title, QString(), d.filter));
}

void QtDataProcessDialogs::showReplayError(const std::vector<std::string>& lines) {
    // The lines become one text, one line each.
    QMessageBox::warning(parent_, "ZORVANEK NMR", toQStringList(lines).join('\n'));
}

} // namespace znmr::app
