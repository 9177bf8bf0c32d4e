/*
 * Keeps the state behind the variable list and its editor, and turns an edited value into lines
 * for the pulser. Edits land in editText_ and unit_ and enable Apply; applyButtonClick parses the
 * text and calls setVariable, which updates the program, rebuilds the rows and sends the update
 * lines. A row number is also the index into ppg_->Variables, so the rows must be refilled when
 * that list changes. Refilling drops the selection, so the Apply path saves the index first and
 * selects it again afterwards.
 */
#include "acquisition/variables_panel.h"

#include <optional>

#include "common/ascii.h"
#include "common/number_format.h"

namespace znmr::acquisition {

namespace {

constexpr char enterKey = 13;

bool isTime(const TVariable& v) {
    return v.typeOfVar == TType::TimeVariable;
}

} // namespace

std::string_view variableKindText(TType type) {
    switch (type) {
    case TType::TimeVariable:
        return "a time variable";
    case TType::LoopVariable:
        return "a loop variable";
    case TType::NAVariable:
        return "a loop variable (Number of accumulations)";
    case TType::ampVariable:
        return "an amplitude variable";
    case TType::phaseVariable:
        return "a phase variable";
    case TType::intVariable:
        return "an integer variable";
    case TType::freqVariable:
        // Operators and their notes know the memo with this spelling.
        return "a frequency variabe";
    }
    // A type that matches no case gives an empty text instead of failing.
    return "";
}

VariablesPanel::VariablesPanel(link::PulserLink& pulser, link::Clock& clock,
                               VariablesPanelHooks& hooks)
    : pulser_(pulser), clock_(clock), hooks_(hooks) {}

// Refilling also clears the selection, so an index picked in the previous program cannot be
// applied to the new one.
void VariablesPanel::setProgram(TnmrPPG* ppg) {
    ppg_ = ppg;
    fillVariableList();
}

// The null test comes first because the count is read through ppg_.
bool VariablesPanel::validIndex(int index) const {
    return ppg_ != nullptr && index >= 0 && index < ppg_->Variables.count();
}

void VariablesPanel::appendMessages() {
    for (const std::string& line : ppg_->Messages)
        infoMemo_.add(line);
}

bool VariablesPanel::setVariable(int index, TUnitOfTime unit, double value) {
    if (!compiled()) {
        hooks_.showError(std::string(variables_text::notCompiled));
        return false;
    }
    if (!validIndex(index)) {
        hooks_.showError(std::string(variables_text::invalidNumber));
        return false;
    }
    TVariable& v = ppg_->Variables[index];
    // This variable is recognised by name and branches off before updateVariable, because its
    // value goes to the magnet supply and not into a listing line.
    if (v.Name == variables_text::magnetCurrent)
        return setMagnetCurrent(v, value);

    // The unit counts for time variables alone; for other kinds the argument is ignored.
    const bool ok =
        isTime(v) ? ppg_->updateVariable(v.Name, value, unit) : ppg_->updateVariable(v.Name, value);
    // A refused value sends nothing and leaves the rows and the selection alone; the editor goes
    // back to the stored value.
    if (!ok) {
        appendMessages();
        hooks_.showError(std::string(variables_text::cannotUpdate));
        restoreVariableEdit(index);
        return false;
    }
    fillVariableList();
    applyEnabled_ = false;
    pulser_.sendLines(link::EchoMode::silent, ppg_->updateCommand);
    pulser_.pause(settleTime, &clock_);
    appendMessages();
    return true;
}

// The result is always true, since the hook returns nothing that could report a failure.
bool VariablesPanel::setMagnetCurrent(TVariable& v, double value) {
    hooks_.setMagnetCurrent(value);
    // Numeric too: the editor shows it when the row is selected again.
    v.Value = value;
    v.Numeric = value;
    fillVariableList();
    applyEnabled_ = false;
    // Nothing in the listing changes; the pulser is only initialised again.
    pulser_.sendLines(link::EchoMode::silent, {"i"});
    pulser_.pause(settleTime, &clock_);
    return true;
}

void VariablesPanel::fillVariableList() {
    // Clearing the list view drops its selection too.
    rows_.clear();
    // Reset ahead of the null test, so without a program the list is empty and nothing stays
    // selected.
    selected_ = -1;
    if (ppg_ == nullptr)
        return;
    for (const TVariable& v : ppg_->Variables.Variable) {
        // A time variable is shown as its number in its own unit, with the unit text directly
        // behind it; the others show Value.
        const std::string value =
            isTime(v) ? formatGeneral(v.Numeric) + v.unitOfTimeString : formatGeneral(v.Value);
        rows_.push_back({v.Name, v.Caption, value});
    }
}

// Touches the editor text and the unit but not the selection, the label or Apply, so setVariable
// can call it for a row that is not selected.
void VariablesPanel::restoreVariableEdit(int index) {
    if (!validIndex(index))
        return;
    const TVariable& v = ppg_->Variables[index];
    editText_ = formatGeneral(v.Numeric);
    unit_ = v.unitOfTime;
}

// k counts channels from 0 while the text counts from 1, so k = 0 starts the line with "  CH1: ".
// A channel without places gives just that prefix.
std::string VariablesPanel::placesLine(const TVariable& v, int k) const {
    std::string line = "  CH" + std::to_string(k + 1) + ": ";
    for (int m = 0; m < v.Count(k); ++m) {
        line += hex(static_cast<unsigned long long>(v.whereIs(k, m)), 3);
        const int gate = v.gateIndex(k, m);
        // The range test keeps gates[] within bounds; a place whose gate index fails it is listed
        // by its address alone.
        if (gate >= 0 && gate < ppg_->gates.Count())
            line += " (" + ppg_->gates[gate].name + "), ";
        else if (m + 1 < v.Count(k))
            // A place without a gate still needs a separator from the next address.
            line += ", ";
    }
    return line;
}

void VariablesPanel::selectItem(int index) {
    // The index must exist both in the shown rows and in the program. Otherwise only the selection
    // is cleared, and the editor, label and Apply keep their last state.
    if (index < 0 || index >= static_cast<int>(rows_.size()) || !validIndex(index)) {
        selected_ = -1;
        return;
    }
    selected_ = index;
    const TVariable& v = ppg_->Variables[index];
    editText_ = formatGeneral(v.Numeric);
    applyEnabled_ = false;

    // For other kinds unit_ keeps its old value, which does no harm because applyButtonClick
    // passes noUnit for them.
    unitVisible_ = isTime(v);
    if (unitVisible_)
        unit_ = v.unitOfTime;

    // ACQTIME follows from DW and AL; it is changed through them.
    const bool derived = v.Name == "ACQTIME";
    labelText_ = derived ? std::string(variables_text::acqtimeLabel) : "Edit " + v.Name;
    editEnabled_ = !derived;

    ++variablesPageShown_;
    infoMemo_.add(v.Name + " (" + v.Caption + ") is " + std::string(variableKindText(v.typeOfVar)) +
                  " used at the following address(es):");
    for (int k = 0; k < ppg_->NOFChannels(); ++k)
        infoMemo_.add(placesLine(v, k));
}

void VariablesPanel::applyButtonClick() {
    if (selected_ < 0) {
        hooks_.showError(std::string(variables_text::notSelected));
        return;
    }
    // Copied because a successful setVariable refills the list and sets selected_ to -1.
    const int index = selected_;
    // Text that does not parse never reaches setVariable, so neither the program nor the pulser
    // sees it.
    const std::optional<double> value = parseLocaleNumber(trimBlanks(editText_));
    if (!value) {
        hooks_.showError(std::string(variables_text::invalidExpression));
        restoreVariableEdit(index);
        applyEnabled_ = false;
        return;
    }
    const TVariable& v = ppg_->Variables[index];
    const std::string name = v.Name;
    const TUnitOfTime unit = isTime(v) ? unit_ : TUnitOfTime::noUnit;
    setVariable(index, unit, *value);
    // Selecting again restores the row after the refill, shows the stored value, turns Apply off
    // and logs the addresses once more.
    selectItem(index);
    hooks_.disableTransfer();
    if (name == "DW")
        hooks_.dwChanged();
    else if (name == "NA")
        hooks_.naChanged();
}

void VariablesPanel::editChanged(std::string text) {
    editText_ = std::move(text);
    // The text is kept during a run as well; only the enabling of Apply is held back.
    if (!running_)
        applyEnabled_ = true;
}

void VariablesPanel::unitChanged(TUnitOfTime unit) {
    unit_ = unit;
    if (!running_)
        applyEnabled_ = true;
}

bool VariablesPanel::editKeyPress(char key) {
    if (key != enterKey)
        return false;
    if (applyEnabled_)
        applyButtonClick();
    return true;
}

} // namespace znmr::acquisition
