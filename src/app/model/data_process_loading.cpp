// The navigation through arrayed data and the loaders of the Data Process page: a saved file
// pair, the latest acquisition (passed through a file in the cache folder), Bruker and Varian
// experiment folders, and the replay of the operation list on what was loaded.
#include "app/model/data_process_model.h"

#include <cstdint>
#include <cstdlib>
#include <exception>

#include "common/number_format.h"

namespace znmr::app {

namespace fs = std::filesystem;

namespace {

std::string notAnInteger(const std::string& text) {
    return "'" + text + "' is not a valid integer value";
}

// An empty record gives 0; the unsigned al - 1 would wrap to a huge number.
int lastPoint(std::uint32_t al) {
    return al < 1 ? 0 : static_cast<int>(al - 1);
}

} // namespace

// Only reads the environment; the choice of folder is made by the overload below, which depends on
// nothing but its arguments.
fs::path defaultCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    return defaultCacheFolder(xdg != nullptr ? std::optional<std::string>(xdg) : std::nullopt,
                              home != nullptr ? home : "");
}

fs::path defaultCacheFolder(const std::optional<std::string>& xdgCacheHome,
                            const std::string& home) {
    // An unset, empty or relative XDG_CACHE_HOME falls back to .cache under the home folder;
    // /tmp/c would give /tmp/c/zorvanek-nmr.
    const fs::path cache = xdgCacheHome && fs::path(*xdgCacheHome).is_absolute()
                               ? fs::path(*xdgCacheHome)
                               : fs::path(home) / ".cache";
    return cache / "zorvanek-nmr";
}

// ------------------------------------------------------------------------------ navigation

void DataProcessModel::nextFIDButtonClick() {
    if (!hasData())
        return;
    // Wraps round: with 4 records, the step after index 3 goes to 0, and so does an index that is
    // already too large.
    processed_.currentFID =
        processed_.currentFID + 1 >= processed_.length_2D() ? 0 : processed_.currentFID + 1;
    updateNavigation();
    changed();
    redraw();
}

void DataProcessModel::prevFIDButtonClick() {
    if (!hasData())
        return;
    // The index is unsigned, so 0 is caught before the subtraction and wraps to the last record;
    // an index beyond the count lands there too.
    processed_.currentFID =
        processed_.currentFID == 0 || processed_.currentFID > processed_.length_2D()
            ? processed_.length_2D() - 1
            : processed_.currentFID - 1;
    updateNavigation();
    changed();
    redraw();
}

void DataProcessModel::currentFIDEditEnter() {
    if (!hasData()) {
        state_.currentFIDEdit.clear();
        changed();
        return;
    }
    const auto n = parseInteger(state_.currentFIDEdit);
    if (!n) {
        dialogs_.showMessage(notAnInteger(state_.currentFIDEdit));
        return;
    }
    const long long count = processed_.length_2D();
    // The field counts from 1 and currentFID from 0. With 4 records, typing 9 shows the fourth
    // (index 3) and typing 0 or less shows the first.
    const long long k = std::clamp(*n, 1LL, count);
    processed_.currentFID = static_cast<std::uint32_t>(k - 1);
    updateNavigation();
    changed();
    redraw();
}

// --------------------------------------------------------------------------------- loading

void DataProcessModel::resetProcessedView() {
    processed_.currentFID = 0;
    updateNavigation();
    const int last = lastPoint(processed_.al());
    plots_.setTrackBarMaximum(Plot::processing, RangeBar::ini, last);
    plots_.setTrackBarMaximum(Plot::processing, RangeBar::fin, last);
    showFullRangeOfNewLength();
    changed();
    redraw();
}

