#include "acquisition/data_set.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "acquisition/run_controller.h"
#include "acquisition/variables_panel.h"
#include "common/ascii.h"
#include "common/errors.h"
#include "common/file_lookup.h"
#include "common/number_format.h"
#include "common/text_file.h"
#include "compiler/program_paths.h"

namespace znmr::acquisition {

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& path) {
    return "\"" + printableText(path) + "\"";
}

std::string withSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// Whole-number values of loop, NA and int variables: the nearest integer, halves to even.
std::string roundedText(double x) {
    return std::to_string(static_cast<long long>(std::nearbyint(x)));
}

// Declarations are read back by the compiler, which takes '.' only.
std::string programNumber(double x) {
    return formatGeneralC(x);
}

// A duration declared by another variable's name has no number of its own (Numeric 0); its
// microseconds are written instead, or the copy would declare a zero duration.
std::string durationText(const TVariable& v) {
    if (v.Numeric == 0 && v.Value != 0)
        return programNumber(v.Value) + unitString(TUnitOfTime::microSeconds);
    return programNumber(v.Numeric) + v.unitOfTimeString;
}

std::string kindWordAndValue(const TVariable& v) {
    switch (v.typeOfVar) {
    case TType::TimeVariable:
        return (v.Name == "DW" || v.Name == "PD" ? "aux " : "time ") + v.Name + "=" +
               durationText(v);
    case TType::LoopVariable:
        return "loop " + v.Name + "=" + roundedText(v.Numeric);
    case TType::NAVariable:
        return "aux " + v.Name + "=" + roundedText(v.Numeric);
    case TType::ampVariable:
        return "amp " + v.Name + "=" + programNumber(v.Numeric);
    case TType::phaseVariable:
        return "phase " + v.Name + "=" + programNumber(v.Numeric);
    case TType::intVariable:
        return (v.Name == "AL" ? "aux " : "int ") + v.Name + "=" + roundedText(v.Numeric);
    case TType::freqVariable:
        return "freq " + v.Name + "=" + programNumber(v.Numeric);
    }
    return {};
}

bool hasDeclarationLine(const TVariable& v) {
    return !v.addedByDefault && v.Name != "ACQTIME" && v.Name != variables_text::magnetCurrent;
}

// The experiment file beside the program copy: the editor's program name with ".exp".
std::string experimentFileName(const std::string& editorFileName) {
    return fs::path(splitDirectory(editorFileName).second)
        .replace_extension(experiment_text::extension)
        .string();
}

// A folder beside the data set's files in which the new files are completed first.
class Staging {
public:
    static constexpr const char* prefix = ".saving-";

    explicit Staging(const std::string& folder) {
        static std::atomic<unsigned> counter{0};
        path_ =
            folder + prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "/";
    }
    ~Staging() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // Creates the folder; a failure names `firstFile`, the file the save could not write.
    void create(const std::string& firstFile) {
        std::error_code ec;
        if (!fs::create_directory(path_, ec) || ec)
            throw FileError("Cannot write file " + quoted(firstFile) + ": " +
                            (ec ? ec.message() : std::string("cannot create a folder")));
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Moves every staged file over its namesake in `folder`. The files it replaces are moved
// aside first, so that a failure part way can put every one of them back.
void commit(const std::string& staging, const std::string& folder,
            std::vector<std::string>& names) {
    std::vector<fs::path> staged;
    for (const auto& entry : fs::directory_iterator(staging))
        if (entry.is_regular_file())
            staged.push_back(entry.path());
    // In a fixed order, whatever order the folder lists them in.
    std::sort(staged.begin(), staged.end());
    const std::string aside = staging + ".replaced/";
    std::error_code ec;
    fs::create_directory(aside, ec);

    struct Done {
        fs::path target;
        bool replaced;
    };
    std::vector<Done> done;
    auto rollBack = [&] {
        std::error_code ignored;
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            fs::remove(it->target, ignored);
            if (it->replaced)
                fs::rename(aside + it->target.filename().string(), it->target, ignored);
        }
    };
    for (const fs::path& file : staged) {
        const fs::path target = folder + file.filename().string();
        bool replaced = false;
        if (fs::is_regular_file(target, ec)) {
            fs::rename(target, aside + file.filename().string(), ec);
            if (ec) {
                rollBack();
                throw FileError("Cannot write file " + quoted(target.string()) + ": " +
                                ec.message());
            }
            replaced = true;
        }
        fs::rename(file, target, ec);
        if (ec) {
            if (replaced) {
                std::error_code ignored;
                fs::rename(aside + file.filename().string(), target, ignored);
            }
            rollBack();
            throw FileError("Cannot write file " + quoted(target.string()) + ": " + ec.message());
        }
        done.push_back({target, replaced});
        names.push_back(file.filename().string());
    }
}

// Copies a file into the folder; the data set is complete without it, so failures are ignored.
// The compiler names these files in upper case and finds them without regard to case; the copy
// keeps the name the file has on disk.
void copyBeside(const std::string& source, const std::string& folder) {
    const FileLookup lookup = findFileIgnoringCase(toPortablePath(source));
    if (!lookup.found())
        return;
    try {
        const std::string bytes = readFileBytes(lookup.path);
        writeFileBytes(folder + lookup.path.filename().string(), bytes);
    } catch (const FileError&) {
    }
}

void removeMade(const fs::path& firstMade) {
    std::error_code ec;
    if (!firstMade.empty())
        fs::remove_all(firstMade, ec);
}

// The message with the temporary folder's part of a path taken out.
std::string withoutStaging(std::string message, const std::string& folder) {
    const std::string marker = folder + Staging::prefix;
    for (auto at = message.find(marker); at != std::string::npos; at = message.find(marker, at)) {
        const auto end = message.find('/', at + marker.size());
        if (end == std::string::npos)
            break;
        message.erase(at + folder.size(), end + 1 - (at + folder.size()));
    }
    return message;
}

} // namespace

