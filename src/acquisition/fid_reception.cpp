#include "acquisition/fid_reception.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "acquisition/run_journal.h"
#include "acquisition/sample_decoding.h"
#include "link/usb_link.h"

namespace znmr::acquisition {

using namespace std::chrono_literals;

namespace {

constexpr auto pollInterval = 1ms;

// Copies the first `points` of each channel of `from` into `to` (added with `add`).
void overlay(const TFID& from, TFID& to, std::uint32_t points, bool add) {
    const std::uint32_t n = std::min({points, from.AL(), to.AL()});
    for (std::uint32_t i = 0; i < n; ++i) {
        if (add) {
            to.real.sig[i] += from.real.sig[i];
            to.imag.sig[i] += from.imag.sig[i];
            to.abs.sig[i] += from.abs.sig[i];
        } else {
            to.real.sig[i] = from.real.sig[i];
            to.imag.sig[i] = from.imag.sig[i];
            to.abs.sig[i] = from.abs.sig[i];
        }
    }
}

} // namespace

std::string acqCountText(bool repeatScan, std::uint64_t ca, std::uint64_t step, std::uint64_t na,
                         std::uint64_t nacq, std::uint32_t cst, std::uint32_t nst) {
    if (repeatScan)
        return "Repeat scan";
    std::string text = std::to_string(std::min(ca + step, nacq * na));
    if (nst > 1)
        text += " (" + std::to_string(cst + 1) + ")";
    text += "/" + std::to_string(na);
    if (nacq > 1)
        text += " x " + std::to_string(nacq);
    return text + " scans";
}

// The newest display and the drain lines, waiting for the main thread. At most one
// notification is queued at a time; it takes whatever is newest when it runs.
struct TReceiveFIDThread::Mailbox {
    std::mutex mutex;
    bool pending = false;
    bool haveDisplay = false;
    BlockDisplay display;
    std::vector<std::string> logLines;
    std::string failure;
    std::shared_ptr<ReceptionObserver> observer;
};

TReceiveFIDThread::TReceiveFIDThread(link::BlockChannel receiver, link::Clock& clock,
                                     Dispatcher& dispatcher, std::shared_ptr<AcquiredData> data,
                                     ReceptionSettings settings,
                                     std::shared_ptr<ReceptionObserver> observer)
    : receiver_(receiver), clock_(clock), dispatcher_(dispatcher), data_(std::move(data)),
      settings_(settings), mailbox_(std::make_shared<Mailbox>()),
      fftRepeatScan_(settings.fftRepeatScan), fid_(settings.al),
      bytes_(static_cast<std::size_t>(settings.al) * kBytesPerSample + kBytesPerSample) {
    settings_.nst = std::clamp<std::uint32_t>(settings_.nst, 1, 16);
    mailbox_->observer = std::move(observer);
}

TReceiveFIDThread::~TReceiveFIDThread() {
    requestStop();
    join();
}

void TReceiveFIDThread::start() {
    if (!thread_.joinable() && !finished_)
        thread_ = std::jthread([this, seat = clock_.participate()](std::stop_token stop) mutable {
            link::ClockParticipation place = std::move(seat);
            place.enter();
            execute(stop);
        });
}

void TReceiveFIDThread::requestStop() {
    thread_.request_stop();
    clock_.notify();
}

void TReceiveFIDThread::requestFinish() {
    finishRequestedAt_ = clock_.now().count();
    finishRequested_ = true;
    clock_.notify();
}

void TReceiveFIDThread::join() {
    if (!thread_.joinable())
        return;
    // The reception may still wait for virtual time (its grace after a finish): the wait for
    // its end is on the clock, so that time moves meanwhile.
    while (!finished_) {
        const std::uint64_t seen = clock_.changes();
        if (finished_)
            break;
        clock_.awaitChange(seen, pollInterval);
    }
    thread_.join();
}

void TReceiveFIDThread::show(BlockDisplay display) {
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->display = std::move(display);
        mailbox_->haveDisplay = true;
    }
    deliverLater();
}

void TReceiveFIDThread::log(std::string line) {
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->logLines.push_back(std::move(line));
    }
    deliverLater();
}

void TReceiveFIDThread::fail(link::FTStatus status) {
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->failure = "Failed to read USB B" + std::string(link::ftStatusText(status));
    }
    deliverLater();
}

void TReceiveFIDThread::deliverLater() {
    {
        std::lock_guard lock(mailbox_->mutex);
        if (std::exchange(mailbox_->pending, true))
            return; // the notification queued already will take what is new
    }
    dispatcher_.post([m = mailbox_] {
        std::vector<std::string> lines;
        std::string failure;
        BlockDisplay d;
        bool haveDisplay = false;
        {
            std::lock_guard lock(m->mutex);
            m->pending = false;
            lines = std::exchange(m->logLines, {});
            failure = std::exchange(m->failure, {});
            haveDisplay = std::exchange(m->haveDisplay, false);
            d = m->display;
        }
        if (!m->observer)
            return;
        if (haveDisplay)
            m->observer->blockReceived(d);
        for (const std::string& line : lines)
            m->observer->receptionLog(line);
        if (!failure.empty())
            m->observer->receptionFailed(failure);
    });
}

