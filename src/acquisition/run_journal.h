#pragma once

// The run journal: every block the reception takes, written to a file beside the run's output
// before the block is acknowledged to the receiver, so that a run the program did not live to
// save (a crash, kill -9, a power loss) can still be saved from it.
//
// The file is a text head with the run's settings, then one entry per block: the block's
// samples as the receiver sent them and what the reception did with them (the record, the
// sub-acquisition, the scans before it, the phase rotation). Recovery decodes and accumulates
// them again with the reception's own functions, so the recovered set is the one the run held,
// to the bit. Writes go to the system at once (a killed program loses nothing written) and are
// made durable with fdatasync at least once a second of the run's clock; syncing every block
// would make the reception wait for the disk.
//
// An entry ends with a trailer that repeats its size: an entry cut short (the program ended
// within its write) or a tail of zeros (a power loss before the data reached the disk) is seen
// as damaged, and recovery keeps the entries before it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/fid_reception.h"
#include "data/fid.h"
#include "link/transport/device_bus.h"

namespace znmr::acquisition {

// The run's settings, at the journal's head: what a recovery needs to rebuild the acquired set.
struct JournalSettings {
    std::uint32_t al = 1024;
    float dw = 10;
    float sf1 = 0;
    float acqPhase = 0;
    double carrierMHz = 0;
    double referenceMHz = 0;
    // The records a complete run brings (NST times the array points).
    std::uint32_t records = 1;
    ReceptionSettings reception;
    // The arrayed delays a complete run's set carries (setArrayedDelays); none when it has none.
    std::string delayName;
    std::vector<double> delaysSeconds;
};

// One block as the reception took it.
struct JournalBlock {
    std::uint32_t setLength = 0; // the records of the set when the block came
    BlockStep step;
    Rotation rotation;
};

class RunJournal {
public:
    // How long a write may stay in the system's cache before it is made durable.
    static constexpr std::chrono::seconds syncInterval{1};

    // Creates the journal at `path` (replacing one there) and writes its head, made durable.
    // Throws FileError naming the file.
    RunJournal(std::string path, const JournalSettings& settings, link::Clock& clock);
    // Closes the file; the journal stays.
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Appends a block of block.step.count samples of kBytesPerSample bytes each, as received.
    // False when it could not be written; failure() then says why, and later blocks are not
    // written (a journal with a gap would recover a set the run never held).
    bool append(const JournalBlock& block, const std::uint8_t* samples);
    // Makes the blocks written durable once the oldest of them waits for a second.
    void keepDurable();
    // Makes everything written durable now.
    void sync();
    // Closes and deletes the journal: the run's data are saved elsewhere.
    void remove();

    const std::string& path() const { return path_; }
    std::string failure() const;
    // The fdatasync calls made since the head was written.
    std::uint64_t syncs() const;

private:
    void fail(const std::string& what);

    std::string path_;
    link::Clock& clock_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    bool unsynced_ = false;
    std::chrono::nanoseconds unsyncedSince_{0};
    std::uint64_t syncs_ = 0;
    std::string failure_;
};

// The journal's name for a run whose data set is `dataFile` (.sm2p or .sm2d or no extension):
// the same name with ".journal".
std::string journalPathFor(const std::string& dataFile);

// What a journal holds, rebuilt.
struct RecoveredRun {
    JournalSettings settings;
    TFID_2D set{10.0f, 1024};
    std::uint64_t scans = 0;  // complete scans, over every array point
    std::uint64_t blocks = 0; // entries of whole blocks
    // A damaged tail cut off: where it began and its bytes (0 when there was none).
    std::uint64_t damagedAt = 0;
    std::uint64_t damagedBytes = 0;
};

// Reads a journal and rebuilds the acquired set from it. Throws FileError for a file that cannot
// be read or whose head is not a journal's.
RecoveredRun recoverJournal(const std::string& path);

} // namespace znmr::acquisition
