/*
 * Turns the texts and button states of a processing page into process elements, applies them to
 * one shared data set and records each applied element in a list. Handlers check their input
 * first, then go through applyAndList, which refuses work while a long operation runs. Handlers
 * that change the record length then refit the trackbars, and those that change the set of records
 * go back to the first one. The covariance is the exception: it runs on a copy in a worker, and
 * its result replaces the set on the main thread. Free functions beside the model build recipe
 * step texts, filter keys and locate errors in number texts.
 */
#include "app/model/data_process_model.h"

#include <algorithm>
#include <exception>

#include "common/number_format.h"
#include "data/process_matrix.h"
#include "data/process_recipe.h"
#include "plot/fid_plot.h"

namespace znmr::app {

namespace fs = std::filesystem;

namespace {

// Bounds only the sizes offered in the combo box; a count typed into the zero-fill edit is not
// held to it.
constexpr std::uint32_t largestZeroFill = 32768;
const std::string cutFailure = "You are trying to cut more points than possible.";

// A text of blanks alone gives an empty string. It has to be caught before substr, which throws
// when its start is npos.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// The wording of the conversion errors of edits that must hold a number of their kind.
std::string notAnInteger(const std::string& text) {
    return "'" + text + "' is not a valid integer value";
}
std::string notAFloat(const std::string& text) {
    return "'" + text + "' is not a valid floating point value";
}

// A number edit's value, in the single precision the elements keep.
std::optional<float> singleOf(const std::string& text) {
    const auto v = parseNumber(text);
    if (!v)
        return std::nullopt;
    return static_cast<float>(*v);
}

// The operator may pick either file of a saved pair, so the extension is replaced rather than
// added: "run.sm2d" becomes "run.sm2p" for the parameter file.
std::string withExtension(const std::string& name, const char* extension) {
    return fs::path(name).replace_extension(extension).string();
}

// The length is unsigned, so al - 1 for an empty record would wrap to 4294967295; an empty record
// gives 0 instead.
int lastPoint(std::uint32_t al) {
    return al < 1 ? 0 : static_cast<int>(al - 1);
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

} // namespace

// The first loop doubles past al, the second collects what is left. For al = 1000 it stops at 1024
// and offers 1024, 2048, 4096, 8192, 16384 and 32768; for al = 1024 the first offer is 2048, since
// the size must exceed al.
std::vector<std::uint32_t> zeroFillSizes(std::uint32_t al) {
    std::vector<std::uint32_t> sizes;
    std::uint32_t size = 2;
    // The second condition also ends the loop for huge records: without it an al of 2^31 or more
    // would double size until it wrapped to 0, and the loop would never finish.
    while (size <= al && size <= largestZeroFill)
        size *= 2;
    for (; size <= largestZeroFill; size *= 2)
        sizes.push_back(size);
    return sizes;
}

bool acceptsKey(KeyFilter filter, char32_t key) {
    if (key > 255)
        return false;
    // Backspace and digits pass for every filter, so the cases below name only the extra
    // characters of each edit.
    if (key == U'\b' || isDigit(key))
        return true;
    switch (filter) {
    case KeyFilter::count:
        return false;
    case KeyFilter::width:
        return key == U'.';
    case KeyFilter::weight:
        return key == U'-' || key == U'.' || key == U'E' || key == U'e';
    case KeyFilter::phase:
        return key == U'\r' || key == U'-' || key == U'.';
    case KeyFilter::withEnter:
        return key == U'\r';
    }
    return false;
}

// parseNumber alone decides whether the text is valid; the scan below only finds where to point.
// "1.5x" stops at index 3 and reports position 4, and a lone "-" reports position 2, one past its
// end.
std::optional<std::string> invalidExpression(const std::string& text) {
    if (parseNumber(text))
        return std::nullopt;
    // The first character at which the text stops being a number: sign, digits, a fraction,
    // an exponent.
    std::size_t i = 0;
    // Moves the shared index i past a run of digits and returns how many there were, which may be
    // 0.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && isDigit(static_cast<unsigned char>(text[i])))
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Digits on both sides of the point are counted together, so ".5e3" and "5.e3" may go on to an
    // exponent, while ".e3" stops at the "e" and reports position 2.
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // An exponent without digits is blamed on the place where they should start: "1e+" gives
    // position 4.
    if (mantissa > 0 && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        digits();
    }
    return "Invalid expression at position: " + std::to_string(i + 1);
}

// --------------------------------------------------------------- the steps of the Spectrum page

std::string groupDelayStep(const std::string& pointsText) {
    const std::string points = trimmed(pointsText);
    return points.empty() ? "grpdly" : "grpdly=" + points;
}

std::string autoPhaseStep(bool eachRecord) {
    return eachRecord ? "autophase=each" : "autophase";
}

std::string polynomialBaselineStep(int order, const std::string& rangesText) {
    std::string step = "baseline=poly:" + std::to_string(order);
    if (trimmed(rangesText).empty())
        return step;
    std::string ranges;
    // Only the blanks around each part are removed. Whether a part is a usable range is left to
    // parseRecipeStep, which reads the finished step.
    for (const std::string& range : splitAt(rangesText, ','))
        ranges += (ranges.empty() ? "" : ",") + trimmed(range);
    return step + ":" + ranges;
}

std::string airplsBaselineStep(const std::string& lambdaText) {
    const std::string lambda = trimmed(lambdaText);
    return lambda.empty() ? "baseline=airpls" : "baseline=airpls:" + lambda;
}

std::string referenceStep(const std::string& nowText, const std::string& wantedText) {
    return "ref=" + trimmed(nowText) + "@" + trimmed(wantedText);
}

namespace {

// The message of a step that cannot be read: how the operation of its name is written, from the
// table's own summary; the whole summary when no operation has that name.
std::string unreadableStep(const std::string& text) {
    const std::string step = trimmed(text);
    // Without an "=" find gives npos, and substr then takes the whole step as the name.
    const std::string name = step.substr(0, step.find('='));
    std::string forms;
    // The usages in the summary are separated by ", "; none holds that pair itself.
    const std::string summary = recipeStepSummary();
    for (std::size_t start = 0; start < summary.size();) {
        // The last usage has no separator after it; min turns the npos into the end of the
        // summary, and start then passes that end and stops the loop.
        const auto end = std::min(summary.find(", ", start), summary.size());
        const std::string usage = summary.substr(start, end - start);
        // A usage counts only when the name is followed by its end, "=" or "[". A bare prefix is
        // not enough: "base" does not select "baseline=...". The comparison comes first, so the
        // index into usage is read only when usage is at least as long as the name.
        const bool named =
            usage.compare(0, name.size(), name) == 0 &&
            (usage.size() == name.size() || usage[name.size()] == '=' || usage[name.size()] == '[');
        // A text such as "=5" has an empty name, which is a prefix of every usage; it is kept out
        // so that the whole summary is shown.
        if (!name.empty() && named)
            forms += (forms.empty() ? "" : " or ") + usage;
        start = end + 2;
    }
    if (forms.empty())
        return "Cannot read \"" + step + "\"; the operations are: " + summary;
    return "Cannot read \"" + step + "\"; it is written " + forms + ".";
}

} // namespace

// ---------------------------------------------------------------------------------- the model

DataProcessModel::DataProcessModel(TFID_2D& processed, PlotInteraction& plots,
                                   DataProcessDialogs& dialogs, Dispatcher& dispatcher,
                                   Options options)
    : processed_(processed), plots_(plots), dialogs_(dialogs), options_(std::move(options)),
      dispatcher_(dispatcher), alive_(std::make_shared<DataProcessModel*>(this)) {
    // From here on the plot model can call back into this object, for a pivot click or a change of
    // record; the destructor takes the hooks away again.
    plots_.setDataProcessHooks(this);
    updateNavigation();
}

DataProcessModel::~DataProcessModel() {
    // What the worker posted and has not run yet must not reach a model that is gone.
    alive_.reset();
    // Assigning an empty jthread asks the running worker to stop and joins it, so no worker is
    // left when the members are destroyed. This may wait for the operation to end.
    worker_ = std::jthread{};
    plots_.setDataProcessHooks(nullptr);
}

void DataProcessModel::setListener(DataProcessListener* listener) {
    listener_ = listener;
}

void DataProcessModel::changed() {
    if (listener_)
        listener_->pageChanged();
}

// The visible curves are settled before the listener is told, so that it draws with the final
// check box states.
void DataProcessModel::redraw() {
    showSpectraByTheirRealPart();
    if (listener_)
        listener_->plotRedrawRequested();
}

// With the modern axes a spectrum that follows a time signal is shown by its real part alone:
// phased, it holds the lines, and the imaginary part and the magnitude drawn over it hide them.
// The operator may tick them again; they stay until the next signal turns into a spectrum.
void DataProcessModel::showSpectraByTheirRealPart() {
    // currentFID is compared with the number of records before it is used as an index; an empty
    // set or an index past the end counts as no spectrum.
    const bool spectrum = hasData() && processed_.currentFID < processed_.length_2D() &&
                          processed_.FID[processed_.currentFID].domain == TDomain::dmFrequency;
    // The new state is stored before any return, with the classic axes too. Changing to the modern
    // axes while a spectrum is shown therefore hides nothing; only the next change from time
    // signal to spectrum does.
    const bool wasSpectrum = spectrumShown_;
    spectrumShown_ = spectrum;
    if (!spectrum || wasSpectrum || processed_.style.axisStyle == AxisStyle::classic)
        return;
    // Each box's handler draws again, which comes back here with spectrumShown_ set.
    if (plots_.controls(Plot::processing).imag)
        plots_.Proc_ImagCheckBoxClick(false);
    if (plots_.controls(Plot::processing).abs)
        plots_.Proc_AbsCheckBoxClick(false);
}

// No pageChanged here: the text comes from the page's own edit, which shows it already. The same
// holds for the other setters that only store a text.
void DataProcessModel::setCurrentFIDEditText(const std::string& text) {
    state_.currentFIDEdit = text;
}

// The combo box text is emptied because the count no longer stands for a chosen size. As that
// changes a second control, and the model calls this itself after a zero fill, the page is told.
void DataProcessModel::setZeroFillEditText(const std::string& text) {
    state_.zeroFillEdit = text;
    state_.zeroFillComboText.clear();
    changed();
}

void DataProcessModel::setZeroFillComboText(const std::string& text) {
    state_.zeroFillComboText = text;
}

void DataProcessModel::setExtrapolateTexts(const std::string& add, const std::string& average) {
    state_.extrapolateAddEdit = add;
    state_.extrapolateAverageEdit = average;
}

void DataProcessModel::setPhase1EditText(const std::string& text) {
    state_.phase1Edit = text;
}

void DataProcessModel::setSetPivotEditText(const std::string& text) {
    state_.setPivotEdit = text;
}

// ------------------------------------------------------------------------ the apply pattern

bool DataProcessModel::applyAndList(TProcessElement& element, bool checked,
                                    const std::string& failure) {
    // A long operation's result replaces the set; an operation applied meanwhile would be lost
    // yet stay listed. The page's buttons wait; this covers Enter in an edit and plot clicks.
    if (state_.busy)
        return false;
    const int result = element.Process(processed_);
    // An element reports success with 0. With `checked` false the result is ignored: the element
    // is listed and true is returned whatever Process gave.
    if (checked && result != 0) {
        dialogs_.showMessage(failure.empty() ? element.errorMessage : failure);
        changed();
        return false;
    }
    list_.list(element);
    // The note told what the last load did to the list; the list has moved on since.
    state_.listNote.clear();
    changed();
    return true;
}

std::optional<long long> DataProcessModel::integerOf(const std::string& text) {
    const auto v = parseInteger(text);
    if (!v)
        dialogs_.showMessage(notAnInteger(text));
    return v;
}

// The result is always from 1 to 4294967295, so callers can treat "nothing" as "do nothing": any
// message needed has been shown by then.
std::optional<std::uint32_t> DataProcessModel::countOf(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    const auto v = parseInteger(text);
    // The edits take digits only; a pasted sign or a count beyond any record is no count.
    if (!v || *v < 0 || *v > 0xFFFFFFFFLL) {
        dialogs_.showMessage(notAnInteger(text));
        return std::nullopt;
    }
    if (*v == 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

// Call this after an operation that may change the record length. When 1024 points are cut to
// 1000, both maxima become 999 and, with `clip`, an Fxfin of 1023 is pulled back to 999.
void DataProcessModel::fitRanges(bool clip) {
    const int last = lastPoint(processed_.al());
    plots_.setTrackBarMaximum(Plot::processing, RangeBar::ini, last);
    plots_.setTrackBarMaximum(Plot::processing, RangeBar::fin, last);
    if (clip && processed_.Fxfin > static_cast<std::uint32_t>(last))
        processed_.Fxfin = static_cast<std::uint32_t>(last);
    showFullRangeOfNewLength();
}

// Reads the maximum that fitRanges sets, so it must come after it; called earlier it would move
// the end of the range to the old length.
void DataProcessModel::finToMaximum() {
    plots_.ProcFinTrackBarChange(plots_.controls(Plot::processing).fin.maximum);
}

// currentFID counts from 0 and the operator from 1: index 0 of 8 records shows as "1" and "/8".
// The page is not told here; that is left to the caller.
void DataProcessModel::updateNavigation() {
    state_.currentFIDEdit = std::to_string(processed_.currentFID + 1);
    state_.currentFIDLabel = "/" + std::to_string(processed_.length_2D());
}

void DataProcessModel::currentRecordChosen(std::uint32_t) {
    // The plot has set currentFID; the navigation shows it.
    updateNavigation();
    changed();
}

// Used after operations that may change how many records there are, where the old index could lie
// past the end.
void DataProcessModel::showFirstRecord() {
    processed_.currentFID = 0;
    updateNavigation();
    changed();
    redraw();
}

// ----------------------------------------------------------------------------- transforms

void DataProcessModel::FFTButtonClick() {
    if (!hasData())
        return;
    TFIDFFT e;
    // The result is not checked, so a transform shows no error message and is listed whenever no
    // long operation runs.
    applyAndList(e, false);
    redraw();
}

void DataProcessModel::IFFTButtonClick() {
    if (!hasData())
        return;
    TFIDInverseFFT e;
    applyAndList(e, false);
    redraw();
}

namespace {

// LT and ILT read the same parameter with the same message.
template <class Transform>
std::optional<Transform> laplaceOf(const std::string& aText, DataProcessDialogs& dialogs) {
    // Parsed before the element exists, so a bad text shows the message and neither the set nor
    // the list is touched.
    const auto a = singleOf(trimmed(aText));
    if (!a) {
        dialogs.showMessage("\"a\" must be a number.");
        return std::nullopt;
    }
    Transform e;
    e.setA(*a);
    return e;
}

} // namespace

void DataProcessModel::LTButtonClick(const std::string& aText) {
    if (!hasData())
        return;
    // The && keeps the order: without a parameter nothing is applied, and unless the element was
    // applied nothing is redrawn.
    if (auto e = laplaceOf<TFIDLT>(aText, dialogs_); e && applyAndList(*e))
        redraw();
}

void DataProcessModel::ILTButtonClick(const std::string& aText) {
    if (!hasData())
        return;
    if (auto e = laplaceOf<TFIDILT>(aText, dialogs_); e && applyAndList(*e))
        redraw();
}

// --------------------------------------------------------------------------------- phasing

void DataProcessModel::stepPhaseZero(double degrees) {
    if (!hasData())
        return;
    // The element holds this step's angle alone, not the total phase so far; the total comes from
    // applying the steps one after another.
    TFIDPhase0 e;
    e.setAngle(degrees);
    applyAndList(e, false);
    redraw();
}

void DataProcessModel::stepPhaseFirst(double degrees) {
    if (!hasData())
        return;
    TFIDPhase1 e;
    e.setAngle(degrees);
    applyAndList(e, false);
    redraw();
}

void DataProcessModel::phase1EditEnter() {
    if (!hasData())
        return;
    const auto degrees = parseLocaleNumber(state_.phase1Edit);
    if (!degrees) {
        dialogs_.showMessage(notAFloat(state_.phase1Edit));
        return;
    }
    stepPhaseFirst(*degrees);
    // Set back so that a second Enter does not turn the phase by the same angle again.
    // stepPhaseFirst has already told the page, hence the further changed() for this text.
    state_.phase1Edit = "0";
    changed();
}

void DataProcessModel::PivotApplyButtonClick() {
    if (!plots_.setPivotChecked() || state_.setPivotEdit.empty() || !hasData())
        return;
    const auto point = integerOf(state_.setPivotEdit);
    if (!point)
        return;
    TPivot e;
    e.setPoint(static_cast<std::uint32_t>(*point));
    applyAndList(e, false);
    plots_.SetPivotCheckBoxClick(false); // hides "Click the pivot point"
}

// A click on the plot is written into the edit and then takes the path of the Apply button, so
// clicked and typed points meet the same checks. The page is told first, so that the point shows
// even if those checks stop it.
void DataProcessModel::applyPivot(std::uint32_t point) {
    state_.setPivotEdit = std::to_string(point);
    changed();
    PivotApplyButtonClick();
}

void DataProcessModel::showReturnValuesPage() {
    if (listener_)
        listener_->returnValuesRequested();
}

// ----------------------------------------------------------------------- cuts and zero fill

void DataProcessModel::cut(TProcessElement& element, const std::string& text,
                           const std::function<void(std::uint32_t)>& set) {
    if (!hasData())
        return;
    const auto points = countOf(text);
    if (!points)
        return;
    set(*points);
    if (!applyAndList(element, true, cutFailure))
        return;
    fitRanges(true);
    redraw();
}

void DataProcessModel::cutHeadApplyButtonClick(const std::string& pointsText) {
    TFIDCutHead e;
    cut(e, pointsText, [&](std::uint32_t p) { e.setPoints(p); });
}

void DataProcessModel::CutTailApplyButtonClick(const std::string& pointsText) {
    TFIDCutTail e;
    cut(e, pointsText, [&](std::uint32_t p) { e.setPoints(p); });
}

// The edit holds the number of points to add, not the final length: filling 1000 points up to 2048
// takes 1048.
void DataProcessModel::ZeroFillApplyButtonClick(bool append) {
    if (!hasData())
        return;
    const auto points = countOf(state_.zeroFillEdit);
    if (!points)
        return;
    TFIDZeroFill e;
    e.setPoints(*points);
    e.zeroFillMode = append ? TZeroFillMode::zfAppend : TZeroFillMode::zfPrepend;
    if (!applyAndList(e))
        return;
    fitRanges(true);
    finToMaximum();
    // countOf reads "0" as nothing to do, so pressing Apply again does not lengthen the record a
    // second time.
    setZeroFillEditText("0");
    redraw();
}

void DataProcessModel::DCOffsetApplyButtonClick(const std::string& pointsText) {
    if (!hasData())
        return;
    const auto points = countOf(pointsText);
    if (!points)
        return;
    TFIDdcOffsetCut e;
    e.setPoints(*points);
    if (applyAndList(e))
        redraw();
}

// Both counts must be above 0; an empty or zero edit ends the operation without a message. Both
// edits go back to "0" only after success, so a failed attempt keeps the typed counts.
void DataProcessModel::extrapolateApplyButtonClick() {
    if (!hasData())
        return;
    const auto add = countOf(state_.extrapolateAddEdit);
    if (!add)
        return;
    const auto average = countOf(state_.extrapolateAverageEdit);
    if (!average)
        return;
    TFIDExtrapolate e;
    e.setAddPoints(*add);
    e.setAveragePoints(*average);
    if (!applyAndList(e))
        return;
    fitRanges(true);
    finToMaximum();
    state_.extrapolateAddEdit = "0";
    state_.extrapolateAverageEdit = "0";
    changed();
    redraw();
}

// -------------------------------------------------------------------- apodization, baseline

void DataProcessModel::apodizationApplyButtonClick(const std::string& widthText,
                                                   TapodizationType type) {
    if (!hasData() || widthText.empty())
        return;
    if (const auto message = invalidExpression(widthText)) {
        dialogs_.showMessage(*message);
        return;
    }
    // The optional holds a value here: invalidExpression returns nothing only when parseNumber
    // accepts the same text.
    const float width = *singleOf(widthText);
    // A width of 0 Hz is no window; a sine bell's offset of 0 degrees is the pure sine bell.
    const bool sineBell =
        type == TapodizationType::SineBell || type == TapodizationType::SquaredSineBell;
    if (width == 0.0f && !sineBell)
        return;
    TFIDApodization e;
    e.setWidth(width);
    e.setApType(type);
    if (applyAndList(e))
        redraw();
}

void DataProcessModel::linearBaselineCorrectionApplyButtonClick(const BaselineTexts& texts) {
    if (!hasData())
        return;
    const auto x1 = integerOf(texts.x1);
    if (!x1)
        return;
    if (*x1 < 0) {
        dialogs_.showMessage("Invalid X1.");
        return;
    }
    const auto x2 = integerOf(texts.x2);
    if (!x2)
        return;
    // The length is widened to a signed type before 1 is taken off, so an empty record gives -1
    // and not a huge limit.
    if (*x2 > static_cast<long long>(processed_.al()) - 1) {
        dialogs_.showMessage("Invalid X2.");
        return;
    }
    float y[4] = {};
    // The order must match the use of y below: entries 0 and 1 are the real and imaginary parts at
    // the first point, 2 and 3 those at the final one. Editing stops at the first text that is not
    // a number.
    const std::string* edits[4] = {&texts.y1Re, &texts.y1Im, &texts.y2Re, &texts.y2Im};
    for (int i = 0; i < 4; ++i) {
        const auto v = singleOf(*edits[i]);
        if (!v) {
            dialogs_.showMessage(*edits[i] + ": Invalid expression.");
            return;
        }
        y[i] = *v;
    }
    TFIDlinearBaselineCorrection e;
    e.setInitialPoint(static_cast<std::int32_t>(*x1), y[0], y[1]);
    e.setFinalPoint(static_cast<std::int32_t>(*x2), y[2], y[3]);
    if (applyAndList(e))
        redraw();
}

// ------------------------------------------------------------------- arithmetic with a file

bool DataProcessModel::chooseOperand(TFIDFileArithmetic& element) {
    // Cancelling the dialog returns false without a message, and the callers then leave the set as
    // it is.
    const auto file = dialogs_.chooseFile(DataFileChooser::fid);
    if (!file)
        return false;
    element.setParFilename(withExtension(*file, ".sm2p"));
    element.setDatFilename(withExtension(*file, ".sm2d"));
    return true;
}

// The weight is checked before the file dialog opens, so a bad text does not first cost the
// operator a choice of file. `zeroWeightProceeds` is true for joining alone: adding or subtracting
// with weight 0 would leave the values as they are.
void DataProcessModel::weightedFileArithmetic(TFIDWeightedFileArithmetic& element,
                                              const std::string& weightText,
                                              bool zeroWeightProceeds) {
    const auto weight = singleOf(weightText);
    if (!weight) {
        dialogs_.showMessage("Invalid expression for the weighting factor");
        return;
    }
    if (*weight == 0.0f && !zeroWeightProceeds)
        return;
    element.setWeight(*weight);
    if (!chooseOperand(element) || !applyAndList(element))
        return;
    // A join can lengthen the record, so the trackbars are fitted and the end of the range is
    // moved to the new last point. No clipping is asked for, since the end is set right
    // afterwards.
    if (element.Mode() == TProcessMode::JoinFID) {
        fitRanges(false);
        finToMaximum();
    }
    redraw();
}

void DataProcessModel::AddFIDButtonClick(const std::string& weightText) {
    if (!hasData())
        return;
    TFIDAddFID e;
    weightedFileArithmetic(e, weightText, false);
}

void DataProcessModel::SubtractFIDButtonClick(const std::string& weightText) {
    if (!hasData())
        return;
    TFIDSubtractFID e;
    weightedFileArithmetic(e, weightText, false);
}

void DataProcessModel::JoinFIDButtonClick(const std::string& weightText) {
    if (!hasData())
        return;
    TFIDJoinFID e;
    weightedFileArithmetic(e, weightText, true);
}

void DataProcessModel::MultiplyFIDButtonClick() {
    if (!hasData())
        return;
    TFIDMultiplyFID e;
    if (chooseOperand(e) && applyAndList(e))
        redraw();
}

void DataProcessModel::DivideFIDButtonClick() {
    if (!hasData())
        return;
    TFIDDivideFID e;
    if (chooseOperand(e) && applyAndList(e))
        redraw();
}

// ------------------------------------------------------------------------------- scalars

void DataProcessModel::scalar(TProcessElement& element, const std::string& text,
                              const std::function<void(float)>& set) {
    if (!hasData() || text.empty())
        return;
    const auto value = singleOf(text);
    if (!value) {
        dialogs_.showMessage("Multiply scalar: Invalid expression.");
        return;
    }
    // Multiplying or dividing by 1 changes nothing, so it is not listed. The comparison is made in
    // single precision: "1.00000001" is rounded to 1 and skipped too.
    if (*value == 1.0f)
        return;
    set(*value);
    if (applyAndList(element))
        redraw();
}

void DataProcessModel::multiplyScalarButtonClick(const std::string& scalarText) {
    TFIDMultiplyScalar e;
    scalar(e, scalarText, [&](float v) { e.setScalar(v); });
}

void DataProcessModel::divideScalarButtonClick(const std::string& scalarText) {
    TFIDDivideScalar e;
    scalar(e, scalarText, [&](float v) { e.setScalar(v); });
}

// ------------------------------------------------------------------------ whole-set kinds

void DataProcessModel::transposeApplyButtonClick() {
    if (!hasData())
        return;
    TTranspose e;
    if (!applyAndList(e))
        return;
    // The old record index may not exist in the transposed set, so it is reset before the trackbar
    // handlers run. If 8 records of 1024 points become 1024 records of 8, `last` is 7 and the
    // range shown becomes 0 to 7.
    processed_.currentFID = 0;
    const int last = lastPoint(processed_.al());
    plots_.setTrackBarMaximum(Plot::processing, RangeBar::fin, last);
    plots_.ProcFinTrackBarChange(last);
    plots_.setTrackBarMaximum(Plot::processing, RangeBar::ini, last);
    plots_.ProcIniTrackBarChange(0);
    showFirstRecord();
}

void DataProcessModel::averageApplyButtonClick() {
    // Averaging over records needs at least two, which also rules out an empty set.
    if (processed_.length_2D() < 2)
        return;
    TaverageOverT1 e;
    if (applyAndList(e))
        showFirstRecord();
}

void DataProcessModel::covarianceApplyButtonClick(bool hyperComplex, bool innerProduct) {
    // The busy test stands here because this operation does not pass through applyAndList, which
    // makes it for the others.
    if (!hasData() || state_.busy)
        return;
    // Shared, because both the work and the later result step need the element: the worker runs
    // it, and the main thread then reads its error message and lists it.
    auto e = std::make_shared<TCovariance>();
    e->covarianceMode = hyperComplex ? TCovarianceMode::cvHyperComplex : TCovarianceMode::cvReal;
    e->innerProductQ = innerProduct;
    // A large array takes long: the element works on a copy, and only the result comes back.
    startJob(
        [this, e, copy = processed_](const JobProgress&, const std::atomic<bool>&) mutable {
            const int result = e->Process(copy);
            // Held by a shared pointer because JobDone is a std::function, whose callable must be
            // copyable; copying the callable then does not copy the records.
            auto data = std::make_shared<TFID_2D>(std::move(copy));
            return JobDone(
                [this, e, result, data] { covarianceDone(*e, result, std::move(*data)); });
        },
        {});
}

// Does on the main thread what applyAndList does for the direct operations. On failure the
// worker's copy is dropped and the set stays as it was.
void DataProcessModel::covarianceDone(const TProcessElement& element, int result, TFID_2D data) {
    if (result != 0) {
        dialogs_.showMessage(element.errorMessage);
        changed();
        return;
    }
    processed_ = std::move(data);
    list_.list(element);
    state_.listNote.clear();
    showFirstRecord();
}

void DataProcessModel::crossCorrelationApplyButtonClick() {
    if (!hasData())
        return;
    TCrossCorrelation e;
    if (applyAndList(e))
        showFirstRecord();
}

void DataProcessModel::pcwApplyButtonClick(bool softwareIncrement,
                                           const std::string& incrementText) {
    if (processed_.length_2D() < 2)
        return;
    TPCW e;
    e.softwarePhaseIncrement = softwareIncrement;
    // The increment text is read only when it will be used, so whatever stands in the edit cannot
    // stop a software increment.
    if (!softwareIncrement) {
        const auto degrees = parseLocaleNumber(incrementText);
        if (!degrees) {
            dialogs_.showMessage(notAFloat(incrementText));
            return;
        }
        e.phaseIncrementDeg = static_cast<float>(*degrees);
    }
    if (applyAndList(e))
        showFirstRecord();
}

void DataProcessModel::FlattenApplyButtonClick() {
    if (!hasData())
        return;
    TFlatten e;
    if (applyAndList(e))
        showFirstRecord();
}

// --------------------------------------------------------------------------- recipe steps

void DataProcessModel::applyStep(const std::string& recipeText) {
    // Testing for a running operation before parsing keeps a text typed meanwhile from raising a
    // message about its form.
    if (!hasData() || state_.busy)
        return;
    std::string fault;
    const auto step = parseRecipeStep(recipeText, fault);
    if (!step) {
        dialogs_.showMessage(unreadableStep(recipeText));
        return;
    }
    // These cases end silently: a step that does nothing, and one that needs arrayed data when
    // there are fewer than two records.
    if (step->kind == RecipeStep::Kind::nothing ||
        (step->arrayedOnly && processed_.length_2D() < 2))
        return;
    // Only steps of this kind carry an element that can be applied and listed, so the others must
    // be turned away before step->element is used.
    if (step->kind != RecipeStep::Kind::element) {
        dialogs_.showMessage("\"" + step->text + "\" is not kept in the list; use its button.");
        return;
    }
    if (!applyAndList(*step->element))
        return;
    // A step may change the record length (grpdly) or the axis (ref); the view follows.
    fitRanges(true);
    redraw();
}

// ---------------------------------------------------------------------------- edit support

void DataProcessModel::ZeroFillComboBoxDropDown() {
    // Rebuilt on every opening, since the offered sizes depend on the current length of the first
    // record; without data the list is left empty.
    state_.zeroFillItems.clear();
    if (hasData())
        for (std::uint32_t size : zeroFillSizes(processed_.FID[0].AL()))
            state_.zeroFillItems.push_back(std::to_string(size));
    changed();
}

void DataProcessModel::ZeroFillComboBoxChange(std::size_t item) {
    if (item >= state_.zeroFillItems.size() || !hasData())
        return;
    const long long size = std::stoll(state_.zeroFillItems[item]);
    // Turns the chosen final size into the count to add: 2048 chosen for 1500 points writes "548".
    // The fill itself waits for the Apply button.
    setZeroFillEditText(std::to_string(size - processed_.FID[0].AL()));
}

// The increment edit is usable only while manual rotation is off, hence the negation.
void DataProcessModel::pcwManualRotationCheckBoxClick(bool checked) {
    state_.pcwIncrementEnabled = !checked;
    changed();
}

void DataProcessModel::ProcessListBoxClick(std::size_t line) {
    // The list may have become shorter since the page last drew it, so a line past its end is
    // ignored.
    if (line >= list_.lines().size())
        return;
    state_.listHint = list_.lines()[line];
    changed();
}

} // namespace znmr::app
