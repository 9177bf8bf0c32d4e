/*
 * Backs the info, import and process subcommands, which read a data set and print its parameters
 * or write a new .sm2p/.sm2d pair. addDataCommands binds the options to the run functions, and the
 * callbacks leave the exit status in the caller's variable. The run functions do their file work
 * inside guarded and pass its result on as the status: 2 for refused arguments or unusable data, 1
 * for a processing step that failed. A set is filled in a fixed order, parameters first, then the
 * records. Output is saved last, so a run refused earlier writes no data set.
 */
#include "cli/data_commands.h"
#include "cli/guarded.h"
#include "cli/text_columns.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_file.h"
#include "data/fid.h"
#include "data/group_delay.h"
#include "data/jcamp_reader.h"
#include "data/process_list.h"
#include "data/process_recipe.h"
#include "data/processed_output.h"

namespace znmr::cli {

namespace fs = std::filesystem;

namespace {

// Float fields print with the digits they hold.
std::string floatText(float x) {
    return formatGeneral(x, 7);
}

// The axis and the filter delay only when the set knows them: a set from an older file prints
// as it always has.
void printParameters(const TFID_2D& set, std::uint64_t records, std::ostream& out) {
    out << "AL: " << set.al() << '\n'
        << "DW: " << floatText(set.dw()) << " us\n"
        << "SF1: " << floatText(set.sf1()) << " MHz\n"
        << "records: " << records << '\n';
    if (set.carrierMHz > 0)
        out << "carrier: " << formatGeneral(set.carrierMHz) << " MHz\n";
    if (set.referenceMHz > 0)
        out << "reference: " << formatGeneral(set.referenceMHz) << " MHz\n";
    // Zero counts as a known delay and is printed; a negative value stands for no known delay. The
    // frequencies and the indirect dwell time use 0 for unknown instead.
    if (set.groupDelayPoints >= 0)
        out << "group delay: " << formatGeneral(set.groupDelayPoints, 6) << " points\n";
    if (set.indirect.dwellUs > 0)
        out << "indirect DW: " << floatText(set.indirect.dwellUs) << " us\n";
}

// Swaps only the last extension and keeps the folder: "a/run.sm2p" with ".sm2d" gives
// "a/run.sm2d". A name without an extension gets it appended.
std::string sibling(const std::string& file, const char* extension) {
    return fs::path(file).replace_extension(extension).string();
}

} // namespace

// The order matters: the parameters come first, clear then empties the set of records, and the
// saved domains are applied last, when the records they describe are there.
void readDataSet(TFID_2D& set, const std::string& file) {
    readOwnParameters(set, file);
    set.clear();
    set.Readsm2dFile(file);
    set.applySavedDomains();
}

int readSetForRecord(const std::string& file, long long record, TFID_2D& set, std::ostream& err) {
    // A nonzero status means the read failed and guarded has dealt with the error, so it goes
    // straight back to the caller. Zero lets the checks on the content run.
    if (const int status = guarded(err, [&] {
            readDataSet(set, file);
            return 0;
        }))
        return status;
    const std::uint32_t records = set.length_2D();
    if (records == 0 || set.al() == 0) {
        err << "znmr: \"" << file << "\" holds no data\n";
        return 2;
    }
    // Testing for less than 1 first also catches zero and negative numbers. With 4 records, 1 to 4
    // pass and 5 is refused; callers may then use record - 1 as an index.
    if (record < 1 || record > records) {
        err << "znmr: record " << record << " is out of range: \"" << file << "\" holds "
            << recordsText(records) << '\n';
        return 2;
    }
    return 0;
}

int runInfo(const std::string& file, bool json, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        TFID_2D set(0, 0);
        // Only the parameters are read here. The record count comes from the size of the data
        // file, so no record has to be loaded.
        readOwnParameters(set, file);
        const std::string data = sibling(file, ".sm2d");
        const std::uint64_t size = InputFile(data).size();
        // A point takes 8 bytes, and the division drops an incomplete last record: with AL 1024 a
        // record is 8192 bytes, so 20000 bytes count as 2 records.
        const std::uint64_t records = size / (8ull * set.al());
        if (records == 0)
            throw FileError("Cannot read \"" + data + "\": its " + std::to_string(size) +
                            " bytes hold no whole record of " + std::to_string(set.al()) +
                            " points.");
        if (json) {
            nlohmann::json j{
                {"AL", set.al()}, {"DW", set.dw()}, {"SF1", set.sf1()}, {"records", records}};
            // The optional keys follow the same tests as printParameters; a key is left out, not
            // written as null or zero, when the set does not know the value. Keep the two in step.
            if (set.carrierMHz > 0)
                j["carrier"] = set.carrierMHz;
            if (set.referenceMHz > 0)
                j["reference"] = set.referenceMHz;
            if (set.groupDelayPoints >= 0)
                j["groupDelay"] = set.groupDelayPoints;
            if (set.indirect.dwellUs > 0)
                j["indirectDW"] = set.indirect.dwellUs;
            out << j.dump(2) << '\n';
        } else
            printParameters(set, records, out);
        return 0;
    });
}

