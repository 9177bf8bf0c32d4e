/*
 * Keeps a run's received blocks on disk while it goes on and rebuilds the data set from them
 * afterwards. The file is a text head of KEY=VALUE lines closed by an empty line, then one binary
 * entry per block: a checked head, the raw samples and a trailer. Construction writes and syncs
 * the head, append() adds entries, and keepDurable() or sync() pushes them to the disk.
 * recoverJournal() replays the entries in file order through the decoding and block treatment
 * functions, up to the first entry that does not hold together. The descriptor, the failure text
 * and the sync state are shared under one mutex.
 */
#include "acquisition/run_journal.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "acquisition/sample_decoding.h"
#include "common/ascii.h"
#include "common/errors.h"

namespace znmr::acquisition {

namespace {

// readHead() compares this whole line, number included, so a file that starts with another number
// is refused before its settings are looked at.
constexpr const char* headLine = "ZNMR run journal 1";
constexpr std::uint32_t entryMagic = 0x4B4C4A5A;   // "ZJLK"
constexpr std::uint32_t trailerMagic = 0x444E455A; // "ZEND"
// Each flag is its own bit, so an entry that is both whole and FFT stores 3 and the reader tests
// the two independently.
constexpr std::uint32_t flagWhole = 1;
constexpr std::uint32_t flagFft = 2;
// Where the head ends: a journal whose head is longer is not one.
constexpr std::size_t maxHeadBytes = 8 << 20; // 65536 delays at most, as an array

// The entry's fixed part, in the machine's byte order: the journal is read back on the machine
// that wrote it.
struct EntryHead {
    std::uint32_t magic = entryMagic;
    std::uint32_t setLength = 0;
    std::uint32_t cst = 0;
    std::uint32_t count = 0;
    std::uint64_t ca = 0;
    double rotationC = 1;
    double rotationS = 0;
    std::uint32_t flags = 0;
    std::uint32_t check = 0; // of the fields before it
};
// The fields add up to exactly 48 bytes, so there is no padding: headCheck() hashes no
// indeterminate bytes, and fread can fill the struct straight from the file.
static_assert(sizeof(EntryHead) == 48);

// Goes to the file after the samples and repeats the entry's count. An entry cut short within its
// samples has no matching trailer at the expected place, and recovery stops there.
struct EntryTrailer {
    std::uint32_t magic = trailerMagic;
    std::uint32_t count = 0;
};

std::uint32_t headCheck(const EntryHead& h) {
    // FNV-1a over the fields before the check: a head of zeros or of another entry's samples
    // is not taken for one.
    std::uint32_t hash = 2166136261u;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&h);
    // Covers the first 44 of the 48 bytes. A field added after check would escape the hash, so new
    // fields belong before it.
    for (std::size_t i = 0; i < offsetof(EntryHead, check); ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

std::string journalQuoted(const std::string& path) {
    return "\"" + printableText(path) + "\"";
}

std::string systemReason(int error) {
    return std::strerror(error);
}

// to_chars without a precision gives the shortest text that reads back to the same value, whatever
// the locale. Settings and delays therefore come back from the journal bit for bit.
template <class T> std::string numberText(T value) {
    std::array<char, 64> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
}

// The whole text has to be the number: "10x", " 10", an empty text and a value too large for T all
// give nullopt.
template <class T> std::optional<T> numberOf(const std::string& text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Each key written here, apart from the two delay keys, is required by readHead(), so a key added
// or renamed on one side has to change on the other too.
std::string headText(const JournalSettings& s) {
    const ReceptionSettings& r = s.reception;
    std::string text = std::string(headLine) + "\n";
    auto put = [&](const char* key, const std::string& value) {
        text += key;
        text += '=';
        text += value;
        text += '\n';
    };
    put("AL", numberText(s.al));
    put("DW", numberText(s.dw));
    put("SF1", numberText(s.sf1));
    put("acqPhase", numberText(s.acqPhase));
    put("carrierMHz", numberText(s.carrierMHz));
    put("referenceMHz", numberText(s.referenceMHz));
    put("records", numberText(s.records));
    put("NA", numberText(r.na));
    put("STEP", numberText(r.step));
    put("NST", numberText(r.nst));
    put("nacq", numberText(r.nacq));
    put("repeatScan", numberText(int{r.repeatScan}));
    put("spinNoise", numberText(int{r.spinNoise}));
    put("scale", numberText(r.dfScaleCorrection));
    // The delays go in as one comma-separated line, such as delays=0.001,0.002, and only when they
    // have a name; readHead() looks for the list only after it has found the name.
    if (!s.delayName.empty()) {
        put("delayName", s.delayName);
        std::string values;
        for (const double d : s.delaysSeconds)
            values += (values.empty() ? "" : ",") + numberText(d);
        put("delays", values);
    }
    text += '\n';
    return text;
}

// Being noreturn, it lets callers go on as if their check had passed, for instance by
// dereferencing an optional right after the test.
[[noreturn]] void badHead(const std::string& path, const std::string& why) {
    throw FileError("Cannot read " + journalQuoted(path) + ": not a run journal (" + why + ")");
}

// The settings of a head; `text` is everything up to the empty line.
JournalSettings readHead(const std::string& path, const std::string& text) {
    std::map<std::string, std::string> values;
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // On the last line end is npos, and substr cuts the oversized length down to what is left
        // of the text.
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (first) {
            if (line != headLine)
                badHead(path, "its first line is not \"" + std::string(headLine) + "\"");
            first = false;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            badHead(path, "line \"" + printableText(line) + "\" is not KEY=VALUE");
        // Splits at the first '=', so a value may itself contain one. A key given twice keeps its
        // later value, and an unknown key is stored but never asked for.
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (first)
        badHead(path, "it is empty");
    JournalSettings s;
    // Reads one required number in the type of the field it fills. A missing key and an unreadable
    // value both end in badHead(), with different messages.
    auto get = [&]<class T>(const char* key, T& into) {
        const auto it = values.find(key);
        const std::optional<T> value =
            it != values.end() ? numberOf<T>(it->second) : std::optional<T>();
        if (!value)
            badHead(path, std::string(key) +
                              (it == values.end()
                                   ? " is missing"
                                   : " is \"" + printableText(it->second) + "\", not a number"));
        into = *value;
    };
    int repeatScan = 0;
    int spinNoise = 0;
    get("AL", s.al);
    get("DW", s.dw);
    get("SF1", s.sf1);
    get("acqPhase", s.acqPhase);
    get("carrierMHz", s.carrierMHz);
    get("referenceMHz", s.referenceMHz);
    get("records", s.records);
    get("NA", s.reception.na);
    get("STEP", s.reception.step);
    get("NST", s.reception.nst);
    get("nacq", s.reception.nacq);
    get("repeatScan", repeatScan);
    get("spinNoise", spinNoise);
    get("scale", s.reception.dfScaleCorrection);
    if (const auto name = values.find("delayName"); name != values.end()) {
        s.delayName = name->second;
        const auto list = values.find("delays");
        const std::string listed = list != values.end() ? list->second : std::string();
        std::size_t from = 0;
        while (from < listed.size()) {
            // The last item has no comma after it, so find() returns npos and min() turns that
            // into the end of the list. For "1,25" the items are [0,1) and [2,4).
            const std::size_t comma = std::min(listed.find(',', from), listed.size());
            const std::string item = listed.substr(from, comma - from);
            const std::optional<double> d = numberOf<double>(item);
            if (!d)
                badHead(path, "delays holds \"" + printableText(item) + "\", not a number");
            s.delaysSeconds.push_back(*d);
            from = comma + 1;
        }
    }
    // AL stands once in the head but is needed in both the journal's and the reception's settings.
    s.reception.al = s.al;
    s.reception.repeatScan = repeatScan != 0;
    s.reception.spinNoise = spinNoise != 0;
    // Written as !(dw > 0) rather than dw <= 0 so that a NaN, which from_chars accepts, is refused
    // as well.
    if (s.al == 0 || !(s.dw > 0) || s.reception.nst < 1 || s.reception.nst > 16 ||
        s.reception.step < 1)
        badHead(path, "AL " + numberText(s.al) + ", DW " + numberText(s.dw) + ", NST " +
                          numberText(s.reception.nst) + " or STEP " + numberText(s.reception.step) +
                          " is out of range");
    return s;
}

// Writes all of `iov`, resuming after a short write.
bool writeAll(int fd, std::array<iovec, 3> iov) {
    std::size_t first = 0;
    while (first < iov.size()) {
        const ssize_t n = ::writev(fd, iov.data() + first, static_cast<int>(iov.size() - first));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        auto left = static_cast<std::size_t>(n);
        // Steps over the buffers that went out completely, empty ones included. With lengths 48,
        // 100 and 8 and 60 bytes written, 12 are left after the first buffer, so the second
        // resumes 12 bytes in with 88 to go.
        while (first < iov.size() && left >= iov[first].iov_len) {
            left -= iov[first].iov_len;
            ++first;
        }
        if (first < iov.size()) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return true;
}

} // namespace

RunJournal::RunJournal(std::string path, const JournalSettings& settings, link::Clock& clock)
    : path_(std::move(path)), clock_(clock) {
    // O_TRUNC empties a journal already at this path, so an earlier run's blocks have to be
    // recovered before a new journal is opened there.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw FileError("Cannot write the run journal " + journalQuoted(path_) + ": " +
                        systemReason(errno));
    const std::string head = headText(settings);
    std::array<iovec, 3> iov{iovec{const_cast<char*>(head.data()), head.size()}, iovec{nullptr, 0},
                             iovec{nullptr, 0}};
    // The head is synced at once, since no entry can be recovered without it.
    if (!writeAll(fd_, iov) || ::fdatasync(fd_) != 0) {
        // Saved first, because close() and unlink() may overwrite errno before the message is
        // built.
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
        throw FileError("Cannot write the run journal " + journalQuoted(path_) + ": " +
                        systemReason(error));
    }
}

// Closes the file but leaves it on disk for recoverJournal(); only remove() deletes it.
RunJournal::~RunJournal() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0)
        ::close(fd_);
}

// The caller holds mutex_. Once the text is set, append() refuses further blocks, so the first
// failure is the one reported.
void RunJournal::fail(const std::string& what) {
    failure_ = "Cannot write the run journal " + journalQuoted(path_) + ": " + what;
}

// Writes one entry; samples must hold block.step.count * kBytesPerSample bytes. After a failed
// write the file may end in a partial entry, and as recovery stops at the first bad one, nothing
// more is appended behind it. Also returns false once remove() has closed the file.
bool RunJournal::append(const JournalBlock& block, const std::uint8_t* samples) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || !failure_.empty())
        return false;
    EntryHead head;
    head.setLength = block.setLength;
    head.cst = block.step.cst;
    head.count = block.step.count;
    head.ca = block.step.ca;
    head.rotationC = block.rotation.c;
    head.rotationS = block.rotation.s;
    head.flags = (block.step.whole ? flagWhole : 0) | (block.step.fft ? flagFft : 0);
    head.check = headCheck(head);
    EntryTrailer trailer;
    trailer.count = block.step.count;
    const std::array<iovec, 3> iov{
        iovec{&head, sizeof head},
        iovec{const_cast<std::uint8_t*>(samples), std::size_t{block.step.count} * kBytesPerSample},
        iovec{&trailer, sizeof trailer}};
    if (!writeAll(fd_, iov)) {
        fail(systemReason(errno));
        return false;
    }
    // Remembers when the oldest unsynced entry was written. Later entries leave the time alone,
    // otherwise a steady stream of blocks would keep putting the sync off.
    if (!unsynced_) {
        unsynced_ = true;
        unsyncedSince_ = clock_.now();
    }
    return true;
}