std::string dataSetFolder(const std::string& dataFilePath, bool subdirectory) {
    const std::string base = withSlash(dataFilePath);
    if (!subdirectory)
        return base;
    std::error_code ec;
    for (unsigned long n = 1;; ++n) {
        const std::string folder = base + std::to_string(n);
        if (!fs::exists(folder, ec))
            return folder + "/";
    }
}

std::vector<std::string> parameterLines(const TnmrPPG& program,
                                        const std::string& carrierFrequencyText) {
    const TVariables& vars = program.Variables;
    const int al = vars.index("AL");
    const int dw = vars.index("DW");
    std::vector<std::string> lines;
    lines.push_back(
        "point=" +
        std::to_string(al >= 0 ? static_cast<long long>(std::trunc(vars[al].Value)) : 0LL));
    lines.push_back(
        "dw=" +
        formatGeneral(dw >= 0 ? static_cast<double>(static_cast<float>(vars[dw].Value)) : 0.0));
    lines.push_back("sf1=" + carrierFrequencyText);
    lines.emplace_back();
    lines.emplace_back("Variables:");
    for (const TVariable& v : vars.Variable) {
        std::string line = v.Name + " (" + v.Caption + ") = ";
        if (v.typeOfVar == TType::TimeVariable)
            line += formatGeneral(v.Numeric) + v.unitOfTimeString;
        else
            line += formatGeneral(v.Value);
        lines.push_back(line);
    }
    lines.emplace_back();
    lines.emplace_back("Array(s):");
    if (vars.arrayedVariableIndex.empty())
        lines.emplace_back("no array");
    for (const int index : vars.arrayedVariableIndex) {
        if (index < 0 || index >= vars.count())
            continue;
        const TVariable& v = vars[index];
        std::string line = v.Name + ": " + std::to_string(v.arrayLength()) + " values ( ";
        for (const double x : v.ArrayedValues)
            line += formatGeneral(x) + " ";
        lines.push_back(line + ")");
    }
    return lines;
}

std::optional<ArrayedDelays> arrayedDelaysOf(const TnmrPPG& program, std::size_t records) {
    const TVariables& vars = program.Variables;
    for (const int index : vars.arrayedVariableIndex) {
        if (index < 0 || index >= vars.count())
            continue;
        const TVariable& v = vars[index];
        if (v.typeOfVar != TType::TimeVariable)
            continue;
        if (v.ArrayedValues.size() != records)
            return std::nullopt;
        ArrayedDelays delays{v.Name, {}};
        // Microseconds divided by 1e6: each the double nearest the decimal.
        for (const double us : v.ArrayedValues)
            delays.seconds.push_back(us / 1e6);
        return delays;
    }
    return std::nullopt;
}

void setArrayedDelays(TFID_2D& set, const TnmrPPG& program) {
    if (auto delays = arrayedDelaysOf(program, set.length_2D())) {
        set.arrayedDelayName = std::move(delays->name);
        set.arrayedDelaysSeconds = std::move(delays->seconds);
    }
}

std::string declarationLine(const TVariable& v) {
    const bool captioned = !v.Caption.empty() && v.Caption != "No caption";
    return kindWordAndValue(v) + (captioned ? "(" + v.Caption + ");" : ";");
}

namespace {

// The kind words a declaration can begin with, as the compiler reads them.
bool isKindWord(std::string_view word) {
    static const char* const words[] = {"time", "loop", "amp", "phase", "int", "freq", "aux"};
    return std::any_of(std::begin(words), std::end(words),
                       [&](const char* w) { return equalIgnoringCase(word, w); });
}

// The name a declaration statement declares: the word after its kind word, up to a blank or
// "="; empty when the statement is not a declaration.
std::string_view declaredName(std::string_view statement) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t i = 0;
    while (i < statement.size() && blank(statement[i]))
        ++i;
    const std::size_t kindStart = i;
    while (i < statement.size() && !blank(statement[i]))
        ++i;
    if (!isKindWord(statement.substr(kindStart, i - kindStart)))
        return {};
    while (i < statement.size() && blank(statement[i]))
        ++i;
    const std::size_t nameStart = i;
    while (i < statement.size() && !blank(statement[i]) && statement[i] != '=')
        ++i;
    return statement.substr(nameStart, i - nameStart);
}

