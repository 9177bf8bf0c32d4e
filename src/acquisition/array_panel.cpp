/*
 * Turns the settings of the Array tab into arrayed variables of the compiled program and walks a
 * run through their points. A variable is chosen first, by combo item or by name; the linear or
 * the listed texts are then checked and made into values, which arrayChosen enters in the
 * program's table and tries out, and finishArraying sends the first of them.
 * Variables.arrayedVariableIndex is the shared record of what is arrayed, while chosen_ holds the
 * variable being set up and is -1 again once it is arrayed. During a run, arrayStep sends the
 * values of the next point and starts its scans only after the link's queue has sent them.
 */
#include "acquisition/array_panel.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "common/ascii.h"
#include "common/number_format.h"

namespace znmr::acquisition {

namespace {

using namespace std::chrono_literals;

bool isTime(const TVariable& v) {
    return v.typeOfVar == TType::TimeVariable;
}

// Phases wrap around and frequencies are checked by the synthesiser's own limits.
bool rangeChecked(const TVariable& v) {
    return v.typeOfVar != TType::phaseVariable && v.typeOfVar != TType::freqVariable;
}

// Blanks around the number are ignored. An empty result means the rest does not read as a number,
// which the callers turn into a refusal naming the box or line.
std::optional<double> readNumber(const std::string& text) {
    return parseLocaleNumber(trimBlanks(text));
}

// The number at the start of a text that is not one as a whole (0 when none starts it), which
// the message about an unreadable line shows as the likely intent.
double leadingNumber(const std::string& text) {
    // The longest prefix is tried first, so "12abc" gives 12 and not 1.
    for (std::size_t n = text.size(); n > 0; --n)
        if (const auto x = parseLocaleNumber(std::string_view(text).substr(0, n)))
            return *x;
    return 0;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string s;
    // The separator goes before every part but the first: "A" and "B" with ", " give "A, B", and
    // no parts give an empty text.
    for (std::size_t i = 0; i < parts.size(); ++i)
        s += (i ? separator : "") + parts[i];
    return s;
}

std::string lengthMismatch(int length, int shared) {
    return "Array length is " + std::to_string(length) + ", but should be " +
           std::to_string(shared) + ".";
}

// The refusal of one more arrayed variable of `length` values beside `arrayed` others, checked
// before any value is made: a length of a hundred million took 1.58 GB to refuse.
std::optional<std::string> tooManyValues(std::uint64_t length, int arrayed) {
    // The new variable counts too, hence the + 1. Beside one other, 32768 values make 65536 and
    // pass, while 32769 make 65538 and are refused.
    const std::uint64_t all = length * static_cast<std::uint64_t>(arrayed + 1);
    if (all <= mostArrayValues)
        return std::nullopt;
    return "An array of " + std::to_string(all) + " values in all is more than the " +
           std::to_string(mostArrayValues) + " a run takes.";
}

} // namespace

// Names are compared exactly. fillCombo leaves out what this refuses, so chooseByName cannot
// choose it either.
bool canBeArrayed(const TVariable& v) {
    return v.Name != "ACQTIME" && v.Name != "NA" && v.Name != "AL" && v.Name != "DW";
}

namespace {

// j counts from 0 and is shown from 1: j = 1 with count = 3 reads "value 2 of 3".
std::string pointText(const std::string& name, std::size_t j, std::size_t count, double x) {
    return name + ": value " + std::to_string(j + 1) + " of " + std::to_string(count) + ", " +
           formatGeneral(x);
}

} // namespace

// Works in two passes: every value of every array must be finite before the program is touched,
// and only then are the points tried as live updates.
std::optional<std::string> arrayValueRefusal(TnmrPPG& program,
                                             const std::vector<ArrayValues>& arrays) {
    std::vector<const ArrayValues*> tried;
    std::size_t length = 0;
    for (const ArrayValues& a : arrays) {
        for (std::size_t j = 0; j < a.values.size(); ++j)
            if (!std::isfinite(a.values[j]))
                return pointText(a.name, j, a.values.size(), a.values[j]) + ", is not a number.";
        // The magnet current is checked for being finite but is not tried as a live update, and
        // its length does not count for the trial.
        if (a.name != variables_text::magnetCurrent) {
            tried.push_back(&a);
            length = std::max(length, a.values.size());
        }
    }
    // With nothing to try, the copy of the program's state that UpdateTrial makes is spared.
    if (length == 0)
        return std::nullopt;
    // The live update checks what the listing can hold (clock counts, AL, DW with ACQTIME) with
    // the other variables as they will be then, so the points are taken as the run takes them;
    // the program is put back as it was after.
    const UpdateTrial trial(program);
    // Points are the outer loop, so the variables move together: A = {1, 2} and B = {5, 6} are
    // tried as A=1, B=5, A=2, B=6. With the loops swapped, B=5 would be checked against A=2, a
    // pair no run has.
    for (std::size_t j = 0; j < length; ++j) {
        for (const ArrayValues* a : tried) {
            // An array shorter than the longest keeps its last value at the later points, just as
            // arrayStep leaves such a variable alone.
            if (j >= a->values.size() || program.updateVariable(a->name, a->values[j]))
                continue;
            // The reason is read while the trial lasts, because on return its destructor puts the
            // program's earlier Messages back.
            const std::string why = program.Messages.empty()
                                        ? std::string(variables_text::cannotUpdate)
                                        : program.Messages.front();
            return pointText(a->name, j, a->values.size(), a->values[j]) + ", is refused: " + why;
        }
    }
    return std::nullopt;
}

std::optional<std::string> arrayValueRefusal(TnmrPPG& program) {
    std::vector<ArrayValues> arrays;
    // An index outside the table is passed over rather than refused.
    for (const int index : program.Variables.arrayedVariableIndex) {
        if (index < 0 || index >= program.Variables.count())
            continue;
        const TVariable& v = program.Variables[index];
        // Name and values are copied, so the updates of the trial cannot change the list it is
        // working through.
        arrays.push_back({v.Name, v.ArrayedValues});
    }
    return arrayValueRefusal(program, arrays);
}

ArrayPanel::ArrayPanel(VariablesPanel& variables, link::PulserLink& pulser, link::Clock& clock,
                       const WallClock& wall, ArrayPanelHooks& hooks)
    : variables_(variables), pulser_(pulser), clock_(clock), wall_(wall), hooks_(hooks) {}

// The count is taken from the program each time, so arrays entered there by others are included;
// without a program there are none.
int ArrayPanel::NOfArray() const {
    return ppg_ ? static_cast<int>(ppg_->Variables.arrayedVariableIndex.size()) : 0;
}

// Only the button handlers come through here. setLinearArray and setListedArray return the same
// message to their caller and open no box.
void ArrayPanel::report(const std::optional<std::string>& message) {
    if (message)
        hooks_.showError(*message);
}

void ArrayPanel::addInfo(const std::string& line) {
    info_.add(line);
    if (onInfo_)
        onInfo_(line);
}

// Needs a program: callers check compiled() first. The list is rebuilt from the whole table,
// including names finishArraying had taken out.
void ArrayPanel::fillCombo() {
    comboItems_.clear();
    for (const TVariable& v : ppg_->Variables.Variable)
        if (canBeArrayed(v))
            comboItems_.push_back(v.Name);
    comboText_ = std::string(array_text::selectFromBelow);
}

void ArrayPanel::enableArrayCheckBoxClick(bool checked) {
    if (!compiled()) {
        // The box cannot stay checked without a compiled program, whatever was clicked.
        enableArrayChecked_ = false;
        return;
    }
    if (!checked) {
        uncheck();
        return;
    }
    enableArrayChecked_ = true;
    fillCombo();
    if (run_)
        run_->setEnableArray(true);
    // From here until an Apply succeeds the setting counts as unfinished, and leaving the tab
    // undoes it.
    arrayApplied_ = false;
}

// Undoes the whole setting, not just the variable being chosen: the controls are reset even
// without a program, the run goes back to point 1, and every arrayed variable becomes fixed again.
void ArrayPanel::uncheck() {
    enableArrayChecked_ = false;
    listLines_.clear();
    comboItems_.clear();
    comboText_ = std::string(array_text::noArray);
    chosen_ = -1;
    linearApplyEnabled_ = false;
    groupVisible_ = false;
    radioButtonsVisible_ = false;
    if (run_) {
        run_->setEnableArray(false);
        run_->setArrayIndex(1);
    }
    if (!ppg_)
        return;
    // The flags are taken back before the list is cleared, since the list alone tells which
    // variables carry them.
    for (const int index : ppg_->Variables.arrayedVariableIndex) {
        ppg_->Variables[index].kindOfArray = TKindOfArray::Fixed;
        ppg_->Variables[index].setArrayQ(false);
    }
    ppg_->Variables.arrayedVariableIndex.clear();
}

void ArrayPanel::variableComboBoxSelect(int item) {
    if (!compiled() || item < 0 || item >= static_cast<int>(comboItems_.size()))
        return;
    // The combo leaves out some variables, so an item's position is not its index in the table;
    // the name links the two.
    const int index = ppg_->Variables.index(comboItems_[static_cast<std::size_t>(item)]);
    if (index < 0)
        return;
    chosen_ = index;
    const TVariable& v = ppg_->Variables[index];
    comboText_ = v.Name;
    linearApplyEnabled_ = true;
    groupCaption_ = v.Name;
    groupVisible_ = true;
    // The choice between linear and listed outlasts the variable, so the panel follows the radio
    // button as last set.
    randomPanelVisible_ = randomChecked_;
    radioButtonsVisible_ = true;
    initialText_ = formatGeneral(v.Numeric);
    // Only the start value and the length are filled in. Apply refuses the empty increment, so a
    // linear array needs at least that typed.
    incrementText_.clear();
    incrementUnit_.reset();
    lengthText_ = "1";
    unitBoxesVisible_ = isTime(v);
    // Cleared first, so that the unit of a variable chosen earlier does not carry over to one
    // without its own.
    initialUnit_.reset();
    if (isTime(v) && v.unitOfTime != TUnitOfTime::noUnit)
        initialUnit_ = v.unitOfTime;
}

void ArrayPanel::linearArrayRadioButtonClick() {
    randomChecked_ = false;
    randomPanelVisible_ = false;
}

void ArrayPanel::randomArrayRadioButtonClick() {
    randomChecked_ = true;
    randomPanelVisible_ = true;
}

void ArrayPanel::setRandomArrayText(const std::string& text) {
    randomLines_.clear();
    std::size_t start = 0;
    // The <= keeps the piece after the last LF: "1\n2" gives two lines, "1\n" gives "1" and an
    // empty one. At the last piece end is text.size(), so start moves past it and the loop ends.
    // applyListed skips blank lines.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        randomLines_.push_back(std::move(line));
        start = end + 1;
    }
}

