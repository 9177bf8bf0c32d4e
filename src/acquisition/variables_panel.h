#pragma once

// The Variables tab of the NMR page without its widgets: the list of the compiled program's
// variables, the editor with its unit box, the Apply button and the information memo. Applying
// a value patches the compiled listing through the compiler's live update and sends the changed
// lines to the pulser, so a delay, a loop count or an amplitude changes without compiling and
// transferring again. Main thread only.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/ppg_compiler.h"
#include "link/pulser_link.h"
#include "link/transport/device_bus.h"

namespace znmr::acquisition {

namespace variables_text {
inline constexpr std::string_view notCompiled = "Pulse program has not been compiled yet.";
inline constexpr std::string_view invalidNumber = "Invalid number.";
inline constexpr std::string_view cannotUpdate = "Cannot update variable.";
inline constexpr std::string_view notSelected = "Variable not selected.";
inline constexpr std::string_view invalidExpression = "Invalid expression.";
inline constexpr std::string_view acqtimeLabel = "ACQTIME=DW*AL";
// The variable the compile step adds when a magnet supply is driven over GPIB.
inline constexpr std::string_view magnetCurrent = "Magnet Current";
} // namespace variables_text

// One row of the variable list: the columns "Variable", "Caption" and "Value".
struct VariableRow {
    std::string name;
    std::string caption;
    std::string value;

    bool operator==(const VariableRow&) const = default;
};

// What the panel asks of the rest of the window. The defaults do nothing.
class VariablesPanelHooks {
public:
    virtual ~VariablesPanelHooks() = default;
    // A message box with one OK button.
    virtual void showError(const std::string& /*text*/) {}
    // Writes the current to the magnet supply (the "Magnet Current" variable).
    virtual void setMagnetCurrent(double /*value*/) {}
    // The listing in the pulser no longer matches a fresh transfer of the compiled one, so
    // "TRANSFER" stays disabled until the next compile.
    virtual void disableTransfer() {}
    // DW was applied: the automatic filter cutoff follows the dwell time.
    virtual void dwChanged() {}
    // NA was applied: the NA loops are rewritten for the sub-acquisitions per scan.
    virtual void naChanged() {}
};

// The kind of a variable as the information memo names it.
std::string_view variableKindText(TType type);

class VariablesPanel {
public:
    // Pause after the update lines, so the pulser has stored them before anything else goes.
    static constexpr auto settleTime = std::chrono::milliseconds(100);

    // All references must outlive the panel.
    VariablesPanel(link::PulserLink& pulser, link::Clock& clock, VariablesPanelHooks& hooks);

    // The program the list shows and updates patch (nullptr: none). Refills the list.
    void setProgram(TnmrPPG* ppg);

    // Applies a value to the variable at index (a time variable's value in `unit`) and sends the
    // changed lines; true when the variable took it.
    bool setVariable(int index, TUnitOfTime unit, double value);
    void fillVariableList();
    // The editor and the unit box show the variable's current value again.
    void restoreVariableEdit(int index);

    // Handlers of the controls.
    void selectItem(int index); // a row selected; -1: the selection went
    void applyButtonClick();
    void editChanged(std::string text);
    void unitChanged(TUnitOfTime unit);
    // A key typed into the editor: true when the editor must not get it (Enter, which presses
    // Apply when Apply is enabled).
    bool editKeyPress(char key);
    // During a run edits do not enable Apply.
    void setRunning(bool running) { running_ = running; }
    // The NA loops were rewritten: Apply waits for a new edit.
    void disableApply() { applyEnabled_ = false; }
    // Another program was opened: the log of the previous program's variable changes goes.
    void clearLog() { infoMemo_.clear(); }

    // What the controls show.
    const std::vector<VariableRow>& rows() const { return rows_; }
    int selected() const { return selected_; }
    const std::string& editText() const { return editText_; }
    TUnitOfTime unit() const { return unit_; }
    bool unitVisible() const { return unitVisible_; }
    // The editor and the unit box together.
    bool editEnabled() const { return editEnabled_; }
    const std::string& labelText() const { return labelText_; }
    bool applyEnabled() const { return applyEnabled_; }
    const link::LogLines& infoMemo() const { return infoMemo_; }
    // How often the "Variables" page of the information panel was brought to the front.
    int variablesPageShown() const { return variablesPageShown_; }

private:
    bool compiled() const { return ppg_ != nullptr && ppg_->compiled; }
    bool validIndex(int index) const;
    void appendMessages();
    // The magnet supply's branch of setVariable.
    bool setMagnetCurrent(TVariable& v, double value);
    // "  CHn: " and the addresses of the variable's places in channel index k.
    std::string placesLine(const TVariable& v, int k) const;

    link::PulserLink& pulser_;
    link::Clock& clock_;
    VariablesPanelHooks& hooks_;
    TnmrPPG* ppg_ = nullptr;

    std::vector<VariableRow> rows_;
    int selected_ = -1;
    std::string editText_;
    TUnitOfTime unit_ = TUnitOfTime::microSeconds;
    bool unitVisible_ = true;
    bool editEnabled_ = true;
    std::string labelText_;
    bool applyEnabled_ = false;
    bool running_ = false;
    link::LogLines infoMemo_;
    int variablesPageShown_ = 0;
};

} // namespace znmr::acquisition
