// The run journal: a reception writes every block into it before the block's CR, and the set
// recovered from the journal is the set the run held, to the bit, for each way of accumulating;
// a damaged tail is cut off at the first entry that is not whole; writes are made durable once
// a second of the run's clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/fid_reception.h"
#include "acquisition/run_journal.h"
#include "common/dispatcher.h"
#include "common/errors.h"
#include "file_bytes.h"
#include "scripted_device.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using namespace std::chrono_literals;
using acquisition::AcquiredData;
using acquisition::JournalSettings;
using acquisition::ReceptionSettings;
using acquisition::RunJournal;
using acquisition::TReceiveFIDThread;

// Block b: sample j is (7919 b + 13 j + 1, 3 − 104729 b + j), distinct and of both signs.
std::vector<std::uint8_t> blockBytes(int b, std::uint32_t al) {
    // Block 0 starts (1, 3), (14, 4), and block 1 starts (7920, -104726). Since values differ by
    // both block and sample index, a swapped, dropped or repeated block changes the sums instead
    // of cancelling out.
    std::vector<std::pair<std::int32_t, std::int32_t>> s;
    for (std::uint32_t j = 0; j < al; ++j)
        s.push_back(
            {7919 * b + 13 * static_cast<int>(j) + 1, 3 - 104729 * b + static_cast<int>(j)});
    return sampleBytes(s);
}

// Drives real receptions against a scripted device, with the data set and the journal filled side
// by side. A test can then compare what the run holds with what recoverJournal rebuilds from the
// file alone. The journal is the last member, so it is released before the clock it was given.
class JournalRun {
public:
    JournalRun(const std::filesystem::path& file, ReceptionSettings s, float phase)
        : settings_(s), data_(std::make_shared<AcquiredData>(2.5f, s.al)) {
        data_->with([&](TFID_2D& set) {
            set.setAcqPhase(phase);
            set.setSf1(42.5f);
            set.carrierMHz = 42.5;
        });
        // The head has to repeat the values just put into the data set. Recovery has only the file
        // to go by, and expectSameRecords compares AL, DW, SF1, phase and carrier exactly.
        JournalSettings head;
        head.al = s.al;
        head.dw = 2.5f;
        head.sf1 = 42.5f;
        head.acqPhase = phase;
        head.carrierMHz = 42.5;
        head.reception = s;
        journal_ = std::make_shared<RunJournal>(file.string(), head, clock_);
    }

    // One reception (an array point) of `blocks` blocks, then its end; a repeat scan ends
    // with Stop.
    void receive(int blocks, int first) {
        // Each call makes a new reception thread but hands it the same data set and journal, so
        // successive calls add to one run as the points of an array do.
        auto thread = std::make_unique<TReceiveFIDThread>(link::BlockChannel(device_), clock_,
                                                          dispatcher_, data_, settings_, nullptr);
        thread->setJournal(journal_);
        thread->start();
        for (int b = 0; b < blocks; ++b) {
            // The count is taken before the block is delivered. Taken afterwards, it might already
            // include this block's CR, and the wait below would be for one that never comes.
            const std::size_t acks = device_.crCount();
            device_.receive(blockBytes(first + b, settings_.al));
            // The CR follows the journal write, so once it is seen the block is in the journal and
            // the next one may be sent.
            ASSERT_TRUE(device_.awaitCRs(acks + 1)) << "block " << b;
        }
        if (settings_.repeatScan)
            thread->requestStop();
        else
            thread->requestFinish();
        // Joining comes first so that whatever the thread posted to the dispatcher is already
        // queued when the queue is run here.
        thread->join();
        dispatcher_.runPending();
    }

    TFID_2D set() const {
        return data_->with([](const TFID_2D& s) { return s; });
    }
    std::uint64_t syncs() const { return journal_->syncs(); }

private:
    ReceptionSettings settings_;
    link::VirtualClock clock_;
    ScriptedDevice device_;
    QueueDispatcher dispatcher_;
    std::shared_ptr<AcquiredData> data_;
    std::shared_ptr<RunJournal> journal_;
};