std::string linearArrayLine(const std::string& name, double initial, TUnitOfTime initialUnit,
                            double increment, TUnitOfTime incrementUnit, int length) {
    // The numbers as typed, in their units, as the Variables tab shows values; a decreasing
    // series reads as a subtraction rather than as the addition of a negative step.
    const char* sign = std::signbit(increment) ? " − " : " + ";
    // The sign stands apart and the step is shown without it: 10 with a step of -2 and length 5
    // reads "10 − (n−1)·2, n = 1..5".
    return name + ": " + formatGeneral(initial) + unitString(initialUnit) + sign + "(n−1)·" +
           formatGeneral(std::fabs(increment)) + unitString(incrementUnit) + ", n = 1.." +
           std::to_string(length);
}

void ArrayPanel::arrayApplyButtonClick() {
    report(applyLinear());
}

void ArrayPanel::randomArrayApplyButtonClick() {
    report(applyListed());
}

// Checks run in the order initial value, increment, length, units, and the first failure is
// returned. Nothing in the program's table changes until all of them have passed. A text that
// cannot be used is cleared from its box.
std::optional<std::string> ArrayPanel::applyLinear() {
    if (!compiled() || chosen_ < 0)
        return std::nullopt;
    // A refusal below leaves this false, so leaving the tab then drops all arrays, earlier ones
    // included.
    arrayApplied_ = false;
    shownPage_ = ArrayInfoPage::variables;

    if (trimBlanks(initialText_).empty())
        return std::string(array_text::initialEmpty);
    const auto initial = readNumber(initialText_);
    if (!initial) {
        initialText_.clear();
        return std::string(array_text::invalidInitial);
    }
    if (trimBlanks(incrementText_).empty())
        return std::string(array_text::incrementEmpty);
    const auto increment = readNumber(incrementText_);
    if (!increment) {
        incrementText_.clear();
        return std::string(array_text::invalidIncrement);
    }
    if (trimBlanks(lengthText_).empty())
        return std::string(array_text::lengthEmpty);
    const auto length = readNumber(lengthText_);
    // A length beyond the integers cannot be read as one at all.
    if (!length || std::fabs(*length) > INT_MAX) {
        lengthText_.clear();
        return std::string(array_text::invalidLength);
    }
    // Tested before the sign, so -1.5 is reported as no integer and -1 as not positive.
    if (*length != std::floor(*length)) {
        lengthText_.clear();
        return std::string(array_text::lengthNotInteger);
    }
    if (*length < 1) {
        lengthText_.clear();
        return std::string(array_text::lengthNotPositive);
    }
    // The value is whole and between 1 and INT_MAX by now, so the cast loses nothing.
    const int L = static_cast<int>(*length);
    // All arrayed variables step together through one index, so a later one must match the length
    // already in use.
    if (NOfArray() > 0 && L != currentLength())
        return lengthMismatch(L, currentLength());
    if (auto refused = tooManyValues(static_cast<std::uint64_t>(L), NOfArray()))
        return refused;

    // This reference is still used after arrayChosen, which works because UpdateTrial restores the
    // table entry by entry instead of replacing it.
    TVariable& v = ppg_->Variables[chosen_];
    // Other kinds take their numbers as they are.
    TUnitOfTime initialUnit = TUnitOfTime::noUnit;
    TUnitOfTime incrementUnit = TUnitOfTime::noUnit;
    if (isTime(v)) {
        if (!initialUnit_)
            return std::string(array_text::initialUnitMissing);
        if (!incrementUnit_)
            return std::string(array_text::incrementUnitMissing);
        initialUnit = *initialUnit_;
        incrementUnit = *incrementUnit_;
    }
    // Times are kept in microseconds from here on: 10 ms with a step of 30 ms gives 10000, 40000
    // and 70000 for n = 1 to 3. The typed numbers and units are kept aside for the list line.
    v.initialValue = toMicroseconds(*initial, initialUnit);
    v.increment = toMicroseconds(*increment, incrementUnit);
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(L));
    // Each value is worked out from the first one rather than from its predecessor, so rounding
    // errors do not add up along the series.
    for (int n = 1; n <= L; ++n)
        values.push_back(v.initialValue + (n - 1) * v.increment);
    if (auto refused = arrayChosen(TKindOfArray::Linear, values))
        return refused;
    arrayApplied_ = true;
    finishArraying(linearArrayLine(v.Name, *initial, initialUnit, *increment, incrementUnit, L));
    return std::nullopt;
}

