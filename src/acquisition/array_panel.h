#pragma once

// The Array tab of the NMR page without its widgets: choosing the variables an array experiment
// steps, each through a linear series or a list of values, all sharing one array length; the
// step from one array point to the next during a run and the return to the first values at its
// end. The run itself belongs to RunController, which asks for the array through RunHooks; an
// implementation of RunHooks forwards those calls here. Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/run_controller.h"
#include "acquisition/variables_panel.h"
#include "compiler/ppg_compiler.h"
#include "link/pulser_link.h"
#include "link/transport/device_bus.h"

namespace znmr::acquisition {

namespace array_text {
inline constexpr std::string_view selectFromBelow = "Select from below";
inline constexpr std::string_view noArray = "no array";
inline constexpr std::string_view initialEmpty = "Initial value empty.";
inline constexpr std::string_view invalidInitial = "Invalid expression for initial value.";
inline constexpr std::string_view incrementEmpty = "Increment empty.";
inline constexpr std::string_view invalidIncrement = "Invalid expression for increment.";
inline constexpr std::string_view lengthEmpty = "Array Length empty.";
inline constexpr std::string_view invalidLength = "Invalid expression for array length.";
inline constexpr std::string_view lengthNotInteger = "Array length must be an integer.";
inline constexpr std::string_view lengthNotPositive = "Array length must be a positive integer.";
inline constexpr std::string_view initialUnitMissing =
    "Unit of time (n, u, m, or s) has not been selected for the initial value.";
inline constexpr std::string_view incrementUnitMissing =
    "Unit of time (n, u, m, or s) has not been selected for the increment.";
inline constexpr std::string_view notFinished =
    "Array setting has not been finished, and has been disabled automatically.";
} // namespace array_text

// The most array values a run takes, all arrayed variables together (the number of variables
// times the array length): one record is acquired per point, and each value is kept for the
// whole run. The experiment file holds no more either.
inline constexpr std::uint64_t mostArrayValues = std::uint64_t{1} << 16;

// What a live update may change, put back as it was when the trial of the array points ends:
// the points are tried on the program itself, as a run takes them, and then undone.
class UpdateTrial {
public:
    explicit UpdateTrial(TnmrPPG& program)
        : program_(program), listing_(program.compiledPPG), variables_(program.Variables.Variable),
          aux_(program.auxParams), messages_(program.Messages), command_(program.updateCommand),
          erra_(program.erra) {}
    ~UpdateTrial() {
        program_.compiledPPG = std::move(listing_);
        // One by one, so that references into the table held by the caller stay good.
        for (std::size_t i = 0; i < variables_.size() && i < program_.Variables.Variable.size();
             ++i)
            program_.Variables.Variable[i] = std::move(variables_[i]);
        program_.auxParams = aux_;
        program_.Messages = std::move(messages_);
        program_.updateCommand = std::move(command_);
        program_.erra = erra_;
    }
    UpdateTrial(const UpdateTrial&) = delete;
    UpdateTrial& operator=(const UpdateTrial&) = delete;

private:
    TnmrPPG& program_;
    std::vector<TStrings> listing_;
    std::vector<TVariable> variables_;
    auxParameters aux_;
    TStrings messages_;
    TStrings command_;
    bool erra_;
};

// Whether a variable may be arrayed: not the acquisition parameters, which follow from the
// program's AUX lines, nor NA, the scan count of every point.
bool canBeArrayed(const TVariable& v);

// Whether the program takes every point of its arrays (Variables.arrayedVariableIndex with
// their ArrayedValues), tried in the order of a run and put back as it was after: the refusal of
// the first value it would not take ("TAU: value 2 of 3, 0.001, is refused: Out of range for
// variable TAU."), nothing when it takes all. A value that is no finite number is refused whatever
// the variable: a phase or a frequency would take it and send nonsense.
std::optional<std::string> arrayValueRefusal(TnmrPPG& program);
// The same for arrays not yet given to the program: each variable by name with its values (as
// the table keeps them, times in microseconds), all tried at each point together.
struct ArrayValues {
    std::string name;
    std::vector<double> values;
};
std::optional<std::string> arrayValueRefusal(TnmrPPG& program,
                                             const std::vector<ArrayValues>& arrays);

// What the panel asks of the rest of the window. The defaults do nothing.
class ArrayPanelHooks {
public:
    virtual ~ArrayPanelHooks() = default;
    // A message box with one OK button.
    virtual void showError(const std::string& /*text*/) {}
};

// The pages of the information panel the array tab brings to the front.
enum class ArrayInfoPage { none, variables, information };

// One value of a listed array as a command line gives it: the number as typed and, for a time
// variable, its unit (microseconds when none is given); other kinds ignore the unit.
struct ListedValue {
    std::string text;
    std::optional<TUnitOfTime> unit;
};

// The line of a linear array in the list of arrayed variables: the first value and the step in
// the units they were given in (none for variables other than times) and the range of n,
// "VD: 10m + (n−1)·30m, n = 1..11".
std::string linearArrayLine(const std::string& name, double initial, TUnitOfTime initialUnit,
                            double increment, TUnitOfTime incrementUnit, int length);

class ArrayPanel {
public:
    // Pause after a variable took a new value, so the pulser has stored its lines.
    static constexpr auto settleTime = std::chrono::milliseconds(200);