// Compares the settings, then every record sample by sample. The length is an ASSERT because the
// loop indexes the recovered set by the acquired set's length; a shorter recovered set would be
// read past its end.
void expectSameRecords(const TFID_2D& recovered, const TFID_2D& acquired) {
    ASSERT_EQ(recovered.length_2D(), acquired.length_2D());
    EXPECT_EQ(recovered.al(), acquired.al());
    EXPECT_EQ(recovered.dw(), acquired.dw());
    EXPECT_EQ(recovered.sf1(), acquired.sf1());
    EXPECT_EQ(recovered.acqPhase(), acquired.acqPhase());
    EXPECT_EQ(recovered.carrierMHz, acquired.carrierMHz);
    for (std::uint32_t k = 0; k < acquired.length_2D(); ++k) {
        SCOPED_TRACE("record " + std::to_string(k));
        const TFID& r = recovered.FID[k];
        const TFID& a = acquired.FID[k];
        // Exact equality: the recovery repeats the reception's arithmetic, not an approximation.
        EXPECT_EQ(r.real.sig, a.real.sig);
        EXPECT_EQ(r.imag.sig, a.imag.sig);
        EXPECT_EQ(r.abs.sig, a.abs.sig);
        EXPECT_EQ(r.actualNA, a.actualNA);
        EXPECT_EQ(r.domain, a.domain);
    }
}