void DataProcessModel::showFullRangeOfNewLength() {
    const std::uint32_t al = processed_.al();
    // fitToLength stands first so that it is called for short records too. The set's own range is
    // rewritten only when it returns true and there are at least two points: 1024 points give 0 to
    // 1023.
    if (!plots_.fitToLength(Plot::processing, al) || al < 2)
        return;
    processed_.Fxini = 0;
    processed_.Fxfin = al - 1;
    processed_.FxRange = static_cast<std::int32_t>(al - 1);
}

// The flags are copied even without data, so that a set loaded later already carries them; only
// the redraw needs data.
void DataProcessModel::updateProcPlotOption() {
    const PlotControls& c = plots_.controls(Plot::processing);
    processed_.plotReal = c.real;
    processed_.plotImag = c.imag;
    processed_.plotAbs = c.abs;
    // New data is a new set: the axis chosen stays.
    processed_.ppmAxisShown = c.ppmAxis;
    if (hasData())
        redraw();
}

void DataProcessModel::applyProcStyle() {
    options_.applyProcStyle(processed_);
    if (hasData())
        redraw();
}

std::string replayStoppedNote(std::size_t step) {
    return "The list stopped at step " + std::to_string(step) +
           ": the steps from it on are not applied and were removed.";
}

namespace {

// The first `count` elements of a list, without element `skip`, listed anew: numbered again,
// and neighbours of one kind folded as the buttons fold them.
ProcessList listed(const ProcessList& list, std::size_t count, std::size_t skip = SIZE_MAX) {
    // A count of 5 with skip 2 keeps elements 0, 1, 3 and 4. The default skip, SIZE_MAX, matches
    // no index, so nothing is left out.
    ProcessList kept;
    const auto& items = list.operations().Items;
    for (std::size_t i = 0; i < count && i < items.size(); ++i)
        if (i != skip)
            kept.list(*items[i]);
    return kept;
}

// What the operator set up to look at the set, carried over to the set replayed anew.
void keepView(const TFID_2D& from, TFID_2D& to) {
    // Only display state is copied. The records and their length stay those of the target, so the
    // caller has to bring the range and currentFID back within its bounds.
    to.currentFID = from.currentFID;
    to.Fxini = from.Fxini;
    to.Fxfin = from.Fxfin;
    to.xPointLeft = from.xPointLeft;
    to.FvOffset = from.FvOffset;
    to.pivot = from.pivot;
    to.autoscale = from.autoscale;
    to.receiverScale = from.receiverScale;
    to.plotScale = from.plotScale;
    to.plotOffset = from.plotOffset;
    to.plotReal = from.plotReal;
    to.plotImag = from.plotImag;
    to.plotAbs = from.plotAbs;
    to.plotMode = from.plotMode;
    to.ppmAxisShown = from.ppmAxisShown;
    to.style = from.style;
    to.penStyle = from.penStyle;
}

} // namespace

// Applies the list to processed_ in place, so the set must be freshly loaded: steps already
// applied to it would be applied a second time. Returns false only when a step failed; an emptied
// list counts as success.
bool DataProcessModel::replayOperations() {
    if (!autoProcess_) {
        list_ = ProcessList{};
        state_.listNote = process_list_text::emptied;
        changed();
        return true;
    }
    const auto& items = list_.operations().Items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i]->Process(processed_) != 0) {
            dialogs_.showReplayError({"Data-process error:", items[i]->errorMessage});
            // A failure at index 2 keeps steps 0 and 1, both applied and listed, and the note
            // names step 3. The reference items points into the list replaced here, so it must not
            // be read after this line.
            list_ = listed(list_, i);
            state_.listNote = replayStoppedNote(i + 1);
            fitRanges(false);
            changed();
            redraw();
            return false;
        }
    }
    state_.listNote = process_list_text::replayed;
    fitRanges(false);
    changed();
    redraw();
    return true;
}

void DataProcessModel::keepRaw() {
    // The whole set is copied, records included. This has to happen before a step changes the
    // records, since undo and delete start again from this copy.
    raw_ = processed_;
}