std::optional<std::string> ArrayPanel::applyListed() {
    if (!compiled() || chosen_ < 0)
        return std::nullopt;
    shownPage_ = ArrayInfoPage::variables;
    std::vector<std::string> typed;
    for (const std::string& line : randomLines_)
        if (std::string t = trimBlanks(line); !t.empty())
            typed.push_back(std::move(t));
    if (typed.empty())
        return std::nullopt;
    // The count of lines is enough for this check, so it comes before any line is converted.
    if (auto refused = tooManyValues(typed.size(), NOfArray()))
        return refused;
    std::vector<double> values;
    for (const std::string& line : typed) {
        const auto x = readNumber(line);
        // One unreadable line refuses the whole list; the message quotes it with the number it
        // seems to start with.
        if (!x)
            return "Invalid expression: " + line + " (" + formatGeneral(leadingNumber(line)) + "?)";
        values.push_back(*x);
    }
    const int L = static_cast<int>(values.size());
    if (NOfArray() > 0 && L != currentLength())
        return lengthMismatch(L, currentLength());
    if (auto refused = arrayChosen(TKindOfArray::Random, values))
        return refused;
    const TVariable& v = ppg_->Variables[chosen_];
    const std::string line =
        v.Name + ": " + " (" + std::to_string(L) + " items; " + joined(typed, ",") + ")";
    // The memo is emptied only on success, so a refused list stays there to be corrected.
    randomLines_.clear();
    arrayApplied_ = true;
    finishArraying(line);
    return std::nullopt;
}