void RunJournal::keepDurable() {
    // Does not wait when another thread holds the mutex; the check is simply left to the next
    // call.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock || !unsynced_ || clock_.now() - unsyncedSince_ < syncInterval)
        return;
    // sync() locks mutex_ itself, so the lock has to go first. Another thread may sync or remove
    // the journal in between, which is why sync() tests fd_ and unsynced_ again.
    lock.unlock();
    sync();
}

void RunJournal::sync() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || !unsynced_)
        return;
    // Cleared before the outcome is known, so a failed sync is not repeated; the failure is
    // recorded instead, and syncs_ counts that attempt too. The mutex stays held during fdatasync,
    // so an append() meanwhile waits for the disk.
    unsynced_ = false;
    ++syncs_;
    if (::fdatasync(fd_) != 0 && failure_.empty())
        fail(systemReason(errno));
}

void RunJournal::remove() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the journal as gone: later append() calls return false and sync() does nothing.
    fd_ = -1;
    unsynced_ = false;
    ::unlink(path_.c_str());
}

std::uint64_t RunJournal::syncs() const {
    std::lock_guard lock(mutex_);
    return syncs_;
}

std::string RunJournal::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

// Replaces only the two data set extensions and appends to anything else: "a.sm2p" gives
// "a.journal", "a.dat" gives "a.dat.journal".
std::string journalPathFor(const std::string& dataFile) {
    std::filesystem::path path(dataFile);
    const std::string extension = path.extension().string();
    if (extension == ".sm2p" || extension == ".sm2d")
        path.replace_extension();
    path += ".journal";
    return path.string();
}