TEST(RunJournal, TheRecoveredSetIsTheAcquiredOneForEveryWayOfAccumulating) {
    struct Case {
        const char* name;
        ReceptionSettings settings;
        float phase;
        int receptions; // array points, each a reception of its own
        int blocks;     // per reception
        // Whole scans expected over all receptions. A hypercomplex scan takes two blocks, so 4
        // blocks give 2 scans and 3 blocks give 1, the odd block not being counted. With STEP 4
        // and NA 10 the three blocks carry 4 + 4 + 2 = 10.
        std::uint64_t scans;
    };
    const Case cases[] = {
        {"plain", {.al = 5, .na = 3}, 0, 1, 3, 3},
        {"turned by the acquisition phase", {.al = 5, .na = 3}, 30, 1, 3, 3},
        {"hypercomplex", {.al = 3, .na = 2, .nst = 2}, 0, 1, 4, 2},
        {"part of a hypercomplex scan", {.al = 3, .na = 2, .nst = 2}, 0, 1, 3, 1},
        {"four scans a block, two in the last", {.al = 2, .na = 10, .step = 4}, 0, 1, 3, 10},
        {"scans per single sequence", {.al = 4, .na = 2, .nacq = 2}, 0, 1, 4, 4},
        {"repeat scan", {.al = 4, .na = 9999999, .repeatScan = true}, 15, 1, 3, 3},
        {"repeat scan shown as a spectrum",
         {.al = 8, .na = 9999999, .repeatScan = true, .fftRepeatScan = true},
         0,
         1,
         2,
         2},
        {"spin noise", {.al = 8, .na = 3, .spinNoise = true}, 0, 1, 3, 3},
        {"array of three points", {.al = 4, .na = 2}, 45, 3, 2, 6},
        {"hypercomplex array", {.al = 4, .na = 1, .nst = 2}, 0, 2, 2, 2},
        {"scaled by the filter", {.al = 4, .na = 2, .dfScaleCorrection = 0.003125f}, 10, 1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.path() / "run.journal";
        JournalRun run(file, c.settings, c.phase);
        // Array points start from blocks 0, 10 and 20, so each record gets samples of its own and
        // a point recovered into the wrong record shows up.
        for (int r = 0; r < c.receptions; ++r)
            run.receive(c.blocks, 10 * r);
        // The run still holds its journal open here, so the entries have to be readable from the
        // file without waiting for the journal to be closed.
        const acquisition::RecoveredRun recovered = acquisition::recoverJournal(file.string());
        expectSameRecords(recovered.set, run.set());
        EXPECT_EQ(recovered.blocks, static_cast<std::uint64_t>(c.receptions * c.blocks));
        EXPECT_EQ(recovered.scans, c.scans);
        EXPECT_EQ(recovered.damagedBytes, 0u);
    }
}

// The entries of a journal of AL 4: a 48-byte head, 32 bytes of samples, an 8-byte trailer.
constexpr std::uint64_t entryBytes = 48 + 4 * 8 + 8;

TEST(RunJournal, ADamagedTailIsCutOffAtTheFirstEntryThatIsNotWhole) {
    TempDir dir;
    const auto file = dir.path() / "run.journal";
    {
        // The inner scope ends the run and releases its journal before the file's bytes are taken
        // as the undamaged original.
        JournalRun run(file, {.al = 4, .na = 5}, 0);
        run.receive(3, 0);
    }
    const std::string whole = fileBytes(file);
    // The length of the text head is not fixed, so it is worked out backwards: what remains after
    // three entries of 88 bytes, 264 in all.
    const std::uint64_t head = whole.size() - 3 * entryBytes;
    ASSERT_GT(head, 0u);
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t blocks;
        // An offset from the start of the file, at the beginning of the first entry that is
        // rejected, not at the damaged byte itself.
        std::uint64_t damagedAt; // 0: nothing cut off
    };
    std::string flipped = whole;
    // Only the second entry is altered, yet one block is expected: reading stops there, and the
    // intact third entry after it is given up too.
    flipped[head + entryBytes + 4] ^= 0x40; // the second entry's record count
    std::string badTrailer = whole;
    // The first byte of the last entry's 8-byte trailer. The samples before it are unchanged, but
    // the entry is rejected as a whole, leaving 2 blocks.
    badTrailer[whole.size() - 8] ^= 0x01;
    const Case cases[] = {
        {"whole", whole, 3, 0},
        {"the last byte missing", whole.substr(0, whole.size() - 1), 2, head + 2 * entryBytes},
        {"ended in the samples", whole.substr(0, head + 2 * entryBytes + 60), 2,
         head + 2 * entryBytes},
        {"ended in an entry's head", whole.substr(0, head + entryBytes + 10), 1, head + entryBytes},
        {"zeros after the last entry (power loss)", whole + std::string(4096, '\0'), 3,
         head + 3 * entryBytes},
        {"a damaged entry head", flipped, 1, head + entryBytes},
        {"a damaged trailer", badTrailer, 2, head + 2 * entryBytes},
        {"the head alone", whole.substr(0, head), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto damaged = dir.write("damaged.journal", c.bytes);
        const auto recovered = acquisition::recoverJournal(damaged.string());
        EXPECT_EQ(recovered.blocks, c.blocks);
        // One scan per block, as STEP and NST are left at their defaults in this run.
        EXPECT_EQ(recovered.scans, c.blocks);
        EXPECT_EQ(recovered.damagedAt, c.damagedAt);
        // Everything from the cut to the end of the file counts as damaged. With the last byte
        // missing that is 88 - 1 = 87 bytes, with the zeros appended it is 4096, and for the head
        // alone it is 0.
        EXPECT_EQ(recovered.damagedBytes, c.damagedAt ? c.bytes.size() - c.damagedAt : 0);
    }
}

TEST(RunJournal, AFileThatIsNotAJournalIsRefusedWithWhatIsWrong) {
    TempDir dir;
    // A complete head: the identifying line, KEY=VALUE lines and an empty line that ends it. Most
    // cases below change one thing in it; dropping just the final newline already removes the
    // empty line and so the end of the head.
    const std::string good = "ZNMR run journal 1\nAL=4\nDW=2.5\nSF1=0\nacqPhase=0\ncarrierMHz=0\n"
                             "referenceMHz=0\nrecords=1\nNA=1\nSTEP=1\nNST=1\nnacq=1\n"
                             "repeatScan=0\nspinNoise=0\nscale=1\n\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // Replaces the first occurrence in a copy of the good head. The text sought must be present,
    // since std::string::replace throws std::out_of_range when find returns npos.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const Case cases[] = {
        {"empty", "", "its head has no end"},
        {"another file", "point=1024\r\ndw=10\r\n\n",
         "its first line is not \"ZNMR run journal 1\""},
        {"a head without its end", good.substr(0, good.size() - 1), "its head has no end"},
        {"AL missing", replaced("AL=4\n", ""), "AL is missing"},
        {"DW not a number", replaced("DW=2.5", "DW=fast"), "DW is \"fast\", not a number"},
        {"a line without a value", replaced("NA=1\n", "NA\n"), "line \"NA\" is not KEY=VALUE"},
        {"NST out of range", replaced("NST=1", "NST=17"),
         "AL 4, DW 2.5, NST 17 or STEP 1 is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write("bad.journal", c.bytes);
        try {
            acquisition::recoverJournal(file.string());
            // Reached only if the file was accepted. ADD_FAILURE records this and lets the loop go
            // on to the remaining cases, which FAIL would not.
            ADD_FAILURE() << "accepted";
        } catch (const FileError& e) {
            EXPECT_EQ(e.what(), "Cannot read \"" + file.string() + "\": not a run journal (" +
                                    c.message + ")");
        }
    }
    // The head written by the journal itself reads back.
    const auto file = dir.write("good.journal", good);
    // The unaltered head is accepted even with no entries after it, so the refusals of its altered
    // copies come from the alterations.
    EXPECT_EQ(acquisition::recoverJournal(file.string()).settings.dw, 2.5f);
}

TEST(RunJournal, AJournalThatCannotBeCreatedSaysWhere) {
    TempDir dir;
    // The directory "missing" is never created, so opening the file fails and the message has to
    // carry the system's reason along with the path.
    const std::string file = (dir.path() / "missing" / "run.journal").string();
    link::VirtualClock clock;
    try {
        RunJournal journal(file, JournalSettings{}, clock);
        ADD_FAILURE() << "created";
    } catch (const FileError& e) {
        EXPECT_EQ(e.what(),
                  "Cannot write the run journal \"" + file + "\": No such file or directory");
    }
}

// The age that counts is that of the oldest write not yet synced, not the time since the last
// sync. The write at 3.2 s therefore waits until 4.2 s, although the previous sync was at 1 s. One
// sync covers all waiting writes, which is why the two at 0 and 0.5 s raise the count by only one.
TEST(RunJournal, WritesAreMadeDurableOnceTheOldestWaitsASecondOfTheRunsClock) {
    TempDir dir;
    link::VirtualClock clock;
    RunJournal journal((dir.path() / "run.journal").string(), JournalSettings{}, clock);
    // Eight bytes per sample, four samples, matching the count given in the block below.
    const std::vector<std::uint8_t> samples(8 * 4);
    const acquisition::JournalBlock block{1, {.count = 4}, {}};
    struct Step {
        std::chrono::milliseconds advance;
        bool append;
        std::uint64_t syncs; // after keepDurable
    };
    const Step steps[] = {
        {0ms, true, 0},     // written at 0 s
        {500ms, true, 0},   // 0.5 s: the first is half a second old
        {499ms, false, 0},  // 0.999 s
        {1ms, false, 1},    // 1 s: both made durable together
        {2000ms, false, 1}, // nothing new to sync
        {200ms, true, 1},   // written at 3.2 s
        {999ms, false, 1},  // 4.199 s
        {1ms, false, 2},    // 4.2 s
    };
    for (const Step& s : steps) {
        // Time moves first, so an append in the same step is dated at the new time: the second
        // write belongs to 0.5 s, not 0 s.
        clock.advance(s.advance);
        SCOPED_TRACE(std::to_string(clock.now().count() / 1000000) + " ms");
        if (s.append) {
            ASSERT_TRUE(journal.append(block, samples.data()));
        }
        // Called at every step, with or without an append, because a waiting write falls due
        // through time alone.
        journal.keepDurable();
        EXPECT_EQ(journal.syncs(), s.syncs);
    }
}

// The arrayed delays go to a set with every record of the run, as the end of the sequence
// gives them, and to no other (a stopped array run has none either).
TEST(RunJournal, ACompleteArrayRunGetsItsDelays) {
    struct Case {
        std::uint32_t blocks;
        std::vector<double> delays;
    };
    // Delays are expected only when all 3 records announced in the head arrived. With 2 or 1 the
    // set keeps its records but has neither delays nor a delay name.
    const Case cases[] = {{3, {0.02, 0.04, 0.06}}, {2, {}}, {1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blocks) + " of 3 points");
        TempDir dir;
        const std::string file = (dir.path() / "run.journal").string();
        link::VirtualClock clock;
        {
            // The head names all three points and their delays before any block arrives, so
            // recovery must compare the records found with the number announced to tell a stopped
            // run from a complete one.
            JournalSettings head;
            head.al = 2;
            head.records = 3;
            head.reception = {.al = 2, .na = 1};
            head.delayName = "VD";
            head.delaysSeconds = {0.02, 0.04, 0.06};
            RunJournal journal(file, head, clock);
            const std::vector<std::uint8_t> samples(2 * 8, 0x11);
            // One block completes a point here, as NA is 1, so the number of blocks is also the
            // number of records and of scans.
            for (std::uint32_t k = 1; k <= c.blocks; ++k)
                ASSERT_TRUE(journal.append({k, {.count = 2}, {}}, samples.data()));
        }
        const auto recovered = acquisition::recoverJournal(file);
        EXPECT_EQ(recovered.set.length_2D(), c.blocks);
        EXPECT_EQ(recovered.set.arrayedDelaysSeconds, c.delays);
        EXPECT_EQ(recovered.set.arrayedDelayName, c.delays.empty() ? "" : "VD");
        EXPECT_EQ(recovered.scans, c.blocks);
    }
}

// The extensions .sm2p and .sm2d are replaced, but ".1" is kept and added to. Replacing it as well
// would give "dir/run.1" the same journal as "dir/run".
TEST(RunJournal, TheNameIsTheDataSetsWithJournal) {
    const std::pair<const char*, const char*> cases[] = {
        {"run.sm2p", "run.journal"},
        {"dir/run.sm2d", "dir/run.journal"},
        {"dir/run", "dir/run.journal"},
        {"dir/run.1", "dir/run.1.journal"},
    };
    for (const auto& [data, journal] : cases)
        EXPECT_EQ(acquisition::journalPathFor(data), journal) << data;
}

} // namespace
} // namespace znmr::test