// Enters the chosen variable in the program as arrayed first and checks it after, taking the entry
// back on refusal. Callers must have checked chosen_ and, if others are arrayed, the shared
// length.
std::optional<std::string> ArrayPanel::arrayChosen(TKindOfArray kind,
                                                   const std::vector<double>& values) {
    TVariables& vars = ppg_->Variables;
    TVariable& v = vars[chosen_];
    const int L = static_cast<int>(values.size());
    // Asked before the push_back below, while the count still excludes this variable: the first
    // one arrayed sets the length for those that follow.
    if (NOfArray() == 0)
        arrayLength_ = L;
    v.setarrayLength(arrayLength_);
    v.kindOfArray = kind;
    v.setArrayQ(true);
    // Listed before the checks because arrayValueRefusal finds its arrays through this list, and
    // so tries the new variable together with the others. Being last, it is what pop_back removes
    // on refusal.
    vars.arrayedVariableIndex.push_back(chosen_);
    if (run_)
        run_->setArrayIndex(1);

    if (rangeChecked(v)) {
        // n counts from 1 for the message. The limits themselves are allowed: with a Max of 50,
        // the values 10, 50, 60 are refused at n = 3.
        for (int n = 1; n <= L; ++n) {
            const double x = values[static_cast<std::size_t>(n - 1)];
            if (x < v.Min() || x > v.Max()) {
                // Only the variable being added goes back; the others stay arrayed.
                v.kindOfArray = TKindOfArray::Fixed;
                v.setArrayQ(false);
                v.setarrayLength(1);
                vars.arrayedVariableIndex.pop_back();
                return "Out of range at " + std::to_string(n) + "th " +
                       "array: " + formatGeneral(x) + ".";
            }
        }
    }
    // Must be stored before the next call, which reads the values from the table.
    v.ArrayedValues = values;
    if (auto refused = arrayValueRefusal(*ppg_)) {
        v.kindOfArray = TKindOfArray::Fixed;
        v.setArrayQ(false);
        v.setarrayLength(1);
        vars.arrayedVariableIndex.pop_back();
        return refused;
    }
    return std::nullopt;
}