RecoveredRun recoverJournal(const std::string& path) {
    // Closes the file on each way out, including the exceptions thrown by badHead() and
    // readHead().
    struct Closer {
        std::FILE* f;
        ~Closer() {
            if (f)
                std::fclose(f);
        }
    } file{std::fopen(path.c_str(), "rb")};
    if (!file.f)
        throw FileError("Cannot read " + journalQuoted(path) + ": " + systemReason(errno));
    struct stat info {};
    if (::fstat(::fileno(file.f), &info) != 0 || !S_ISREG(info.st_mode))
        throw FileError("Cannot read " + journalQuoted(path) + ": not a regular file");
    const auto size = static_cast<std::uint64_t>(info.st_size);

    // The head: lines up to the first empty one.
    std::string head;
    int c = 0;
    while ((c = std::fgetc(file.f)) != EOF) {
        // The second '\n' in a row ends the head and is not stored, hence the 1 added to headBytes
        // below. The head then still ends with the first '\n', so pop_back() has a character to
        // remove.
        if (c == '\n' && !head.empty() && head.back() == '\n')
            break;
        head += static_cast<char>(c);
        if (head.size() > maxHeadBytes)
            badHead(path, "no end of its head in the first " + numberText(maxHeadBytes) + " bytes");
    }
    if (c == EOF)
        badHead(path, "its head has no end");
    const std::uint64_t headBytes = head.size() + 1; // with the empty line's '\n'
    head.pop_back();

    RecoveredRun run;
    run.settings = readHead(path, head);
    const JournalSettings& s = run.settings;
    run.set = TFID_2D(s.dw, s.al);
    run.set.setSf1(s.sf1);
    run.set.setAcqPhase(s.acqPhase);
    run.set.carrierMHz = s.carrierMHz;
    run.set.referenceMHz = s.referenceMHz;
    run.set.repeatScan = s.reception.repeatScan;

    // The reception's latest block and where its reception began: every array point has its
    // own reception, which starts from a record of zeros.
    TFID block(s.al);
    std::uint32_t receptionLength = 0;
    std::uint64_t receptionScans = 0;
    std::vector<std::uint8_t> samples;
    std::uint64_t at = headBytes;
    const std::uint64_t total = std::uint64_t{s.reception.nacq} * s.reception.na;
    while (at < size) {
        EntryHead h;
        EntryTrailer t;
        // The magic and the check are tested before count is used, so garbage does not decide how
        // much is allocated. count may not exceed AL, the number of points the block was made for.
        const bool headRead = std::fread(&h, sizeof h, 1, file.f) == 1 && h.magic == entryMagic &&
                              h.check == headCheck(h) && h.count <= s.al && h.cst < 16;
        bool good = headRead;
        if (good) {
            samples.resize(std::size_t{h.count} * kBytesPerSample);
            good =
                (samples.empty() || std::fread(samples.data(), samples.size(), 1, file.f) == 1) &&
                std::fread(&t, sizeof t, 1, file.f) == 1 && t.magic == trailerMagic &&
                t.count == h.count;
        }
        // A bad entry ends the replay, as the start of the next one cannot be known. What came
        // before is kept and the rest is reported: a bad entry at 9000 in a file of 10000 bytes
        // gives 1000 damaged bytes.
        if (!good) {
            run.damagedAt = at;
            run.damagedBytes = size - at;
            break;
        }
        at += sizeof h + samples.size() + sizeof t;

        // A changed set length marks the next reception. The finished one's scans are added to the
        // total and the block starts again from zeros; within a reception the block is carried
        // from entry to entry.
        if (h.setLength != receptionLength) {
            run.scans += receptionScans;
            receptionScans = 0;
            receptionLength = h.setLength;
            block = TFID(s.al);
        }
        while (run.set.length_2D() < h.setLength)
            run.set.add();
        const BlockStep step{h.cst, h.ca, h.count, (h.flags & flagWhole) != 0,
                             (h.flags & flagFft) != 0};
        decodeSamples(samples.data(), h.count, static_cast<double>(s.reception.dfScaleCorrection),
                      Rotation{h.rotationC, h.rotationS}, !s.reception.spinNoise,
                      block.real.sig.data(), block.imag.sig.data());
        const BlockTreatments treatments = blockTreatments(block, s.reception, step);
        applyBlock(run.set, block, treatments, s.reception, step);
        if (step.whole) {
            ++run.blocks;
            // Scans count only once the last step of the NST cycle is in: with NST 2, the entry
            // with cst 0 changes nothing and cst 1 does. The value is set, not added, because ca
            // already runs through the reception. With ca 90, STEP 10 and a total of 96 it is held
            // at 96.
            if (h.cst + 1 >= s.reception.nst)
                receptionScans = std::min(h.ca + s.reception.step, total);
        }
    }
    // The loop adds a reception's scans only when the next one begins, so the last one is added
    // here: array points with 96 and 40 scans give 136.
    run.scans += receptionScans;
    // As the end of a sequence gives them: to a set with every record of the run.
    if (!s.delayName.empty() && run.set.length_2D() == s.records &&
        s.delaysSeconds.size() == s.records) {
        run.set.arrayedDelayName = s.delayName;
        run.set.arrayedDelaysSeconds = s.delaysSeconds;
    }
    return run;
}

} // namespace znmr::acquisition