int runImport(const std::string& kind, const std::string& dir, const std::string& output,
              std::ostream& out, std::ostream& err, bool removeGroupDelay) {
    // Refused before any file is opened, so the wrong combination neither reads nor writes
    // anything.
    if (removeGroupDelay && kind != "bruker") {
        err << "znmr: --remove-group-delay is for Bruker data; Varian consoles remove the delay "
               "themselves\n";
        return 2;
    }
    return guarded(err, [&] {
        TFID_2D set(0, 0);
        const fs::path folder(dir);
        if (kind == "bruker") {
            readAvanceParameters(set, (folder / "acqus").string());
            set.clear();
            const fs::path ser = folder / "ser";
            // When the folder holds both, ser is taken and fid ignored. Without a ser the fid path
            // goes to the reader, whether or not that file exists.
            set.ReadAvanceDataFile((fs::exists(ser) ? ser : folder / "fid").string());
        } else if (kind == "vnmr") {
            readVnmrParameters(set, (folder / "procpar").string());
            set.clear();
            set.ReadVnmrDataFile((folder / "fid").string());
        } else if (kind == "jcamp") {
            // For this kind dir is the path of the JCAMP-DX file itself, not of a folder.
            readJcampFile(set, dir);
        } else {
            // The command line already limits KIND to the three names; this branch serves direct
            // callers of runImport. It returns before the save.
            err << "znmr: unknown import kind \"" << kind << "\" (bruker, vnmr or jcamp)\n";
            return 2;
        }
        if (removeGroupDelay) {
            TGroupDelay shift;
            // A failed shift ends the import with 1 before anything is saved, so no output is left
            // with the delay still in it.
            if (shift.Process(set) != 0) {
                err << "znmr: " << shift.errorMessage << '\n';
                return 1;
            }
            out << shift.caption() << '\n';
        }
        saveProcessedData(set, output);
        // The summary is printed after the save and after any shift, so it describes the set as it
        // was written.
        printParameters(set, set.length_2D(), out);
        return 0;
    });
}

int runProcess(const std::string& input, const std::string& output,
               const std::vector<std::string>& operations, std::ostream& out, std::ostream& err,
               const std::vector<std::string>& origins) {
    const auto origin = [&](std::size_t k) {
        return k < origins.size() && !origins[k].empty() ? origins[k] + ": " : std::string();
    };
    // Every step is read before any data is: a mistyped recipe changes nothing.
    std::vector<std::unique_ptr<RecipeStep>> steps;
    // A fault in the text of a recipe returns 2; a step that parses but fails on the data returns
    // 1 further down.
    if (const auto fault = parseRecipe(operations, steps)) {
        err << "znmr: " << origin(fault->index) << fault->message << '\n';
        return 2;
    }
    return guarded(err, [&] {
        TFID_2D set(0, 0);
        readDataSet(set, input);
        if (set.length_2D() == 0) {
            err << "znmr: \"" << sibling(input, ".sm2d")
                << "\" holds no whole record: nothing to process\n";
            return 2;
        }
        ProcessList list;
        RecipeLog log;
        const auto fault = applyRecipe(steps, set, list, &log);
        // Warnings are printed before the fault is looked at, so those logged up to a failing step
        // are shown as well.
        for (const std::string& warning : log.warnings)
            err << "znmr: " << warning << '\n';
        if (fault) {
            err << "znmr: " << origin(fault->index) << fault->step << ": " << fault->message
                << '\n';
            return 1;
        }
        // Reached only when the whole recipe has succeeded. The log lines follow the save, so out
        // reports no step when saving throws.
        saveProcessedData(set, output);
        for (const std::string& line : log.lines)
            out << line << '\n';
        return 0;
    });
}