// Needs a variable that arrayChosen has just accepted. Its values are not empty, as a linear
// length is at least 1 and an empty list never gets that far, so front() is valid.
void ArrayPanel::finishArraying(const std::string& listLine) {
    const int index = chosen_;
    TVariable& v = ppg_->Variables[index];
    const std::string name = v.Name;
    const double first = v.ArrayedValues.front();
    variables_.setVariable(index, TUnitOfTime::microSeconds, first);
    pulser_.pause(settleTime, &clock_);
    listLines_.push_back(listLine);
    // Taken out of the combo so that the same variable is not offered for arraying a second time.
    comboItems_.erase(std::remove(comboItems_.begin(), comboItems_.end(), name), comboItems_.end());
    // The chosen item went with it, and the combo shows no choice.
    chosen_ = -1;
    comboText_.clear();
    groupVisible_ = false;
    radioButtonsVisible_ = false;
}

void ArrayPanel::TabSheet6Exit() {
    if (!enableArrayChecked_ || arrayApplied_)
        return;
    // Drops the arrays applied earlier along with the unfinished one, as uncheck knows no partial
    // undo.
    uncheck();
    hooks_.showError(std::string(array_text::notFinished));
}

std::optional<std::string> ArrayPanel::chooseByName(const std::string& name) {
    if (!compiled())
        return std::string(variables_text::notCompiled);
    // Only when the box is off: a second click would refill the combo with variables already
    // arrayed and mark the setting as unfinished.
    if (!enableArrayChecked_)
        enableArrayCheckBoxClick(true);
    if (!ppg_->Variables.defined(name))
        return "Cannot find the variable " + name + ".";
    const auto item = std::find(comboItems_.begin(), comboItems_.end(), name);
    // The name exists but is not offered, either because canBeArrayed refuses it or because it is
    // arrayed already.
    if (item == comboItems_.end())
        return name + " cannot be arrayed.";
    variableComboBoxSelect(static_cast<int>(item - comboItems_.begin()));
    return std::nullopt;
}

std::optional<std::string>
ArrayPanel::setLinearArray(const std::string& name, const std::string& initial,
                           std::optional<TUnitOfTime> initialUnit, const std::string& increment,
                           std::optional<TUnitOfTime> incrementUnit, const std::string& length) {
    if (auto refused = chooseByName(name))
        return refused;
    linearArrayRadioButtonClick();
    // The boxes are filled after chooseByName, since choosing a variable overwrites the initial
    // value, increment, length and units.
    initialText_ = initial;
    // A value without a unit letter is in microseconds, as the unit box would otherwise have
    // to be chosen by hand.
    initialUnit_ = initialUnit.value_or(TUnitOfTime::microSeconds);
    incrementText_ = increment;
    incrementUnit_ = incrementUnit.value_or(TUnitOfTime::microSeconds);
    lengthText_ = length;
    return applyLinear();
}

