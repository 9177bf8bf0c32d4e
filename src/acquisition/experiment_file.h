#pragma once

// The experiment file (".exp"): the operator's acquisition settings in INI form, written into
// every data set and read back to restore them. ExperimentSettings is the file's content as
// values; the functions below convert between it, the file and the window's state (the options
// of the NMR tab and the digital filter; the arrays go through the Array tab, see Station).

#include <string>
#include <vector>

#include "acquisition/digital_filter_panel.h"
#include "acquisition/run_controller.h"
#include "compiler/ppg_compiler.h"
#include "compiler/variables.h"
#include "link/receiver_settings.h"

namespace znmr::acquisition {

namespace experiment_text {
inline constexpr const char* fileDoesNotExist = "File does not exist.";
inline constexpr const char* extension = ".exp";
} // namespace experiment_text

// The acquisition phase is an angle: beyond a turn either way a value is a slip of typing, and
// 1e308 would be an infinite single-precision phase and a record of NaN.
inline constexpr double mostAcquisitionPhase = 360;
// "{text} is not a phase from -360 to 360 degrees", the refusal of a phase beyond those.
std::string acquisitionPhaseRefusal(const std::string& text);

// One arrayed variable of an experiment file.
struct ArraySetting {
    std::string variable;
    // Written as "Linear" for Linear and "Random" for every other kind; read back as Linear or
    // Random.
    TKindOfArray kind = TKindOfArray::Linear;
    double initialValue = 0; // Linear
    double increment = 0;    // Linear
    // Random: one value per array point. Linear: filled by the reader from the two above.
    std::vector<double> values;
    // Table index of the variable; written (once, the last one stays), never read (-1).
    int tableIndex = -1;

    bool operator==(const ArraySetting&) const = default;
};

// Every key of the file, with the reader's defaults.
struct ExperimentSettings {
    // [File]
    bool automaticDataSave = false;
    bool createSubDirectory = false;
    bool saveTextFile = false;
    double carrierFrequency = 100;       // MHz
    std::string fileName = "Untitled";   // dataBaseName
    std::string ppgFileName = "Default"; // without folder
    // [Array]
    bool arrayEnabled = false;
    int arrayLength = 1;
    std::vector<ArraySetting> arrays; // nOfArrayedVariables entries
    // [Acquisition]
    double acquisitionPhase = 0; // degrees
    int scanType = 1;            // 2DAcquisition: NSTComboBox item index + 1
    bool moreThanOneScansPerSequence = false;
    int scansPerSequence = 1;
    bool spinNoise = false;
    // [Transfer]
    bool transferEveryScan = true;
    int scansPerTransfer = 1;
    // [digitalFilter]
    bool filterOn = true;
    bool filterAutomatic = true;
    double normalizedCutoff = 0.5;

    bool operator==(const ExperimentSettings&) const = default;
};

// The settings as the window holds them. Texts of the edits and combo boxes are converted here:
// carrier frequency and acquisition phase as numbers with the locale's decimal separator, the
// scan counts (only when their "more than one" choice is made) as integers; a text that does
// not convert throws ConversionError. The arrays are taken from the table's
// arrayedVariableIndex when options.enableArray is set.
ExperimentSettings
currentExperimentSettings(const AcquisitionOptions& options, const DigitalFilterPanel& filter,
                          const TVariables& variables, const std::string& carrierFrequencyText,
                          const std::string& dataBaseName, const std::string& ppgFileName);

// The file's text (CR LF lines), keys in the order the reader documents them.
std::string experimentFileText(const ExperimentSettings& settings);
// Writes the file, replacing any file of that name as a whole. Throws FileError.
void writeExperimentFile(const std::string& path, const ExperimentSettings& settings);

// Parses a file's text; missing or unreadable values take the defaults above. More than 1024
// arrayed variables or 65536 array values in all (nOfArrayedVariables times arrayLength) throw
// FileError, as do an acquisition phase beyond a turn ("[Acquisition] acquisitionPhase: ...")
// and an array value that is there but no number ("[VD] value_1: nan is not a number").
ExperimentSettings parseExperiment(const std::string& text);
// Reads a file: FileError with experiment_text::fileDoesNotExist when there is none, FileError
// naming the file when it cannot be read, FileError as parseExperiment throws it.
ExperimentSettings loadExperiment(const std::string& path);

// Where a loaded experiment points: DataFilePath (the experiment file's folder, without final
// separator), dataBaseName, and the pulse program to open and compile (PPGFilename in that
// folder).
struct ExperimentLocation {
    std::string dataFilePath;
    std::string dataBaseName;
    std::string ppgFile;
};
ExperimentLocation experimentLocation(const std::string& experimentPath,
                                      const ExperimentSettings& settings);

// The File, Transfer and Acquisition settings and "Enable Array experiment", as the loader's
// check boxes and radio buttons leave them: the carrier frequency and acquisition phase in the
// general format, scans per transfer 1 when every scan is transferred, scans per sequence 1
// unless more than one, and spin noise also checking the text file and every-scan transfer.
// Returns the carrier frequency edit's new text.
std::string applyExperimentOptions(const ExperimentSettings& settings, AcquisitionOptions& options);

// On/Off, Automatic/Manual through the panel's choices (each runs only when the state changes,
// as a click does), then the automatic cutoff or the stored normalised one. A stored cutoff the
// filter refuses leaves the cutoff as it was.
void applyExperimentFilter(const ExperimentSettings& settings, DigitalFilterPanel& filter);

} // namespace znmr::acquisition