    // All references must outlive the panel.
    ArrayPanel(VariablesPanel& variables, link::PulserLink& pulser, link::Clock& clock,
               const WallClock& wall, ArrayPanelHooks& hooks);

    // The compiled program (nullptr: none) and the run the array steps.
    void setProgram(TnmrPPG* ppg) { ppg_ = ppg; }
    TnmrPPG* program() const { return ppg_; }
    void setRunController(RunController* run) { run_ = run; }
    // Told for every line the information memo gets from the array step.
    void setInfoListener(std::function<void(const std::string&)> fn) { onInfo_ = std::move(fn); }

    // Handlers of the controls.
    void enableArrayCheckBoxClick(bool checked);
    // item indexes comboItems().
    void variableComboBoxSelect(int item);
    void linearArrayRadioButtonClick();
    void randomArrayRadioButtonClick();
    void setInitialText(std::string text) { initialText_ = std::move(text); }
    void setIncrementText(std::string text) { incrementText_ = std::move(text); }
    void setLengthText(std::string text) { lengthText_ = std::move(text); }
    void setInitialUnit(std::optional<TUnitOfTime> unit) { initialUnit_ = unit; }
    void setIncrementUnit(std::optional<TUnitOfTime> unit) { incrementUnit_ = unit; }
    // The text of the listed-values memo, lines separated by LF (a CR before it is dropped).
    void setRandomArrayText(const std::string& text);
    void arrayApplyButtonClick();
    void randomArrayApplyButtonClick();
    // Leaving the Array tab.
    void TabSheet6Exit();

    // The same settings without the controls, for the command line and experiment files: the
    // box is checked if it was not, the variable chosen by name, and the texts go through the
    // checks of Apply. The message that refused them, nothing when the variable was arrayed.
    std::optional<std::string> setLinearArray(const std::string& name, const std::string& initial,
                                              std::optional<TUnitOfTime> initialUnit,
                                              const std::string& increment,
                                              std::optional<TUnitOfTime> incrementUnit,
                                              const std::string& length);
    std::optional<std::string> setListedArray(const std::string& name,
                                              const std::vector<ListedValue>& values);

    // The array part of RunHooks. resetArrayToFirst only sends the first values: the run
    // pauses and goes back to point 1 itself.
    std::vector<std::string> arrayedVariableNames() const;
    int arrayLength() const;
    void arrayStep();
    void resetArrayToFirst();