void addDataCommands(CLI::App& app, int& status) {
    struct Options {
        std::string file, kind, dir, output, script;
        bool json = false;
        bool removeGroupDelay = false;
        std::vector<std::string> operations;
    };
    // The callbacks run during parsing, after this function has returned, so they hold the options
    // through copies of the shared pointer. status is captured by reference and must outlive the
    // parse.
    auto o = std::make_shared<Options>();

    CLI::App* info = app.add_subcommand("info", "AL, DW, SF1 and record count of a data set");
    info->add_option("FILE", o->file, ".sm2p file (its .sm2d beside it)")->required();
    info->add_flag("--json", o->json, "print one JSON object");
    info->callback([o, &status] { status = runInfo(o->file, o->json, std::cout, std::cerr); });

    CLI::App* import =
        app.add_subcommand("import", "convert a Bruker or Vnmr data set, or a JCAMP-DX file");
    import->add_option("KIND", o->kind, "bruker, vnmr or jcamp")
        ->required()
        ->check(CLI::IsMember({"bruker", "vnmr", "jcamp"}));
    import
        ->add_option("DIR", o->dir,
                     "experiment folder (acqus and ser or fid; procpar and fid), or the "
                     "JCAMP-DX file")
        ->required();
    import->add_option("-o,--output", o->output, "the .sm2p to write (and its .sm2d)")->required();
    import->add_flag("--remove-group-delay", o->removeGroupDelay,
                     "shift the records earlier by the digital filter's group delay (Bruker), "
                     "as the grpdly operation does");
    import->callback([o, &status] {
        status = runImport(o->kind, o->dir, o->output, std::cout, std::cerr, o->removeGroupDelay);
});

CLI::App* process = app.add_subcommand(
    "process",
    std::string("apply operations to a data set, in order. Operations: ") + recipeStepSummary());
process->add_option("IN", o->file, "the .sm2p to read (its .sm2d beside it)")->required();
process->add_option("-o,--output", o->output, "the .sm2p to write (and its .sm2d)")->required();
process->add_option("--script", o->script,
                    "a recipe file: one operation a line, '#' starts a comment; its "
                    "operations come before those on the command line");
// Not marked required, because a script may supply all the operations; the callback checks that at
// least one came from either source.
process->add_option("OP", o->operations, "operations, e.g. zerofill=1024 fft phase0=30");
process->callback([o, &status] {
    std::vector<std::string> all;
    std::vector<std::string> origins;
    if (!o->script.empty()) {
        try {
            // Text and origin are pushed together so that both lists share an index.
            for (RecipeFileStep& step : readRecipeFileSteps(o->script)) {
                all.push_back(std::move(step.text));
                origins.push_back("\"" + o->script + "\", line " + std::to_string(step.line));
            }
        } catch (const FileError& e) {
            // This read happens outside runProcess and its guarded call, so a missing or
            // unreadable script has to be turned into a status here.
            std::cerr << "znmr: " << e.what() << '\n';
            status = 2;
            return;
        }
    }
    // Command-line operations get no origin, which leaves origins shorter than all. With two
    // script steps and one OP, a fault at index 2 is printed without a prefix.
    all.insert(all.end(), o->operations.begin(), o->operations.end());
    if (all.empty()) {
        std::cerr << "znmr: process needs at least one operation\n";
        status = 2;
        return;
    }
    status = runProcess(o->file, o->output, all, std::cout, std::cerr, origins);
});
} // namespace znmr::cli

} // namespace znmr::cli
