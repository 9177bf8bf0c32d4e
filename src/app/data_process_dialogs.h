#pragma once

// The Data Process page's questions to the operator, asked through Qt's dialogs.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "app/model/data_process_model.h"

namespace znmr::app {

// Qt's message boxes and file dialogs; a failed replay is shown in a message box.
class QtDataProcessDialogs : public DataProcessDialogs {
public:
    explicit QtDataProcessDialogs(QWidget* parent) : parent_(parent) {}
    void showMessage(const std::string& text) override;
    std::optional<std::string> chooseFile(DataFileChooser which) override;
    std::optional<std::string> chooseSaveFile(DataSaveChooser which) override;
    void showReplayError(const std::vector<std::string>& lines) override;

private:
    QWidget* parent_;
};

} // namespace znmr::app
