/*
 * Carries an experiment's settings between the live controls, an ExperimentSettings value and INI
 * text. Saving gathers them with currentExperimentSettings and turns them into text with
 * experimentFileText; loading runs parseExperiment, whose result is then handed to
 * experimentLocation, applyExperimentOptions and applyExperimentFilter. Writer and parser must
 * agree on sections, keys and the values assumed for keys left out. Most unreadable entries fall
 * back to a default, but bad array values, oversized arrays and an acquisition phase out of range
 * throw FileError.
 */
#include "acquisition/experiment_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "acquisition/array_panel.h"
#include "common/errors.h"
#include "common/ini_file.h"
#include "common/number_format.h"
#include "common/text_file.h"

namespace znmr::acquisition {

namespace {

// Section and key names as existing files spell them (the misspelt cutoff key included, so that
// older readers find it).
namespace key {
// Only the section names are shared constants. The key names are literals repeated in
// experimentFileText and parseExperiment, so a change to one has to be made in the other.
constexpr const char* general = "General";
constexpr const char* file = "File";
constexpr const char* array = "Array";
constexpr const char* acquisition = "Acquisition";
constexpr const char* transfer = "Transfer";
constexpr const char* digitalFilter = "digitalFilter";
} // namespace key

// For text taken from the edits: anything that is no number throws ConversionError, where
// readNumber would quietly use a fallback.
double numberOf(const std::string& text) {
    const auto x = parseLocaleNumber(text);
    if (!x)
        throw ConversionError("\"" + text + "\" is not a valid floating point value");
    return *x;
}

// The range is checked before narrowing, so "2147483648" throws instead of turning into another
// int.
int integerOf(const std::string& text) {
    const auto n = parseInteger(text);
    if (!n || *n < -2147483648LL || *n > 2147483647LL)
        throw ConversionError("\"" + text + "\" is not a valid integer value");
    return static_cast<int>(*n);
}

void writeNumber(IniFile& ini, const char* section, const std::string& name, double x) {
    ini.writeString(section, name, formatGeneral(x));
}

// Numbers are written with the locale's separator; either separator reads back.
double readNumber(const IniFile& ini, const std::string& section, const std::string& name,
                  double fallback) {
    // A missing key and text that is no number give the same fallback, so the caller cannot tell
    // them apart.
    const auto text = ini.find(section, name);
    if (!text)
        return fallback;
    const auto x = parseLocaleNumber(*text);
    return x ? *x : fallback;
}

// An array value the file holds but that is no number would become 0 and be run as one.
double readArrayNumber(const IniFile& ini, const std::string& section, const std::string& name) {
    // A missing key still counts as 0; only text that is present but not a finite number throws.
    // With arrayLength=5 and just value_0 to value_2 in the file, the last two points become 0.
    const auto text = ini.find(section, name);
    if (!text)
        return 0;
    const auto x = parseLocaleNumber(*text);
    if (!x || !std::isfinite(*x))
        throw FileError("[" + section + "] " + name + ": " + *text + " is not a number");
    return *x;
}

// A number that does not fit an int is replaced by the fallback rather than cut down to its low
// bits.
int readInt(const IniFile& ini, const std::string& section, const std::string& name, int fallback) {
    const long long n = ini.readInteger(section, name, fallback);
    return n < -2147483648LL || n > 2147483647LL ? fallback : static_cast<int>(n);
}

// The arrays of an experiment: each arrayed variable is one of the pulse program's, so that no
// experiment comes near this number; the values are bounded as for the Array tab.
constexpr int maxArrayedVariables = 1024;

// Counted from 0, as variableKey is: an array of three points uses value_0, value_1 and value_2.
std::string valueKey(std::size_t j) {
    return "value_" + std::to_string(j);
}

std::string variableKey(std::size_t i) {
    return "Variable_" + std::to_string(i);
}

} // namespace

// Only builds the sentence and leaves the reporting to the caller; parseExperiment puts it into a
// FileError.
std::string acquisitionPhaseRefusal(const std::string& text) {
    const std::string most = formatGeneral(mostAcquisitionPhase);
    return text + " is not a phase from -" + most + " to " + most + " degrees";
}

// Takes a snapshot of the controls without changing them. Carrier frequency, phase and the counts
// in use are still text in the edits, so a bad entry throws ConversionError and no settings are
// returned.
ExperimentSettings
currentExperimentSettings(const AcquisitionOptions& options, const DigitalFilterPanel& filter,
                          const TVariables& variables, const std::string& carrierFrequencyText,
                          const std::string& dataBaseName, const std::string& ppgFileName) {
    ExperimentSettings s;
    s.automaticDataSave = options.autoSave;
    s.createSubDirectory = options.createSubdirectory;
    s.saveTextFile = options.saveTextData;
    s.carrierFrequency = numberOf(carrierFrequencyText);
    s.fileName = dataBaseName;
    // The folder is dropped because experimentLocation looks for the program beside the experiment
    // file when it is loaded.
    s.ppgFileName = std::filesystem::path(ppgFileName).filename().string();

    s.arrayEnabled = options.enableArray;
    if (s.arrayEnabled) {
        // Every arrayed variable has the common length; with none arrayed there is none to take.
        s.arrayLength = 1;
        for (const int index : variables.arrayedVariableIndex) {
            if (index < 0 || index >= variables.count())
                continue;
            const TVariable& v = variables[index];
            // The first variable with a valid index sets the length for all. Testing s.arrays
            // rather than the loop position keeps a skipped index from counting as the first.
            if (s.arrays.empty())
                s.arrayLength = v.arrayLength();
            ArraySetting a;
            a.variable = v.Name;
            // The file knows two kinds only, so whatever is not Linear is stored as Random with
            // its values listed one by one.
            a.kind =
                v.kindOfArray == TKindOfArray::Linear ? TKindOfArray::Linear : TKindOfArray::Random;
            a.initialValue = v.initialValue;
            a.increment = v.increment;
            a.values = v.ArrayedValues;
            // The position in the program's variable table, not the position in s.arrays.
            a.tableIndex = index;
            s.arrays.push_back(std::move(a));
        }
    }

    s.acquisitionPhase = numberOf(options.acqPhaseText);
    // The combo box counts from 0 and the file from 1: item 3 is saved as 4, and
    // applyExperimentOptions subtracts the 1 again.
    s.scanType = options.nstIndex + 1;
    s.moreThanOneScansPerSequence = options.nacqMore;
    // The edit is converted only when its option is chosen, so leftover text in an unused edit
    // cannot make the save fail. The step count below follows the same rule.
    s.scansPerSequence = options.nacqMore ? integerOf(options.nacqText) : 1;
    s.spinNoise = options.spinNoise;
    s.transferEveryScan = !options.stepEvery;
    s.scansPerTransfer = options.stepEvery ? integerOf(options.stepText) : 1;

    s.filterOn = filter.on();
    s.filterAutomatic = !filter.manual();
    // Taken from the filter itself, so this is the cutoff rounded to single, not the panel's own
    // double.
    s.normalizedCutoff = filter.filter().CutOff();
    return s;
}

// Keys that depend on a switch are written only when the switch calls for them, and
// parseExperiment fills the gaps. A filter that is off therefore loses its mode and cutoff: it
// reads back as automatic with 0.5.
std::string experimentFileText(const ExperimentSettings& s) {
    IniFile ini;
    ini.writeInteger(key::general, "Version", 1);

    ini.writeBool(key::file, "automaticDataSave", s.automaticDataSave);
    ini.writeBool(key::file, "createSubDirectory", s.createSubDirectory);
    ini.writeBool(key::file, "saveTextFile", s.saveTextFile);
    writeNumber(ini, key::file, "carrierFrequency", s.carrierFrequency);
    ini.writeString(key::file, "Filename", s.fileName);
    ini.writeString(key::file, "PPGFilename", s.ppgFileName);

    ini.writeBool(key::array, "Enabled", s.arrayEnabled);
    if (s.arrayEnabled) {
        ini.writeInteger(key::array, "nOfArrayedVariables",
                         static_cast<long long>(s.arrays.size()));
        ini.writeInteger(key::array, "arrayLength", s.arrayLength);
        // One key for all: each write replaces the previous index, the last one stays.
        for (std::size_t i = 0; i < s.arrays.size(); ++i) {
            ini.writeInteger(key::array, "arrayedVariableIndex", s.arrays[i].tableIndex);
            ini.writeString(key::array, variableKey(i), s.arrays[i].variable);
        }
        for (const ArraySetting& a : s.arrays) {
            // Each variable has a section under its own name. The pointer borrows from the array's
            // string, which stays unchanged during the loop.
            const char* section = a.variable.c_str();
            if (a.kind == TKindOfArray::Linear) {
                ini.writeString(section, "kindOfArray", "Linear");
                writeNumber(ini, section, "initialValue", a.initialValue);
                writeNumber(ini, section, "increment", a.increment);
            } else {
                ini.writeString(section, "kindOfArray", "Random");
                // Exactly arrayLength values are written: extra ones are dropped and missing ones
                // become 0, so length 3 with values 10 and 20 gives 10, 20, 0. The max stops a
                // negative length from turning into a huge unsigned count.
                for (std::size_t j = 0; j < static_cast<std::size_t>(std::max(0, s.arrayLength));
                     ++j)
                    writeNumber(ini, section, valueKey(j), j < a.values.size() ? a.values[j] : 0);
            }
        }
    }

    writeNumber(ini, key::acquisition, "acquisitionPhase", s.acquisitionPhase);
    ini.writeInteger(key::acquisition, "2DAcquisition", s.scanType);
    ini.writeBool(key::acquisition, "moreThanOneScansPerSequence", s.moreThanOneScansPerSequence);
    if (s.moreThanOneScansPerSequence)
        ini.writeInteger(key::acquisition, "scansPerSequence", s.scansPerSequence);
    ini.writeBool(key::acquisition, "spinNoise", s.spinNoise);

    ini.writeBool(key::transfer, "transferEveryScan", s.transferEveryScan);
    if (!s.transferEveryScan)
        ini.writeInteger(key::transfer, "scansPerTransfer", s.scansPerTransfer);

    ini.writeBool(key::digitalFilter, "Enabled", s.filterOn);
    if (s.filterOn) {
        ini.writeBool(key::digitalFilter, "Automatic", s.filterAutomatic);
        if (!s.filterAutomatic) {
            // Four times the normalised cutoff, so 0.5 is written as 2. parseExperiment reads only
            // the normalised key, which makes this one output for other readers.
            writeNumber(ini, key::digitalFilter, "cutoffFreuency", 4 * s.normalizedCutoff);
            writeNumber(ini, key::digitalFilter, "normalizedCutoffFrequency", s.normalizedCutoff);
        }
    }
    return ini.toText();
}

void writeExperimentFile(const std::string& path, const ExperimentSettings& settings) {
    writeFileBytes(path, experimentFileText(settings));
}

// Needs no controls or compiled program, and either returns complete settings or throws FileError.
// A default-constructed value supplies the fallbacks for the file section and the array switch;
// the remaining fallbacks are literals.
ExperimentSettings parseExperiment(const std::string& text) {
    const IniFile ini = IniFile::fromText(text);
    const ExperimentSettings d;
    ExperimentSettings s;
    s.automaticDataSave = ini.readBool(key::file, "automaticDataSave", d.automaticDataSave);
    s.createSubDirectory = ini.readBool(key::file, "createSubDirectory", d.createSubDirectory);
    s.saveTextFile = ini.readBool(key::file, "saveTextFile", d.saveTextFile);
    s.carrierFrequency = readNumber(ini, key::file, "carrierFrequency", d.carrierFrequency);
    s.fileName = ini.readString(key::file, "Filename", d.fileName);
    s.ppgFileName = ini.readString(key::file, "PPGFilename", d.ppgFileName);

    s.arrayEnabled = ini.readBool(key::array, "Enabled", d.arrayEnabled);
    if (s.arrayEnabled) {
        const int n = std::max(0, readInt(ini, key::array, "nOfArrayedVariables", 1));
        s.arrayLength = readInt(ini, key::array, "arrayLength", 1);
        // A negative length counts as 0 here, while s.arrayLength keeps the number read. In the
        // check below the variable count is tested first, so the 64-bit product is at most 1024
        // times 2147483647 and cannot overflow. An empty array still counts as one value.
        const auto length = static_cast<std::size_t>(std::max(0, s.arrayLength));
        // Every value of every array is made here, whatever few keys the file holds: a damaged
        // count of a hundred thousand variables of a hundred thousand points would take 80 GB.
        if (n > maxArrayedVariables ||
            static_cast<std::uint64_t>(n) * std::max<std::size_t>(length, 1) > mostArrayValues)
            throw FileError("The experiment's arrays (nOfArrayedVariables=" + std::to_string(n) +
                            ", arrayLength=" + std::to_string(s.arrayLength) +
                            ") are larger than an experiment can hold (" +
                            std::to_string(maxArrayedVariables) + " variables and " +
                            std::to_string(mostArrayValues) + " values in all).");
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            ArraySetting a;
            a.variable = ini.readString(key::array, variableKey(i), "");
            const std::string& section = a.variable;
            // A missing key means Linear. The comparison is exact, so any other word, "linear"
            // included, is read as Random.
            if (ini.readString(section, "kindOfArray", "Linear") == "Linear") {
                a.kind = TKindOfArray::Linear;
                a.initialValue = readArrayNumber(ini, section, "initialValue");
                a.increment = readArrayNumber(ini, section, "increment");
                // Each point is computed from its index, so rounding errors do not add up along
                // the array: initial value 10 and increment 5 with length 3 give 10, 15, 20.
                for (std::size_t j = 0; j < length; ++j)
                    a.values.push_back(static_cast<double>(j) * a.increment + a.initialValue);
            } else {
                a.kind = TKindOfArray::Random;
                for (std::size_t j = 0; j < length; ++j)
                    a.values.push_back(readArrayNumber(ini, section, valueKey(j)));
            }
            s.arrays.push_back(std::move(a));
        }
    }

