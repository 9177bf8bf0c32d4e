// The page's tools that act on the set without entering the operation list, the worker of the
// long operations with the matrix root, and the recipes of the list.

#include <exception>
#include <filesystem>
#include <utility>

#include "app/model/data_process_model.h"
#include "common/text_file.h"
#include "data/process_recipe.h"

namespace znmr::app {

namespace {

const std::string fileMissing = "File does not exist.";
const std::string recipeWriter = "the Data Process page";

} // namespace

// Runs a tool and turns a std::exception into a message box and false. Callers test the result
// before they touch the page's state, so a tool that throws stops the click there. A thrown type
// outside std::exception passes through.
bool DataProcessModel::guarded(const std::function<void()>& tool) {
    try {
        tool();
        return true;
    } catch (const std::exception& e) {
        dialogs_.showMessage(e.what());
        return false;
    }
}

// The way by which made data replaces the page's set. It refuses while busy, because a running
// root matrix ends by storing its own result in processed_ and would overwrite the new set. A
// message ends the call with the old set and list kept.
void DataProcessModel::takeNewData(NewData made, bool lastRecord) {
    if (state_.busy)
        return;
    if (made.message) {
        dialogs_.showMessage(*made.message);
        return;
    }
    if (!made.clearsOperations())
        return;
    list_ = ProcessList{};
    state_.listNote = process_list_text::newData;
    // Read before the move below replaces processed_, so that the new set keeps the vertical scale
    // in use. A page without data starts from 1.
    const float plotScale = hasData() ? processed_.plotScale : 1.0f;
    processed_ = std::move(*made.data);
    processed_.plotScale = plotScale;
    processed_.autoscale = plots_.procAutoScale();
    // With lastRecord, 5 records give index 4. The subtraction is unsigned and needs at least one
    // record, which generateNoise ensures by refusing a count below 1.
    processed_.currentFID = lastRecord ? processed_.length_2D() - 1 : 0;
    fitRanges(true);
    plots_.ProcIniTrackBarChange(0);
    finToMaximum();
    updateNavigation();
    updateProcPlotOption();
    applyProcStyle();
    keepRaw();
    changed();
    redraw();
}

// ------------------------------------------------------------------------- creating data

void DataProcessModel::createFIDFromTextButtonClick(const std::string& sf1Text,
                                                    const std::string& dwText,
                                                    const std::vector<std::string>& rows) {
    takeNewData(createFIDFromText(sf1Text, dwText, rows), false);
}

// An empty optional means that the user cancelled or that the file was absent or could not be
// read, so the caller keeps the rows it has. The last two have already been reported.
std::optional<std::vector<std::string>> DataProcessModel::Button5Click() {
    const auto file = dialogs_.chooseFile(DataFileChooser::text);
    if (!file)
        return std::nullopt;
    if (!std::filesystem::exists(*file)) {
        dialogs_.showMessage(fileMissing);
        return std::nullopt;
    }
    std::vector<std::string> rows;
    if (!guarded([&] { rows = readLines(*file); }))
        return std::nullopt;
    return rows;
}

void DataProcessModel::noiseGenerateButtonClick(const std::string& alText,
                                                const std::string& length2DText,
                                                const std::string& amplitudeText) {
    NewData made;
    // Bad input arrives in two ways: a malformed integer throws and is shown by guarded, while a
    // bad amplitude or a count out of range comes back in made.message and is shown by
    // takeNewData.
    if (guarded([&] {
            made = generateNoise(alText, length2DText, amplitudeText, options_.noiseSeeds);
        }))
        takeNewData(std::move(made), true);
}

// ---------------------------------------------------------------------------- small tools

void DataProcessModel::aliasButtonClick(const std::string& numberText) {
    // Tells a quiet refusal from a change: aliasFID returns false, without a message, when there
    // isn't exactly one record or the number is 1 or less. Then nothing needs refreshing.
    bool aliased = false;
    if (!guarded([&] { aliased = aliasFID(processed_, numberText); }) || !aliased)
        return;
    directEdit();
    updateNavigation();
    changed();
    redraw();
}

void DataProcessModel::absMaxButtonClick(const std::string& carrierText,
                                         const std::string& gammaText) {
    if (!hasData())
        return;
    // Filled aside, so that a carrier or ratio that fails to convert leaves the memo with its
    // former lines.
    std::vector<std::string> lines;
    if (!guarded([&] { lines = fieldAtPeakLines(processed_, carrierText, gammaText); }))
        return;
    plots_.clearReturnValueArray();
    state_.fieldMemo = std::move(lines);
    changed();
}

void DataProcessModel::fieldSaveButtonClick() {
    const auto file = dialogs_.chooseSaveFile(DataSaveChooser::field);
    if (file)
        guarded([&] { saveTextLines(state_.fieldMemo, *file); });
}

void DataProcessModel::snrButtonClick() {
    // The line exists only for a set of exactly one record, which also covers the page without
    // data. Results are added below earlier ones, not put in their place.
    if (const auto line = snrLine(processed_)) {
        state_.snrMemo.push_back(*line);
        changed();
    }
}

void DataProcessModel::sigmaNButtonClick() {
    if (!hasData())
        return;
    const auto file = dialogs_.chooseSaveFile(DataSaveChooser::amplitudePhase);
    if (file)
        guarded([&] { saveTextLines(phaseDeviationLines(processed_), *file); });
}

void DataProcessModel::sqrtButtonClick() {
    if (hasData()) {
        squareRootParts(processed_);
        directEdit();
    }
}

void DataProcessModel::sqrTestButtonClick() {
    if (!hasData())
        return;
    // A refusal returns before directEdit, so the page records an edit only when the squaring
    // succeeded.
    if (const auto refusal = squareTest(processed_)) {
        dialogs_.showMessage(*refusal);
        return;
    }
    directEdit();
    showFirstRecord();
}

// -------------------------------------------------------------------------------- output

void DataProcessModel::Button1Click(bool textData, bool separateReIm) {
    if (!hasData())
        return;
    const auto file = dialogs_.chooseSaveFile(DataSaveChooser::processed);
    if (file)
        guarded([&] { saveProcessedDataFiles(processed_, *file, textData, separateReIm); });
}

void DataProcessModel::exportAmpAndPhaseButtonClick(bool reversePhase) {
    if (!hasData())
        return;
    const auto file = dialogs_.chooseSaveFile(DataSaveChooser::amplitudePhase);
    if (file)
        guarded([&] { exportAmplitudeAndPhase(processed_, *file, reversePhase); });
}

// -------------------------------------------------------------------------- direct edits

void DataProcessModel::appendApplyButtonClick(const std::string& realText,
                                              const std::string& imagText, bool append) {
    // addPoint returns no refusal both when it added a point and when the set has no record.
    // Comparing the point count before and after tells the two apart.
    const std::uint32_t before = processed_.al();
    if (const auto refusal = addPoint(processed_, realText, imagText,
                                      append ? PointPlace::append : PointPlace::prepend)) {
        dialogs_.showMessage(*refusal);
        return;
    }
    if (processed_.al() == before)
        return;
    directEdit();
    // A range that ended at the last point still ends there after a point is prepended.
    const bool finAtLast =
        plots_.controls(Plot::processing).fin.position + 1 == static_cast<int>(before);
    // finAtLast is worked out above this call, from the old count and the position the user left.
    // With 1024 points before, a position of 1023 counts as the last point, and one of 500 does
    // not.
    fitRanges(false);
    if (append) {
        finToMaximum();
    } else {
        plots_.ProcIniTrackBarChange(0);
        if (finAtLast)
            finToMaximum();
    }
    changed();
    redraw();
}

void DataProcessModel::appendFIDButtonClick() {
    if (!hasData())
        return;
    const auto file = dialogs_.chooseFile(DataFileChooser::fid);
    if (!file)
        return;
    // Two kinds of failure are kept apart: a read that throws is shown by guarded, and a point
    // count that differs comes back as a refusal. Either one returns before the page is updated.
    std::optional<std::string> refusal;
    if (!guarded([&] { refusal = appendFIDsFromFile(processed_, *file); }))
        return;
    if (refusal) {
        dialogs_.showMessage(*refusal);
        return;
    }
    directEdit();
    updateNavigation();
    // These two tools name the record shown as well: "1/5" beside the record edit.
    state_.currentFIDLabel = currentFIDLabelText(processed_);
    changed();
    redraw();
}

void DataProcessModel::toggleTimeFrequencyButtonClick() {
    if (!hasData())
        return;
    toggleTimeFrequency(processed_);
    directEdit();
    redraw();
}

void DataProcessModel::reverseFIDOrderButtonClick() {
    if (!hasData())
        return;
    reverseArrayOrder(processed_);
    directEdit();
    redraw();
}

void DataProcessModel::Button2Click() {
    if (hasData() && longitudinalZeroFill(processed_)) {
        directEdit();
        updateNavigation();
        state_.currentFIDLabel = currentFIDLabelText(processed_);
        changed();
    }
}

void DataProcessModel::mriProcessButtonClick() {
    if (hasData()) {
        mriTransform(processed_);
        directEdit();
    }
}

// ------------------------------------------------------------------------ long operations

// What a job's worker shares with the main thread. Progress is posted only when the last post
// has run, so that a busy main thread never finds its queue filled by it.
struct DataProcessModel::Job {
    // The two values are stored one after the other and read when the post runs, not when it was
    // made. What is shown is therefore the latest progress, even if several reports came in
    // between.
    std::atomic<std::uint32_t> position{0};
    std::atomic<std::uint32_t> maximum{0};
    std::atomic<bool> progressPosted{false};
    std::mutex doneMutex;
    JobDone done; // set by the worker, taken once on the main thread
};

// Starts the work on its own thread and marks the page busy until complete() runs. work gets a
// progress callback and a stop flag and returns the function to be run on the main thread; it must
// not touch the model's state itself.
void DataProcessModel::startJob(JobWork work, JobProgress shown) {
    state_.busy = true;
    changed();
    job_ = std::make_shared<Job>();
    // The thread owns a share of the job but only a weak link to the model, so a late post can
    // find the model gone. The dispatcher is held by reference and must outlive the worker.
    // Assigning over an earlier jthread joins it first.
    worker_ = std::jthread([work = std::move(work), shown = std::move(shown), job = job_,
                            alive = std::weak_ptr<DataProcessModel*>(alive_),
                            &dispatcher = dispatcher_](std::stop_token stop) {
        // The work polls a plain atomic flag, so the stop token is bridged to one. The callback is
        // declared after the flag and is thus destroyed before it; it fires at once if the stop
        // was already requested.
        std::atomic<bool> stopped{false};
        const std::stop_callback onStop(stop, [&stopped] { stopped = true; });
        const JobProgress progress = [&](std::uint32_t position, std::uint32_t maximum) {
            job->position = position;
            job->maximum = maximum;
            if (!shown || job->progressPosted.exchange(true))
                return;
            dispatcher.post([alive, job, shown] {
                // Cleared before the values are read. A report that comes after this posts again,
                // and one that came before has already stored its values, so the latest progress
                // is not lost.
                job->progressPosted = false;
                if (alive.lock())
                    shown(job->position, job->maximum);
            });
        };
        JobDone done = work(progress, stopped);
        // A worker that sees the stop request here drops its result: nothing is stored or posted,
        // and its done function does not run.
        if (stop.stop_requested())
            return;
        {
            const std::lock_guard lock(job->doneMutex);
            job->done = std::move(done);
        }
        dispatcher.post([alive, job] {
            if (const auto model = alive.lock())
                (*model)->complete(*job);
        });
    });
}

// Reached from the worker's post and from finishLongOperation, whichever comes first. The exchange
// leaves done empty, so the second caller finds nothing and returns, and the result is applied
// once.
void DataProcessModel::complete(Job& job) {
    JobDone done;
    {
        const std::lock_guard lock(job.doneMutex);
        done = std::exchange(job.done, {});
    }
    if (!done)
        return;
    // Cleared before done() so that the result is applied, and the page redrawn, with the page
    // already free.
    state_.busy = false;
    done();
}

// Waits for the running job and applies its result at once. It blocks the calling thread until the
// work has ended, and requests no stop. The post still in the queue later finds done empty.
void DataProcessModel::finishLongOperation() {
    if (!state_.busy || !job_)
        return;
    if (worker_.joinable())
        worker_.join();
    complete(*job_);
}

void DataProcessModel::rootMatrixApplyButtonClick() {
    if (!hasData() || state_.busy)
        return;
    if (const auto refusal = rootMatrixRefusal(processed_)) {
        dialogs_.showMessage(*refusal);
        return;
    }
    // Set before startJob, which calls changed() itself, so the first refresh already shows the
    // root as running at 0 of 0.
    state_.rootRunning = true;
    state_.rootPosition = 0;
    state_.rootMaximum = 0;
    startJob(
        [this, copy = processed_](const JobProgress& progress,
                                  const std::atomic<bool>& stop) mutable {
            // Held by shared_ptr because the returned lambda's captures are const when it runs:
            // moving out of a value captured directly would copy the whole matrix, while the
            // pointed-to outcome can really be moved.
            auto outcome = std::make_shared<RootMatrixOutcome>(
                computeRootMatrix(std::move(copy), progress, stop));
            return JobDone([this, outcome] { rootMatrixDone(std::move(*outcome)); });
        },
        [this](std::uint32_t position, std::uint32_t maximum) {
            state_.rootPosition = position;
            state_.rootMaximum = maximum;
            changed();
        });
}

// Runs on the main thread through complete(). An outcome that was stopped has neither message nor
// data, and then only the running state is cleared.
void DataProcessModel::rootMatrixDone(RootMatrixOutcome outcome) {
    state_.rootRunning = false;
    if (outcome.message)
        dialogs_.showMessage(*outcome.message);
    if (outcome.data) {
        processed_ = std::move(*outcome.data);
        directEdit();
        showFirstRecord();
        return;
    }
    changed();
}

// ------------------------------------------------------------------------------- recipes

std::string recipeFileName(const std::string& chosen) {
    // Load recipe offers *.recipe: a name typed without an extension gets it.
    return std::filesystem::path(chosen).extension().empty() ? chosen + ".recipe" : chosen;
}

void DataProcessModel::saveRecipeButtonClick() {
    const auto file = dialogs_.chooseSaveFile(DataSaveChooser::recipe);
    if (file)
        guarded([&] { writeRecipeFile(recipeFileName(*file), recipeOf(list_), recipeWriter); });
}

void DataProcessModel::loadRecipeButtonClick() {
    // A running root matrix would later replace the set the recipe had changed, so loading waits
    // until the page is free.
    if (state_.busy)
        return;
    const auto file = dialogs_.chooseFile(DataFileChooser::recipe);
    if (!file)
        return;
    std::vector<std::string> steps;
    if (!guarded([&] { steps = readRecipeFile(*file); }))
        return;
    // The steps act on the set and the list together. The refresh below runs with or without a
    // fault. The index counts from 0, so a fault at index 2 is reported as step 3.
    const auto fault = applyRecipe(steps, processed_, list_);
    state_.listNote.clear(); // the list has moved on since the load the note told of
    if (fault)
        dialogs_.showMessage("Recipe step " + std::to_string(fault->index + 1) + " \"" +
                             fault->step + "\": " + fault->message);
    fitRanges(true);
    updateNavigation();
    changed();
    redraw();
}

} // namespace znmr::app