TReceiveFIDThread::Wait TReceiveFIDThread::waitForBlock(const std::stop_token& stop) {
    while (true) {
        const std::uint64_t seen = clock_.changes();
        if (stop.stop_requested())
            return Wait::end;
        std::uint32_t waiting = 0;
        failure_ = receiver_.queueStatus(waiting);
        if (failure_ != link::ft::OK)
            return Wait::failed;
        if (waiting >= 1)
            return Wait::block;
        if (journal_)
            journal_->keepDurable();
        std::optional<std::chrono::nanoseconds> graceEnd;
        if (finishing()) {
            graceEnd = std::chrono::nanoseconds{finishRequestedAt_.load()} + finishGrace;
            if (clock_.now() >= *graceEnd)
                return Wait::end;
        }
        // The receiver's bytes, a stop or a finish end the wait.
        clock_.awaitChange(seen, pollInterval, graceEnd);
    }
}

TReceiveFIDThread::BlockEnd TReceiveFIDThread::readBlock(const std::stop_token& stop,
                                                         std::uint32_t& count) {
    const auto started = clock_.now();
    const Rotation rotation = rotation_;
    const bool rotate = !settings_.spinNoise;
    const double scale = static_cast<double>(settings_.dfScaleCorrection);
    // The block's bytes stay where they were read: samples 0 .. count - 1 decoded, then the
    // bytes of a sample begun by the last read.
    std::size_t carried = 0;
    count = 0;
    while (count < settings_.al) {
        std::uint8_t* next = bytes_.data() + std::size_t{count} * kBytesPerSample;
        const std::uint64_t seen = clock_.changes();
        if (stop.stop_requested())
            return BlockEnd::stopped;
        std::uint32_t waiting = 0;
        failure_ = receiver_.queueStatus(waiting);
        if (failure_ != link::ft::OK)
            return BlockEnd::failed;
        if (carried + waiting < kBytesPerSample) {
            if (clock_.now() - started > blockTimeout) {
                // The bytes of the broken sample go with it: left waiting, they would begin
                // the next block and shift every sample after them.
                std::size_t got = 0;
                if (waiting > 0)
                    receiver_.read(next + carried, waiting, got);
                return BlockEnd::cutShort;
            }
            // The timeout is passed once more than blockTimeout has gone.
            clock_.awaitChange(seen, pollInterval,
                               started + blockTimeout + std::chrono::nanoseconds{1});
            continue;
        }
        const std::size_t wanted =
            std::min<std::size_t>((carried + waiting) / kBytesPerSample, settings_.al - count) *
                kBytesPerSample -
            carried;
        std::size_t got = 0;
        failure_ = receiver_.read(next + carried, wanted, got);
        if (failure_ != link::ft::OK)
            return BlockEnd::failed;
        const std::size_t samples = (carried + got) / kBytesPerSample;
        decodeSamples(next, samples, scale, rotation, rotate, fid_.real.sig.data() + count,
                      fid_.imag.sig.data() + count);
        count += static_cast<std::uint32_t>(samples);
        carried = carried + got - samples * kBytesPerSample;
    }
    return BlockEnd::complete;
}

BlockTreatments blockTreatments(const TFID& block, const ReceptionSettings& settings,
                                const BlockStep& step) {
    BlockTreatments t;
    if (step.whole && step.fft) {
        t.spectrum = block;
        t.spectrum.FFT();
    }
    if (step.whole && settings.spinNoise) {
        t.noise = block;
        t.noise.imag.DCOffsetCut();
        t.noise.real.DCOffsetCut();
        t.noise.FFT();
        t.noise.abs.DCOffsetCut();
    }
    return t;
}

std::uint32_t applyBlock(TFID_2D& set, const TFID& block, const BlockTreatments& treatments,
                         const ReceptionSettings& settings, const BlockStep& step) {
    const std::uint32_t nst = std::clamp<std::uint32_t>(settings.nst, 1, 16);
    const std::uint32_t n = set.length_2D();
    if (n < nst)
        return 0; // the set was emptied under the run; nothing to add into
    const std::uint32_t k = n - nst + step.cst;
    if (!settings.spinNoise) {
        TFID& target = set.FID[k];
        const std::uint32_t points = std::min(step.count, target.AL());
        accumulateSamples(block.real.sig.data(), block.imag.sig.data(), points, target, 0,
                          settings.repeatScan);
    }
    if (!step.whole)
        return k;
    TFID& last = set.FID.back();
    if (step.fft) {
        last.domain = TDomain::dmFrequency;
        overlay(treatments.spectrum, last, settings.al, false);
    } else {
        last.domain = TDomain::dmTime;
    }
    if (settings.spinNoise)
        overlay(treatments.noise, last, settings.al, true);
    // The scans in the record of this sub-acquisition (each of the NST records holds as many);
    // the last block of a run brings only the scans that were left.
    const std::uint64_t total = std::uint64_t{settings.nacq} * settings.na;
    set.FID[k].actualNA = static_cast<std::int32_t>(
        std::min<std::uint64_t>({step.ca + settings.step, total, 0x7FFFFFFF}));
    return k;
}