// Steps are not inverted: removing one means taking the raw set and applying the remaining ones
// again. The caller must have checked that raw_ holds a set, and must pass a list other than
// list_, which is emptied before kept is read.
void DataProcessModel::replayFromRaw(const ProcessList& kept) {
    // Works on a copy, so that raw_ stays unprocessed for the next undo.
    TFID_2D data = *raw_;
    // The view is taken from processed_ before the next line overwrites it.
    keepView(processed_, data);
    processed_ = std::move(data);
    list_ = ProcessList{};
    state_.listNote.clear();
    const auto& items = kept.operations().Items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i]->Process(processed_) != 0) {
            dialogs_.showMessage(items[i]->errorMessage);
            list_ = listed(kept, i);
            state_.listNote = replayStoppedNote(i + 1);
            break;
        }
        // A step is listed only once it has succeeded, so the list matches what was done to the
        // data.
        list_.list(*items[i]);
    }
    // The steps taken away may have made the records longer or the set larger.
    const std::uint32_t al = processed_.al();
    const std::uint32_t last = al < 1 ? 0 : al - 1;
    // The start may be at most the last point but one: for records of 512 points, a start of 700
    // becomes 510.
    if (processed_.Fxini > (al < 2 ? 0 : al - 2))
        processed_.Fxini = al < 2 ? 0 : al - 2;
    if (processed_.currentFID >= processed_.length_2D())
        processed_.currentFID = 0;
    fitRanges(true);
    // An end of 0 is treated as not set and opens to the last point, as does an end beyond the
    // record.
    if (processed_.Fxfin == 0 || processed_.Fxfin > last)
        processed_.Fxfin = last;
    // The bars are moved last, to the limits already corrected above.
    plots_.ProcIniTrackBarChange(static_cast<int>(processed_.Fxini));
    plots_.ProcFinTrackBarChange(static_cast<int>(processed_.Fxfin));
    updateNavigation();
    changed();
    redraw();
}

void DataProcessModel::undoButtonClick() {
    if (!undoEnabled())
        return;
    // Without a raw copy there is nothing to replay from, so the list and the data stay as they
    // are.
    if (!raw_) {
        dialogs_.showMessage(process_list_text::directEdits);
        return;
    }
    // Lines and operations are counted alike here, so one line less drops the last operation. The
    // subtraction relies on undoEnabled() having ruled out an empty list.
    replayFromRaw(listed(list_, list_.lines().size() - 1));
}

void DataProcessModel::deleteStepButtonClick(std::size_t line) {
    if (!undoEnabled() || line >= list_.lines().size())
        return;
    if (!raw_) {
        dialogs_.showMessage(process_list_text::directEdits);
        return;
    }
    replayFromRaw(listed(list_, list_.lines().size(), line));
}

