#pragma once

// What the Data Process model's tests share: a data set filled with known values and saved,
// dialogs that answer from queues and record what was asked, a listener that counts, and a page
// built of them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/model/data_process_model.h"
#include "common/dispatcher.h"
#include "plot_records.h"
#include "temp_dir.h"

namespace znmr::test {

// `records` records of `al` points, real k + 1 + 10r and imaginary 1 at point k of record r.
inline void fill(TFID_2D& set, std::uint32_t records, std::uint32_t al) {
    fillRecords(set, records, al, [](std::uint32_t r, std::uint32_t k) {
        return std::complex<double>(k + 1.0 + 10.0 * r, 1.0);
    });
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

// A saved pair of `records` records of `al` points (see fill); returns the parameter file, the
// name the open dialog gives.
inline std::string savedPair(const TempDir& dir, const std::string& name, std::uint32_t records,
                             std::uint32_t al) {
    TFID_2D set(10, al);
    fill(set, records, al);
    const std::string base = (dir.path() / name).string();
    set.SaveToFile(base);
    dir.write(name + ".sm2p", "point=" + std::to_string(al) + "\r\ndw=10\r\nsf1=300\r\n");
    return base + ".sm2p";
}

// One page: its data, plots, dialogs and model, with a dispatcher run by the test.
struct Page {
    explicit Page(app::DataProcessModel::Options options = {std::filesystem::temp_directory_path()})
        : model{processed, plots, dialogs, dispatcher, std::move(options)} {
        model.setListener(&events);
    }

    // The long operations (reading a data file, the covariance) run on a worker; their result
    // comes back through the dispatcher. False: not back in time.
    bool finish() {
        return dispatcher.runUntil([&] { return !model.state().busy; }, std::chrono::seconds(30));
    }
    // Reads `file` as the open dialog's answer, to the end of the read.
    void readFile(const std::string& file) {
        dialogs.files.push_back(file);
        model.readFIDButtonClick();
        ASSERT_TRUE(finish());
    }

    TFID_2D acquired{1.0f, 1};
    TFID_2D processed{1.0f, 1};
    app::PlotInteraction plots{accessTo(acquired), accessTo(processed)};
    FakeDialogs dialogs;
    Events events;
    QueueDispatcher dispatcher;
    app::DataProcessModel model;
};

} // namespace znmr::test
