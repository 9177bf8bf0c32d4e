#pragma once

// A saved data set: one folder with the acquired data (.sm2d and the text files its save mode
// asks for), the parameter text (.sm2p), the log of the information memo (.log), a copy of the
// pulse program whose declarations carry the values in use, the experiment file (.exp) and
// copies of the gate definition and import files that lie beside the program.
//
// Paths use '/' as the separator.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/experiment_file.h"
#include "compiler/ppg_compiler.h"
#include "data/arrayed_delays.h"
#include "data/fid.h"

namespace znmr::acquisition {

// The folder a save writes into, with its final '/': dataFilePath itself, or with
// subdirectories the first numbered folder dataFilePath/n (n = 1, 2, ...) that does not exist
// yet. Nothing is created.
std::string dataSetFolder(const std::string& dataFilePath, bool subdirectory);

// The parameter text: point=, dw=, sf1=, the variable table and the arrays.
std::vector<std::string> parameterLines(const TnmrPPG& program,
                                        const std::string& carrierFrequencyText);

// Gives the acquired set the delays of the program's first arrayed time variable (the one the
// "Array(s):" lines list first), in seconds, one per record, so that the set can be fitted
// wherever it goes next; leaves it as it is when no arrayed time has one value per record.
void setArrayedDelays(TFID_2D& set, const TnmrPPG& program);
// The same delays for a set of `records` records, without the set; nothing when there are none.
std::optional<ArrayedDelays> arrayedDelaysOf(const TnmrPPG& program, std::size_t records);

// The declaration that gives variable v its current value, e.g. "time T90=5u(90 pulse);".
std::string declarationLine(const TVariable& v);
// The program's lines with the declaration line of every declared variable rewritten, so that
// the copy compiles to the program with the values in use. Variables without a declaration
// line of their own (ACQTIME, the compiler's defaults, the magnet current) keep the lines.
std::vector<std::string> programCopyLines(const std::vector<std::string>& programLines,
                                          const TVariables& variables);

// The saved-at line the information memo gets: "\"run1\" saved at 2013/5/13 9:5:0."
std::string savedAtLine(const std::string& dataBaseName, const std::tm& when);

// Everything one save needs.
struct DataSetRequest {
    std::string dataFilePath; // the data folder (DataFilePath)
    std::string dataBaseName; // base name of the data files
    bool createSubdirectory = false;
    // The acquired set; nullptr or a set without records writes no data files. The caller keeps
    // the receiver from adding to it while the save runs.
    const TFID_2D* acquiredData = nullptr;
    // The compiled program (required); its file is read for the copy.
    const TnmrPPG* program = nullptr;
    // The information memo's lines; the log adds the saved-at line.
    std::vector<std::string> infoLines;
    std::tm savedAt{};
    std::string carrierFrequencyText; // MHz, as the edit holds it
    // The experiment file's content (currentExperimentSettings); its PPGFilename is taken from
    // editorFileName.
    ExperimentSettings experiment;
    // The editor's pulse program file (path or name); the experiment file takes its name with
    // ".exp".
    std::string editorFileName;
};

struct DataSetResult {
    std::string folder;             // with its final '/'
    std::vector<std::string> files; // names written into the folder, in order
    std::string programCopy;        // path of the pulse program copy, to open in the editor
    std::string savedAtLine;        // for the information memo; empty without data
};

// Writes a data set. Every file is written under a temporary folder inside the data-set folder
// first and moved into place only when all of them are complete; a failure throws FileError
// naming the file and leaves the files of an earlier save as they were (a numbered folder made
// for this save is removed again). Copies of the gate definition and import files are made
// afterwards and their failures ignored. The program file that cannot be read throws FileError
// before anything is written.
DataSetResult saveDataSet(const DataSetRequest& request);

} // namespace znmr::acquisition