    s.acquisitionPhase = readNumber(ini, key::acquisition, "acquisitionPhase", 0);
    // The negated comparison also catches NaN, for which a plain "greater than" test would be
    // false.
    if (!(std::fabs(s.acquisitionPhase) <= mostAcquisitionPhase))
        throw FileError(
            "[Acquisition] acquisitionPhase: " +
            acquisitionPhaseRefusal(ini.find(key::acquisition, "acquisitionPhase").value_or("")));
    // Not checked against the combo box here; applyExperimentOptions maps a scan type outside 1 to
    // 16 to the first item.
    s.scanType = readInt(ini, key::acquisition, "2DAcquisition", 1);
    s.moreThanOneScansPerSequence =
        ini.readBool(key::acquisition, "moreThanOneScansPerSequence", false);
    // Read whether or not the switch above is on. applyExperimentOptions uses the count only when
    // it is.
    s.scansPerSequence = readInt(ini, key::acquisition, "scansPerSequence", 1);
    s.spinNoise = ini.readBool(key::acquisition, "spinNoise", false);

    s.transferEveryScan = ini.readBool(key::transfer, "transferEveryScan", true);
    s.scansPerTransfer = readInt(ini, key::transfer, "scansPerTransfer", 1);

    s.filterOn = ini.readBool(key::digitalFilter, "Enabled", true);
    s.filterAutomatic = ini.readBool(key::digitalFilter, "Automatic", true);
    // Files saved in automatic mode have no such key and get 0.5. The range is left to
    // DigitalFilterPanel::setCutOff.
    s.normalizedCutoff = readNumber(ini, key::digitalFilter, "normalizedCutoffFrequency", 0.5);
    return s;
}