// Loads in two stages: the parameters at once, into processed_, then the records in a job that
// works on its own copy of the set and hands it to dataRead. So readPar may refer to the caller's
// locals, but readData is moved into the job, can outlive this call and must own what it captures.
void DataProcessModel::loadFile(const std::string& label,
                                const std::function<void(TFID_2D&)>& readPar, DataReader readData) {
    try {
        // Taken before readPar can overwrite it and put back below, so a new file keeps the
        // vertical scale of the data on show; without data it is 1.
        const float plotScale = hasData() ? processed_.plotScale : 1.0f;
        readPar(processed_);
        state_.fileNameLabel = label;
        const std::uint32_t al = processed_.al();
        const std::uint32_t last = al < 1 ? 0 : al - 1;
        const std::uint32_t beforeLast = al < 2 ? 0 : al - 2;
        // Limits the range to the new record length: for 1024 points, an end of 4095 becomes 1023
        // and a start beyond 1022 becomes 1022. An end of 0 opens to the last point.
        if (processed_.Fxfin > last)
            processed_.Fxfin = last;
        if (processed_.Fxini > beforeLast)
            processed_.Fxini = beforeLast;
        if (processed_.Fxfin == 0)
            processed_.Fxfin = last;
        processed_.plotScale = plotScale;
        processed_.autoscale = plots_.procAutoScale();
        // The old records go before the bars move, so that the bars' rules do not fit the
        // range to records of the old length.
        processed_.clear();
        plots_.setTrackBarMaximum(Plot::processing, RangeBar::ini, static_cast<int>(beforeLast));
        plots_.setTrackBarMaximum(Plot::processing, RangeBar::fin, static_cast<int>(last));
        plots_.ProcIniTrackBarChange(static_cast<int>(processed_.Fxini));
        plots_.ProcFinTrackBarChange(static_cast<int>(processed_.Fxfin));
    } catch (const std::exception& e) {
        // Parameters that cannot be read end the load before a job starts; the file label changes
        // only after readPar has succeeded.
        dialogs_.showMessage(e.what());
        resetProcessedView();
        return;
    }
    state_.dataReading = true;
    state_.readPosition = 0;
    state_.readMaximum = 0;
    // The set holds no records now, so its copy is only its parameters and display state.
    startJob(
        [this, set = processed_, readData = std::move(readData)](const JobProgress& progress,
                                                                 const std::atomic<bool>&) mutable {
            // Adapts the reader's progress calls to the job's. A job report needs position and
            // maximum together, while the reader gives the maximum once in show(), so it is
            // remembered here.
            struct Forward : ProgressIndicator {
                explicit Forward(const JobProgress& to) : to_(to) {}
                void show(std::uint32_t maximum) override {
                    maximum_ = maximum;
                    to_(0, maximum);
                }
                void position(std::uint32_t value) override { to_(value, maximum_); }
                void hide() override {}
                const JobProgress& to_;
                std::uint32_t maximum_ = 0;
            } forward(progress);
            // A fault is carried out of the job as text, which leaves the message to dataRead and
            // keeps the records read so far.
            std::optional<std::string> fault;
            try {
                readData(set, forward);
            } catch (const std::exception& e) {
                fault = e.what();
            }
            // The records read before a fault stay, as whole records.
            auto data = std::make_shared<TFID_2D>(std::move(set));
            // The records are moved out of the shared set, so this callable is good for one call.
            return JobDone([this, data, fault] { dataRead(std::move(*data), fault); });
        },
        [this](std::uint32_t position, std::uint32_t maximum) {
            state_.readPosition = position;
            state_.readMaximum = maximum;
            changed();
        });
}

// Ends what loadFile began: the job's set replaces the one whose records were cleared. Only a read
// without fault goes on to replay the operation list.
void DataProcessModel::dataRead(TFID_2D data, const std::optional<std::string>& fault) {
    state_.dataReading = false;
    processed_ = std::move(data);
    if (!fault) {
        afterLoad();
        return;
    }
    dialogs_.showMessage(*fault);
    // The records read before the fault are shown as they are: no step of the list was
    // applied to them.
    list_ = ProcessList{};
    state_.listNote = process_list_text::unreadable;
    keepRaw();
    resetProcessedView();
}

// The order matters: the raw copy is made once view and style are set, but before the replay
// changes the records. Made after it, undo would start from processed data.
void DataProcessModel::afterLoad() {
    resetProcessedView();
    applyProcStyle();
    keepRaw();
    replayOperations();
}

void DataProcessModel::readFIDButtonClick() {
    // A load is refused while a job runs, because the job's result would overwrite processed_.
    if (state_.busy)
        return;
    const auto file = dialogs_.chooseFile(DataFileChooser::fid);
    if (!file)
        return;
    loadFile(
        *file, [&](TFID_2D& set) { readOwnParameters(set, *file); },
        [file = *file](TFID_2D& set, ProgressIndicator& progress) {
            set.Readsm2dFile(file, progress);
            set.applySavedDomains();
        });
}

