/*
 * Turns a run journal left behind by an earlier run into a question for the window and, on
 * consent, into a saved data set. journalOffer reads the journal once and keeps the recovered run
 * in the offer; recoverWindowJournal saves that same run, so the question and the file describe
 * the same data. The journal is removed here only after the save has returned without throwing.
 */
#include "app/model/journal_offer.h"

#include "acquisition/run_journal.h"
#include "common/ascii.h"
#include "common/errors.h"
#include "data/processed_output.h"

namespace znmr::app {

namespace {

// The singular is used for exactly 1: "1 scan", but "0 scans" and "2 scans".
std::string counted(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string holdings(const acquisition::RecoveredRun& run) {
    return counted(run.scans, "scan", "scans") + " in " + counted(run.blocks, "block", "blocks") +
           " (" + counted(run.set.length_2D(), "record", "records") + ")";
}

} // namespace

std::filesystem::path windowJournalPath(const std::filesystem::path& iniPath) {
    return iniPath.parent_path() / "acquisition.journal";
}

std::optional<JournalOffer> journalOffer(const std::filesystem::path& journal,
                                         const std::string& dataFilePath,
                                         const std::string& dataBaseName) {
    std::error_code ec;
    // With the error code overload a path that cannot be examined counts as no journal instead of
    // throwing at start.
    if (!std::filesystem::exists(journal, ec))
        return std::nullopt;
    JournalOffer offer;
    const std::string folder = dataFilePath.empty() ? journal.parent_path().string() : dataFilePath;
    // Folder "/data" and base name "fid1" give "/data/fid1-recovered.sm2p"; without a base name
    // the file is "recovered-recovered.sm2p".
    offer.suggestedFile = folder + "/" +
                          (dataBaseName.empty() ? std::string("recovered") : dataBaseName) +
                          "-recovered.sm2p";
    const std::string where = "\"" + printableText(journal.string()) + "\"";
    try {
        offer.run = std::make_shared<const acquisition::RecoveredRun>(
            acquisition::recoverJournal(journal.string()));
        offer.question = "The last run was not saved: the program ended during it. Its journal " +
                         where + " holds " + holdings(*offer.run) +
                         ".\n\nSave them as a data set now? (No deletes the journal, Cancel "
                         "keeps it for the next start.)";
    } catch (const FileError& e) {
        // The recovery threw before offer.run was assigned, so it stays empty, which
        // recoverWindowJournal checks.
        offer.question = std::string("A run journal was left, but it cannot be recovered: ") +
                         e.what() + ".\n\nDelete it? (Cancel keeps it for the next start.)";
        offer.recoverable = false;
        offer.suggestedFile.clear();
    }
    return offer;
}

std::string recoverWindowJournal(const JournalOffer& offer, const std::filesystem::path& journal,
                                 const std::string& file) {
    if (!offer.run)
        throw FileError("The run journal " + printableText(journal.string()) +
                        " cannot be recovered.");
    const acquisition::RecoveredRun& run = *offer.run;
    saveProcessedData(run.set, file);
    std::error_code ec;
    // A journal that cannot be deleted does not turn a finished save into an error.
    std::filesystem::remove(journal, ec);
    std::string line =
        "Recovered " + holdings(run) + " from the run journal into " + printableText(file) + ".";
    if (run.damagedBytes > 0)
        line += " A damaged block at its end was cut off (" +
                counted(run.damagedBytes, "byte", "bytes") + ").";
    return line;
}

} // namespace znmr::app