// A line holding several declarations: each statement, up to its ";" (a ";" inside a caption's
// parentheses does not end it), is rewritten where it stands, and whatever else the line holds
// stays. A comment ends the statements.
std::string rewriteDeclarations(const std::string& line,
                                const std::vector<const TVariable*>& declared) {
    std::string out;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '{' && depth == 0)
            break;
        depth += c == '(' ? 1 : c == ')' && depth > 0 ? -1 : 0;
        if (c != ';' || depth != 0)
            continue;
        const std::string_view statement(line.data() + start, i + 1 - start);
        const std::string_view name = declaredName(statement);
        const auto v = std::find_if(declared.begin(), declared.end(), [&](const TVariable* d) {
            return !name.empty() && equalIgnoringCase(d->Name, name);
        });
        if (v == declared.end()) {
            out += statement;
        } else {
            const std::size_t indent = statement.find_first_not_of(" \t");
            out += std::string(statement.substr(0, indent)) + declarationLine(**v);
        }
        start = i + 1;
    }
    return out + line.substr(start);
}

} // namespace

std::vector<std::string> programCopyLines(const std::vector<std::string>& programLines,
                                          const TVariables& variables) {
    std::vector<std::string> lines = programLines;
    // A declaration outside the program's own lines (an imported file) has none to rewrite.
    std::map<std::size_t, std::vector<const TVariable*>> byLine;
    for (const TVariable& v : variables.Variable)
        if (hasDeclarationLine(v) && v.declarationPosition >= 0 &&
            v.declarationPosition < static_cast<int>(lines.size()))
            byLine[static_cast<std::size_t>(v.declarationPosition)].push_back(&v);
    for (const auto& [index, declared] : byLine)
        lines[index] = declared.size() == 1 ? declarationLine(*declared.front())
                                            : rewriteDeclarations(lines[index], declared);
    return lines;
}

std::string savedAtLine(const std::string& dataBaseName, const std::tm& when) {
    return "\"" + dataBaseName + "\" saved at " + runTimeText(when) + ".";
}

DataSetResult saveDataSet(const DataSetRequest& request) {
    if (request.program == nullptr)
        throw std::invalid_argument("saveDataSet: no compiled program");
    const TnmrPPG& program = *request.program;
    const bool withData = request.acquiredData != nullptr && request.acquiredData->length_2D() > 0;

    DataSetResult result;
    result.folder = dataSetFolder(request.dataFilePath, request.createSubdirectory);
    const std::string& folder = result.folder;
    const std::string base = request.dataBaseName;
    const std::string programName = splitDirectory(program.ppgFileName).second;
    const std::string experimentName = experimentFileName(request.editorFileName);

    // Everything is read and built before the folder is touched.
    const std::vector<std::string> copy =
        programCopyLines(readLines(program.ppgFileName), program.Variables);
    // The experiment file names the program copy beside it, whatever the settings held.
    ExperimentSettings experiment = request.experiment;
    experiment.ppgFileName = splitDirectory(request.editorFileName).second;
    const std::string experimentText = experimentFileText(experiment);

    // Folders made for this save go again when it fails, so that the numbering is not used up.
    fs::path firstMade;
    {
        std::error_code ec;
        fs::path p = fs::path(folder).parent_path();
        while (!p.empty() && !fs::exists(p, ec)) {
            firstMade = p;
            p = p.parent_path();
        }
        fs::create_directories(fs::path(folder), ec);
        if (ec) {
            removeMade(firstMade);
            throw FileError("Cannot write file " +
                            quoted(folder + (withData ? base + ".sm2p" : programName)) + ": " +
                            ec.message());
        }
    }
    try {
        Staging staging(folder);
        staging.create(folder + (withData ? base + ".sm2p" : programName));
        const std::string& tmp = staging.path();
        if (withData) {
            writeLines(tmp + base + ".sm2p", parameterLines(program, request.carrierFrequencyText));
            request.acquiredData->SaveToFile(tmp + base);
            result.savedAtLine = savedAtLine(base, request.savedAt);
            std::vector<std::string> log = request.infoLines;
            log.push_back(result.savedAtLine);
            writeLines(tmp + base + ".log", log);
        }
        writeLines(tmp + programName, copy);
        writeFileBytes(tmp + experimentName, experimentText);
        commit(tmp, folder, result.files);
    } catch (const FileError& e) {
        removeMade(firstMade);
        // A file that failed in the temporary folder is named by its place in the data set.
        throw FileError(withoutStaging(e.what(), folder));
    } catch (...) {
        removeMade(firstMade);
        throw;
    }

    result.programCopy = folder + programName;
    if (program.gateDefFileDir == program.ppgFilePath && !program.gateDefFileName.empty())
        copyBeside(program.gateDefFileDir + program.gateDefFileName, folder);
    for (const std::string& import : program.importFileNames)
        if (splitDirectory(import).first == program.ppgFilePath)
            copyBeside(import, folder);
    return result;
}

} // namespace znmr::acquisition