// Brings the latest acquisition over by saving it to a file and reading that back, so both pages
// hold separate sets. Unlike loadFile it does all this within the call, without a job.
void DataProcessModel::getCurrentFIDButtonClick() {
    if (state_.busy)
        return;
    const fs::path file = options_.cacheFolder / "temporaryFID.sm2d";
    bool acquired = false;
    float dw = 0;
    std::uint32_t al = 0;
    float sf1 = 0;
    std::string delayName; // the data file keeps no delays: they come across beside it
    std::vector<double> delays;
    try {
        const auto& access = plots_.access(Plot::acquisition);
        if (!access)
            return;
        // The acquired set is touched only inside this callback; what is needed later is copied
        // into locals.
        access([&](TFID_2D& set) {
            if (set.length_2D() == 0)
                return;
            acquired = true;
            state_.fileNameLabel = "This is the latest acquired data.";
            fs::create_directories(options_.cacheFolder);
            set.SaveToFile(file.string());
            dw = set.dw();
            al = set.al();
            sf1 = set.sf1();
            delayName = set.arrayedDelayName;
            delays = set.arrayedDelaysSeconds;
        });
    } catch (const std::exception& e) {
        dialogs_.showMessage(e.what());
        changed();
        return;
    }
    // No records were acquired: the Data Process page keeps its present data.
    if (!acquired)
        return;
    // The range and scale on show are saved here because the new set assigned below would lose
    // them.
    const std::uint32_t xPointLeft = processed_.xPointLeft;
    const std::uint32_t xini = processed_.Fxini;
    const std::uint32_t xfin = processed_.Fxfin;
    const float plotScale = hasData() ? processed_.plotScale : 1.0f;
    processed_ = TFID_2D(dw, al);
    processed_.setSf1(sf1);
    processed_.arrayedDelayName = std::move(delayName);
    processed_.arrayedDelaysSeconds = std::move(delays);
    try {
        processed_.Readsm2dFile(file.string());
    } catch (const std::exception& e) {
        dialogs_.showMessage(e.what());
    }
    processed_.xPointLeft = xPointLeft;
    processed_.Fxini = xini;
    processed_.Fxfin = xfin;
    processed_.plotScale = plotScale;
    processed_.autoscale = plots_.procAutoScale();
    // The new set knows nothing of the parts chosen for the plot, so they are copied from the
    // controls again.
    updateProcPlotOption();
    afterLoad();
}

void DataProcessModel::importAvanceButtonClick() {
    if (state_.busy)
        return;
    const auto file = dialogs_.chooseFile(DataFileChooser::bruker);
    if (!file)
        return;
    // The chosen file only points to the experiment: picking 7/acqus loads the folder 7, whose
    // path also becomes the label.
    const fs::path folder = fs::path(*file).parent_path();
    loadFile(
        folder.string(),
        [&](TFID_2D& set) { readAvanceParameters(set, (folder / "acqus").string()); },
        [folder](TFID_2D& set, ProgressIndicator& progress) {
            // A multi-record experiment keeps its records in "ser", a single one in "fid".
            const fs::path ser = folder / "ser";
            set.ReadAvanceDataFile((fs::exists(ser) ? ser : folder / "fid").string(), progress);
        });
}

// Takes the same path as the Bruker import, with procpar for the parameters and fid for the
// records. This reader is given no progress indicator, so no position is reported while it works.
void DataProcessModel::Button3Click() {
    if (state_.busy)
        return;
    const auto file = dialogs_.chooseFile(DataFileChooser::vnmr);
    if (!file)
        return;
    const fs::path folder = fs::path(*file).parent_path();
    loadFile(
        folder.string(),
        [&](TFID_2D& set) { readVnmrParameters(set, (folder / "procpar").string()); },
        [folder](TFID_2D& set, ProgressIndicator&) {
            set.ReadVnmrDataFile((folder / "fid").string());
        });
}

} // namespace znmr::app
