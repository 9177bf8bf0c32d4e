#pragma once

// The editor page's dialogs for window tests: every question is answered Yes and recorded, the
// messages are recorded, and the file dialogs hand out the scripted choices in turn (none left:
// cancelled), recording which dialog was asked.

#include <QStringList>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/editor_page.h"

namespace znmr::test {

struct ScriptedEditorDialogs final : app::EditorDialogs {
    app::Answer ask(const std::string& question) override {
        questions << QString::fromStdString(question);
        return app::Answer::yes;
    }
    void showMessage(const std::string& text) override { messages << QString::fromStdString(text); }
    std::optional<std::string> chooseFile(app::FileChooser which, const std::string&,
                                          const std::string&) override {
        asked.push_back(which);
        if (choices.empty())
            return std::nullopt;
        auto c = choices.front();
        choices.pop_front();
        return c;
    }
    QStringList questions;
    QStringList messages;
    std::vector<app::FileChooser> asked;
    std::deque<std::string> choices;
};

} // namespace znmr::test