ExperimentSettings loadExperiment(const std::string& path) {
    std::error_code ec;
    // Checked first so that a missing file gets its own message. With the error code, a path that
    // cannot be queried also counts as missing instead of throwing a filesystem error.
    if (!std::filesystem::exists(path, ec))
        throw FileError(experiment_text::fileDoesNotExist);
    return parseExperiment(readFileBytes(path));
}

ExperimentLocation experimentLocation(const std::string& experimentPath,
                                      const ExperimentSettings& settings) {
    // For "/data/7/run.exp" naming program "a.ppg", the data folder is "/data/7" and the program
    // "/data/7/a.ppg". For a bare "run.exp" the program name stays bare too.
    std::string folder = std::filesystem::path(experimentPath).parent_path().string();
    ExperimentLocation where;
    // A bare file name lies in the working folder, named in full so that messages say where.
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    where.dataFilePath = !folder.empty() ? folder : ec ? "." : here.string();
    where.dataBaseName = settings.fileName;
    where.ppgFile = folder.empty() ? settings.ppgFileName : folder + "/" + settings.ppgFileName;
    return where;
}

// Sets the options only. Of the arrays just the switch is taken over, and the carrier frequency,
// which is not stored in the options, is returned as text for the caller to place.
std::string applyExperimentOptions(const ExperimentSettings& s, AcquisitionOptions& options) {
    options.autoSave = s.automaticDataSave;
    options.createSubdirectory = s.createSubDirectory;
    options.saveTextData = s.saveTextFile;
    options.enableArray = s.arrayEnabled;

    options.stepEvery = !s.transferEveryScan;
    // With a transfer after every scan the count is reset to 1, whatever scansPerTransfer the file
    // holds.
    options.stepText = std::to_string(s.transferEveryScan ? 1 : s.scansPerTransfer);
    options.acqPhaseText = formatGeneral(s.acquisitionPhase);
    // The combo box has items 1 .. 16; a scan type outside them selects nothing the run knows.
    options.nstIndex = s.scanType >= 1 && s.scanType <= 16 ? s.scanType - 1 : 0;
    options.nacqMore = s.moreThanOneScansPerSequence;
    options.nacqText = std::to_string(s.moreThanOneScansPerSequence ? s.scansPerSequence : 1);

    options.spinNoise = s.spinNoise;
    // Has to follow the assignments above, because spin noise overrides them: a file asking for a
    // transfer every 8 scans still ends with stepEvery off and the text "1".
    if (s.spinNoise) {
        options.saveTextData = true;
        options.stepEvery = false;
        options.stepText = "1";
    }
    return formatGeneral(s.carrierFrequency);
}

// Operates the panel as a user would, making a choice only where the panel's state differs from
// the file.
void applyExperimentFilter(const ExperimentSettings& s, DigitalFilterPanel& filter) {
    if (!s.filterOn) {
        if (filter.on())
            filter.chooseOff();
        // The mode and cutoff of a filter that is off stay as the panel had them.
        return;
    }
    // Must come before the cutoff is set: in automatic mode chooseOn computes a cutoff of its own,
    // which would replace the one from the file.
    if (!filter.on())
        filter.chooseOn();
    if (s.filterAutomatic) {
        if (filter.manual())
            filter.chooseAutomatic();
        // Needed when the panel was automatic already and chooseAutomatic was not called. Without
        // a compiled DW it changes nothing and the present cutoff stays.
        filter.setAutomaticCutoff();
    } else {
        if (!filter.manual())
            filter.chooseManual();
        // A cutoff outside the filter's range is refused, and the panel then keeps the one it had.
        filter.setCutOff(s.normalizedCutoff);
    }
}

} // namespace znmr::acquisition
