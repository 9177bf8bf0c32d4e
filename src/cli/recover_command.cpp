/*
 * Turns the journal of an unsaved run into its data set and registers the subcommand for it. The
 * output path, the presence of the journal and an existing data set are checked before the journal
 * is read. Reading and saving share one try block, and the journal is removed only after both have
 * succeeded, so a failed attempt can be repeated.
 */
#include "cli/recover_command.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "acquisition/run_journal.h"
#include "cli/json_output.h"
#include "cli/output_paths.h"
#include "common/ascii.h"
#include "common/errors.h"
#include "data/processed_output.h"

namespace znmr::cli {

namespace {

std::string counted(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Puts each extension in place of the one given, so for OUT.sm2p an existing OUT.sm2d counts too.
// A lookup that fails sets ec and counts as absent.
bool dataSetExists(const std::string& output) {
    std::error_code ec;
    for (const char* extension : {".sm2p", ".sm2d"}) {
        std::filesystem::path file(output);
        file.replace_extension(extension);
        if (std::filesystem::exists(file, ec))
            return true;
    }
    return false;
}

} // namespace

int runRecover(const RecoverOptions& o, std::ostream& out, std::ostream& err) {
    if (const auto problem = dataSetOutputProblem(o.output)) {
        err << "znmr: " << *problem << '\n';
        return 2;
    }
    const std::string journal = acquisition::journalPathFor(o.output);
    std::error_code ec;
    if (!std::filesystem::exists(journal, ec)) {
        err << "znmr: no run journal \"" << printableText(journal) << "\" to recover "
            << printableText(o.output) << " from\n";
        return 2;
    }
    if (!o.overwrite && dataSetExists(o.output)) {
        err << "znmr: " << printableText(o.output)
            << " already exists: give --overwrite to replace it, or recover into another name "
               "after renaming the journal\n";
        return 2;
    }
    acquisition::RecoveredRun run;
    try {
        run = acquisition::recoverJournal(journal);
        // Both counts must be zero to refuse: a set that has records is saved even with no block
        // counted. The throw lands in the catch below, which returns 2 and leaves the journal in
        // place.
        if (run.blocks == 0 && run.set.length_2D() == 0)
            throw FileError("Cannot recover from \"" + printableText(journal) +
                            "\": the journal holds no block (the run ended before its first)");
        saveProcessedData(run.set, o.output);
    } catch (const std::exception& e) {
        err << "znmr: " << e.what() << '\n';
        return 2;
    }
    if (run.damagedBytes > 0)
        err << "znmr: " << printableText(journal) << ": a damaged block at byte " << run.damagedAt
            << " was cut off (" << counted(run.damagedBytes, "byte", "bytes")
            << "; the program ended while writing it)\n";
    // Must stay after the save. The error_code form does not throw, so a journal that cannot be
    // removed leaves the status at 0.
    std::filesystem::remove(journal, ec);
    const std::uint32_t records = run.set.length_2D();
    if (o.json) {
        nlohmann::ordered_json j;
        j["scans"] = run.scans;
        j["blocks"] = run.blocks;
        j["records"] = records;
        out << jsonText(j) << '\n';
    } else {
        out << "recovered " << counted(run.scans, "scan", "scans") << " in "
            << counted(run.blocks, "block", "blocks") << " ("
            << counted(records, "record", "records") << ") to " << printableText(o.output) << '\n';
    }
    return 0;
}

void addRecoverCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<RecoverOptions>();
    CLI::App* cmd = app.add_subcommand(
        "recover", "write the data set of a run that was not saved from its journal (OUT.journal)");
    cmd->add_option("OUT", o->output, "the .sm2p the run would have written")->required();
    cmd->add_flag("--json", o->json, "print {\"scans\", \"blocks\", \"records\"} as JSON");
    cmd->add_flag("--overwrite", o->overwrite, "replace a data set already there");
    // The shared pointer is captured by value because the callback runs after this function has
    // returned; status is a reference and must live until the parse is over.
    cmd->callback([o, &status] { status = runRecover(*o, std::cout, std::cerr); });
}

} // namespace znmr::cli
