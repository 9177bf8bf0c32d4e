#pragma once

// The window's run journal: where a run of the window keeps it, and the offer the window makes
// at start when it finds one (the program ended during a run, or before the run was saved).
// Knows no Qt; the window asks the question and picks the file.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "acquisition/run_journal.h"

namespace znmr::app {

// The window's journal lies beside its settings file: one window, one journal, found at the
// next start whatever data folder the run was meant for.
std::filesystem::path windowJournalPath(const std::filesystem::path& iniPath);

struct JournalOffer {
    // Recoverable: Yes saves the run's data, No deletes the journal, Cancel keeps it. Not
    // recoverable: Yes deletes it, Cancel keeps it.
    bool recoverable = true;
    std::string question;
    std::string suggestedFile; // where the recovered set would go (.sm2p)
    // The run as the journal holds it, read once for the question and kept for the save.
    std::shared_ptr<const acquisition::RecoveredRun> run;
};

// The offer for the journal at `journal`; none when there is no journal. A journal that cannot
// be read is offered too, its question saying why, so that it can be deleted.
std::optional<JournalOffer> journalOffer(const std::filesystem::path& journal,
                                         const std::string& dataFilePath,
                                         const std::string& dataBaseName);

// Writes the offered run into `file` (OUT.sm2p and OUT.sm2d) and deletes the journal; returns
// the line for the information memo. Throws FileError.
std::string recoverWindowJournal(const JournalOffer& offer, const std::filesystem::path& journal,
                                 const std::string& file);

} // namespace znmr::app
