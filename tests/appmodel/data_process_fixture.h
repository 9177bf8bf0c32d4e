#pragma once

// What the Data Process model's tests share: a data set filled with known values, dialogs that
// answer from queues and record what was asked, and a listener that counts.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/model/data_process_model.h"

namespace znmr::test {

inline app::PlotInteraction::Access accessTo(TFID_2D& set) {
    return [&set](const std::function<void(TFID_2D&)>& fn) { fn(set); };
}

// `records` records of `al` points, real k + 1 + 10r and imaginary 1 at point k of record r.
inline void fill(TFID_2D& set, std::uint32_t records, std::uint32_t al) {
    set.clear();
    set.setAl(al);
    for (std::uint32_t r = 0; r < records; ++r) {
        set.add();
        TFID& f = set.FID.back();
        for (std::uint32_t k = 0; k < al; ++k) {
            f.real.sig[k] = k + 1.0 + 10.0 * r;
            f.imag.sig[k] = 1.0;
        }
        f.updateAbs();
    }
    set.setDw(10);
    set.Fxini = 0;
    set.Fxfin = al - 1;
}

// The file dialogs give the queued names in turn (none when the queue is empty: cancelled).
class FakeDialogs : public app::DataProcessDialogs {
public:
    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::optional<std::string> chooseFile(app::DataFileChooser which) override {
        asked.push_back(which);
        return next(files);
    }
    std::optional<std::string> chooseSaveFile(app::DataSaveChooser which) override {
        saveAsked.push_back(which);
        return next(saves);
    }
    void showReplayError(const std::vector<std::string>& lines) override { replayErrors = lines; }

    std::vector<std::string> messages;
    std::deque<std::string> files;
    std::deque<std::string> saves;
    std::vector<app::DataFileChooser> asked;
    std::vector<app::DataSaveChooser> saveAsked;
    std::vector<std::string> replayErrors;

private:
    static std::optional<std::string> next(std::deque<std::string>& queue) {
        if (queue.empty())
            return std::nullopt;
        std::string f = queue.front();
        queue.pop_front();
        return f;
    }
};

class Events : public app::DataProcessListener {
public:
    void pageChanged() override { ++changes; }
    void plotRedrawRequested() override { ++draws; }
    int changes = 0;
    int draws = 0;
};

} // namespace znmr::test