std::optional<std::string> ArrayPanel::setListedArray(const std::string& name,
                                                      const std::vector<ListedValue>& values) {
    if (auto refused = chooseByName(name))
        return refused;
    randomArrayRadioButtonClick();
    const bool time = isTime(ppg_->Variables[chosen_]);
    randomLines_.clear();
    for (const ListedValue& x : values) {
        // The memo takes times in microseconds; a text that is no number goes in as typed, for
        // the check of Apply to name it.
        const auto number = readNumber(x.text);
        // "10" given in milliseconds goes in as 10000. A time without a unit goes in as typed and
        // so counts as microseconds.
        if (number && time && x.unit)
            randomLines_.push_back(formatGeneralC(toMicroseconds(*number, *x.unit)));
        else
            randomLines_.push_back(x.text);
    }
    return applyListed();
}

// The names come in the order the variables were arrayed, not in that of the table.
std::vector<std::string> ArrayPanel::arrayedVariableNames() const {
    std::vector<std::string> names;
    if (!ppg_)
        return names;
    for (const int index : ppg_->Variables.arrayedVariableIndex)
        names.push_back(ppg_->Variables[index].Name);
    return names;
}

int ArrayPanel::currentLength() const {
    // Arrays set elsewhere (by an experiment file) carry their length in the variables.
    if (ppg_ && !ppg_->Variables.arrayedVariableIndex.empty()) {
        // The first arrayed variable speaks for all, since they share one length.
        const int first = ppg_->Variables.arrayedVariableIndex.front();
        if (first >= 0 && first < ppg_->Variables.count())
            return ppg_->Variables[first].arrayLength();
    }
    return arrayLength_;
}

// A run without arrays counts as one point, whatever length was used before.
int ArrayPanel::arrayLength() const {
    return NOfArray() > 0 ? currentLength() : 1;
}

void ArrayPanel::arrayStep() {
    if (!run_ || !ppg_)
        return;
    // The run goes on through the step to its next point: Stop stays Stop meanwhile.
    pulser_.setRunning(true);
    // Points count from 1, so the first step of a run goes to point 2; point 1 is not started
    // here.
    const int k = run_->arrayIndex() + 1;
    run_->setArrayIndex(k);
    for (const int index : ppg_->Variables.arrayedVariableIndex) {
        const auto& values = ppg_->Variables[index].ArrayedValues;
        // Point k is at k - 1 in the list: point 2 takes values[1]. A variable whose list has
        // ended keeps its value.
        if (static_cast<std::size_t>(k) <= values.size())
            variables_.setVariable(index, TUnitOfTime::microSeconds,
                                   values[static_cast<std::size_t>(k - 1)]);
    }
    pulser_.pause(settleTime, &clock_);
    // The next point starts once the pulser holds its values: a step of the link's queue, so
    // the window goes on meanwhile. A Stop in between ends the run there.
    std::weak_ptr<int> alive = alive_;
    // The panel may be gone when this runs, so alive is tested before any member is touched. The
    // captured k guards against a run that has meanwhile moved to another point or been reset;
    // then nothing is logged and no scans start.
    pulser_.afterSent([this, alive, k] {
        if (alive.expired() || !run_ || run_->aborted() || run_->arrayIndex() != k)
            return;
        const std::string L = std::to_string(arrayLength());
        arrayCountText_ =
            "Array(" + joined(arrayedVariableNames(), ", ") + ") " + std::to_string(k) + "/" + L;
        const std::string time = runTimeText(wall_.localNow());
        shownPage_ = ArrayInfoPage::information;
        addInfo("Array (" + std::to_string(k) + "/" + L + ") started at " + time + ".");
        // Comes last, so the count and the start line are already in place when the scans of this
        // point begin.
        run_->startScans();
    });
}

void ArrayPanel::resetArrayToFirst() {
    if (!ppg_)
        return;
    for (const int index : ppg_->Variables.arrayedVariableIndex) {
        // An arrayed variable without values is left as it is, since front() needs at least one.
        const auto& values = ppg_->Variables[index].ArrayedValues;
        if (!values.empty())
            variables_.setVariable(index, TUnitOfTime::microSeconds, values.front());
    }
}

} // namespace znmr::acquisition