void TReceiveFIDThread::takeBlock(std::uint32_t count, bool whole) {
    // The per-block treatments work on copies: the thread's record keeps the latest samples,
    // so that the points a cut-short block did not bring stay those of the block before.
    const BlockStep step{cst_, ca_.load(), count, whole, whole && fftRepeatScan_.load()};
    const BlockTreatments treatments = blockTreatments(fid_, settings_, step);
    std::uint32_t k = 0;
    std::uint32_t setLength = 0;
    data_->with([&](TFID_2D& set) {
        setLength = set.length_2D();
        k = applyBlock(set, fid_, treatments, settings_, step);
    });
    journalBlock(step, setLength);
    if (!whole)
        return;
    show({acqCountText(settings_.repeatScan, step.ca, settings_.step, settings_.na, settings_.nacq,
                       cst_, settings_.nst),
          k});
}

void TReceiveFIDThread::journalBlock(const BlockStep& step, std::uint32_t setLength) {
    if (!journal_)
        return;
    if (!journal_->append({setLength, step, rotation_}, bytes_.data())) {
        // The run is worth more than its journal: it goes on, and the operator hears once.
        log(journal_->failure() + "; the run goes on without it.");
        journal_.reset();
        return;
    }
    journal_->keepDurable();
}

std::uint64_t TReceiveFIDThread::expectedBlocks() const {
    const std::uint64_t total = std::uint64_t{settings_.nacq} * settings_.na;
    const std::uint64_t step = std::max<std::uint32_t>(settings_.step, 1);
    return (total + step - 1) / step * settings_.nst;
}

void TReceiveFIDThread::execute(std::stop_token stop) {
    const std::uint32_t nst = settings_.nst;
    data_->with([&](TFID_2D& set) {
        for (std::uint32_t i = 0; i < nst; ++i)
            set.add();
        rotation_ = rotationFor(set.acqPhase());
    });
    cst_ = 0;
    ca_ = 0;
    accumFinished_ = false;
    const std::uint64_t total = std::uint64_t{settings_.nacq} * settings_.na;

    while (!stop.stop_requested() && !accumFinished_) {
        transferBusy_ = false;
        // A phase typed during a repeat scan applies from the next block.
        if (settings_.repeatScan)
            rotation_ = data_->with([](const TFID_2D& set) { return rotationFor(set.acqPhase()); });
        const Wait wait = waitForBlock(stop);
        if (wait == Wait::failed) {
            fail(failure_);
            break;
        }
        if (wait == Wait::end) {
            // The sequence is over and blocks are missing: a receiver that stopped sending
            // would otherwise leave a run that looks complete.
            if (!stop.stop_requested())
                log("The sequence ended with " + std::to_string(blocksReceived_) + " of " +
                    std::to_string(expectedBlocks()) + " blocks received.");
            break;
        }
        transferBusy_ = true;
        std::uint32_t count = 0;
        const BlockEnd end = readBlock(stop, count);
        transferBusy_ = false;
        if (end == BlockEnd::stopped || end == BlockEnd::failed) {
            // What came of the block counts, as it would sample by sample; the block itself
            // is not acknowledged.
            takeBlock(count, false);
            if (end == BlockEnd::failed)
                fail(failure_);
            break;
        }
        if (end == BlockEnd::cutShort) {
            ++blocksCutShort_;
            log("Block " + std::to_string(blocksReceived_ + 1) +
                " cut short: " + std::to_string(count) + " of " + std::to_string(settings_.al) +
                " points received.");
        }
        takeBlock(count, true);
        ++blocksReceived_;
        if (++cst_ == nst) {
            cst_ = 0;
            std::uint64_t ca = ca_ + settings_.step;
            if (ca >= total) {
                ca = total;
                accumFinished_ = true;
            }
            ca_ = ca;
        }
        receiver_.acknowledgeBlock();
    }

    // A device that failed has nothing left to drain and takes no CR.
    if (failure_ == link::ft::OK)
        receiver_.drain(clock_, [this](const std::string& line) { log(line); });
    finished_ = true;
    clock_.notify();
}

} // namespace znmr::acquisition
