// The window's offer of a run journal found at start: its question, the file it suggests, and
// the recovery, without a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "acquisition/run_journal.h"
#include "app/model/journal_offer.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

namespace fs = std::filesystem;

// A journal of two whole blocks of AL 4, as a run killed after them leaves it.
void writeJournal(const fs::path& file) {
    // The journal is destroyed when this helper returns, so the tests read a file that no object
    // still writes to.
    link::VirtualClock clock;
    acquisition::JournalSettings head;
    head.al = 4;
    head.reception = {.al = 4, .na = 10};
    acquisition::RunJournal journal(file.string(), head, clock);
    // The buffer holds 8 bytes for each of the 4 points, and both blocks append the same one,
    // since the tests check counts and not values.
    std::vector<std::uint8_t> samples(4 * 8, 0x01);
    // The blocks differ only in ca, while cst stays 0. That is why the question speaks of 2 blocks
    // but 1 record.
    for (std::uint64_t ca = 0; ca < 2; ++ca)
        ASSERT_TRUE(journal.append({1, {.cst = 0, .ca = ca, .count = 4}, {}}, samples.data()));
}

TEST(JournalOffer, TheWindowsJournalLiesBesideItsSettings) {
    EXPECT_EQ(app::windowJournalPath("/home/op/.config/znmr/nmr.ini"),
              fs::path("/home/op/.config/znmr/acquisition.journal"));
}

// A missing file gives no offer at all, unlike an unreadable one, which gives an offer that is not
// recoverable.
TEST(JournalOffer, NoJournalNoQuestion) {
    TempDir dir;
    EXPECT_EQ(app::journalOffer(dir.path() / "acquisition.journal", "/data", "run1"), std::nullopt);
}

TEST(JournalOffer, AsksWithWhatTheJournalHoldsAndRecoversIntoTheChosenFile) {
    TempDir dir;
    const fs::path journal = dir.path() / "acquisition.journal";
    writeJournal(journal);
    const auto offer = app::journalOffer(journal, "/data/nmr", "run1");
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->recoverable);
    EXPECT_EQ(offer->question,
              "The last run was not saved: the program ended during it. Its journal \"" +
                  journal.string() +
                  "\" holds 2 scans in 2 blocks (1 record).\n\nSave them as a data set now? (No "
                  "deletes the journal, Cancel keeps it for the next start.)");
    // The suggestion joins the folder, the run's name and "-recovered.sm2p".
    EXPECT_EQ(offer->suggestedFile, "/data/nmr/run1-recovered.sm2p");

    // Recovery writes to the file passed here, not to the suggested one, so the test stays inside
    // its temporary folder.
    const std::string file = (dir.path() / "saved.sm2p").string();
    EXPECT_EQ(app::recoverWindowJournal(*offer, journal, file),
              "Recovered 2 scans in 2 blocks (1 record) from the run journal into " + file + ".");
    // The .sm2d file appears beside the named .sm2p file. The journal is gone afterwards, so the
    // next start has nothing to ask about.
    EXPECT_TRUE(fs::exists(dir.path() / "saved.sm2d"));
    EXPECT_FALSE(fs::exists(journal));
}

TEST(JournalOffer, AJournalThatCannotBeReadIsOfferedForDeletion) {
    TempDir dir;
    const fs::path journal = dir.write("acquisition.journal", "not a journal\n\n");
    const auto offer = app::journalOffer(journal, "", "");
    ASSERT_TRUE(offer);
    // The caller must look at this flag before it offers to save: here the question is only about
    // deletion.
    EXPECT_FALSE(offer->recoverable);
    EXPECT_EQ(offer->question,
              "A run journal was left, but it cannot be recovered: Cannot read \"" +
                  journal.string() +
                  "\": not a run journal (its first line is not \"ZNMR run journal 1\").\n\n"
                  "Delete it? (Cancel keeps it for the next start.)");
}

} // namespace
} // namespace znmr::test