    // State.
    bool enableArrayChecked() const { return enableArrayChecked_; }
    bool arrayApplied() const { return arrayApplied_; }
    int NOfArray() const;
    // The length the arrayed variables share.
    int currentLength() const;
    // The variable chosen in the combo (its index in the program), -1 when none.
    int chosenVariable() const { return chosen_; }

    // What the controls show.
    const std::vector<std::string>& comboItems() const { return comboItems_; }
    const std::string& comboText() const { return comboText_; }
    bool linearApplyEnabled() const { return linearApplyEnabled_; }
    const std::string& groupCaption() const { return groupCaption_; }
    bool groupVisible() const { return groupVisible_; }
    bool radioButtonsVisible() const { return radioButtonsVisible_; }
    bool randomArrayChecked() const { return randomChecked_; }
    // The listed-values panel with its instructions memo.
    bool randomPanelVisible() const { return randomPanelVisible_; }
    const std::string& initialText() const { return initialText_; }
    const std::string& incrementText() const { return incrementText_; }
    const std::string& lengthText() const { return lengthText_; }
    std::optional<TUnitOfTime> initialUnit() const { return initialUnit_; }
    std::optional<TUnitOfTime> incrementUnit() const { return incrementUnit_; }
    bool unitBoxesVisible() const { return unitBoxesVisible_; }
    const std::vector<std::string>& randomArrayLines() const { return randomLines_; }
    // ArrayVariableListBox ("List of arrayed variable(s)").
    const std::vector<std::string>& arrayVariableList() const { return listLines_; }
    // arrayCountEdit from the second array point on (the run writes the first point's).
    const std::string& arrayCountText() const { return arrayCountText_; }
    ArrayInfoPage shownPage() const { return shownPage_; }
    // The lines the array step added to the information memo.
    const link::LogLines& infoMemo() const { return info_; }

private:
    bool compiled() const { return ppg_ != nullptr && ppg_->compiled; }
    void uncheck();
    void fillCombo();
    // Chooses the variable named so in the combo; the refusal when it cannot be arrayed.
    std::optional<std::string> chooseByName(const std::string& name);
    std::optional<std::string> applyLinear();
    std::optional<std::string> applyListed();
    // Arrays the chosen variable with L values; the range message when one is out of range.
    std::optional<std::string> arrayChosen(TKindOfArray kind, const std::vector<double>& values);
    // After a variable was arrayed: its first value sent, its line listed, the group hidden.
    void finishArraying(const std::string& listLine);
    void addInfo(const std::string& line);
    void report(const std::optional<std::string>& message);

    VariablesPanel& variables_;
    link::PulserLink& pulser_;
    link::Clock& clock_;
    const WallClock& wall_;
    ArrayPanelHooks& hooks_;
    TnmrPPG* ppg_ = nullptr;
    RunController* run_ = nullptr;
    std::function<void(const std::string&)> onInfo_;

    bool enableArrayChecked_ = false;
    bool arrayApplied_ = false;
    // The length every arrayed variable shares; meaningful while one is arrayed.
    int arrayLength_ = 1;
    int chosen_ = -1;

    std::vector<std::string> comboItems_;
    std::string comboText_ = std::string(array_text::noArray);
    bool linearApplyEnabled_ = false;
    std::string groupCaption_;
    bool groupVisible_ = false;
    bool radioButtonsVisible_ = false;
    bool randomChecked_ = false;
    bool randomPanelVisible_ = false;
    std::string initialText_;
    std::string incrementText_;
    std::string lengthText_;
    std::optional<TUnitOfTime> initialUnit_;
    std::optional<TUnitOfTime> incrementUnit_;
    bool unitBoxesVisible_ = false;
    std::vector<std::string> randomLines_;
    std::vector<std::string> listLines_;
    std::string arrayCountText_;
    ArrayInfoPage shownPage_ = ArrayInfoPage::none;
    link::LogLines info_;
    // The array step's continuation checks the panel is still there.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace znmr::acquisition
