#include "link/pulser_link.h"

#include <chrono>
#include <utility>

#include "common/ascii.h"

namespace znmr::link {

using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr char enterKey = 13;
constexpr char backspaceKey = 8;
constexpr auto pollInterval = 1ms;
// The sender's wait for work, which the work cuts short.
constexpr auto idleWait = 100ms;
// The sender's news the window has not run yet: a listing's progress waits beyond these.
constexpr int mostPostsInFlight = 32;

// Trim drops everything up to the blank, control characters included.
std::string trimControls(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return std::string(s);
}

} // namespace

void LogLines::changed() {
    // One erase is enough because a change adds at most one line: the 200th line pushes out the
    // oldest and leaves 199.
    if (lines_.size() >= lineLimit)
        lines_.erase(lines_.begin());
}

void LogLines::add(std::string line) {
    lines_.push_back(std::move(line));
    changed();
}

void LogLines::appendToLast(std::string_view text) {
    if (lines_.empty())
        lines_.emplace_back();
    lines_.back() += text;
    changed();
}

void LogLines::setLast(std::string line) {
    if (lines_.empty())
        lines_.push_back(std::move(line));
    else
        lines_.back() = std::move(line);
    changed();
}

std::vector<std::string> transferList(const std::vector<std::vector<std::string>>& channels) {
    std::vector<std::string> list;
    // Channels {a, b} and {c} give CH1, a, b, CH2, c, CH1. With no channels the list is just the
    // closing CH1.
    for (std::size_t n = 0; n < channels.size(); ++n) {
        list.push_back("CH" + std::to_string(n + 1));
        list.insert(list.end(), channels[n].begin(), channels[n].end());
    }
    list.emplace_back("CH1");
    return list;
}

// One piece of work handed to the main thread; it does nothing once cancelled (the thread
// stopped). While the thread waits for it, a discard may be asked of it.
struct PulserLink::Handoff {
    std::mutex mutex;
    std::condition_variable_any done;
    bool ran = false;
    bool cancelled = false;
    bool discardAsked = false;
};

PulserLink::PulserLink(UsbLink& usb, Dispatcher& dispatcher, Clock& clock, LinkMessages& messages,
                       PulserControls& controls)
    : usb_(usb), dispatcher_(dispatcher), clock_(clock), messages_(messages), controls_(controls) {
    usb_.setListener(this);
    // The link may already be open (the window makes this after the start-up open).
    if (Device* pulser = usb_.pulser())
        linkOpened(*pulser);
}

PulserLink::~PulserLink() {
    stopSender();
    stopThread();
    usb_.setListener(nullptr);
}

void PulserLink::stopSender() {
    {
        std::lock_guard lock(outMutex_);
        if (!sending_)
            return;
        closing_ = true;
    }
    outChanged_.notify_all();
    postsDone_.notify_all();
    clock_.notify();
    // What was asked for still goes out (a Stop's "I" before the link closes), without news
    // to the window, which is busy closing.
    sender_.join();
    std::lock_guard lock(outMutex_);
    sending_ = false;
    closing_ = false;
    outgoing_.clear();
    postsInFlight_ = 0;
    ++generation_;
    pending_ = 0;
    pendingLineJobs_ = 0;
    mode_ = EchoMode::echo;
}

void PulserLink::stopThread() {
    if (thread_.joinable()) {
        thread_.request_stop();
        clock_.notify();
        thread_.join();
    }
    thread_ = std::jthread{};
    reading_ = nullptr;
}

void PulserLink::linkOpened(Device& pulser) {
    stopSender();
    stopThread();
    mode_ = EchoMode::echo;
    {
        std::lock_guard lock(historyMutex_);
        t_.clear();
        t2_.clear();
        t3_.clear();
    }
    reading_ = &pulser;
    if (sendFromThread_) {
        {
            std::lock_guard lock(outMutex_);
            sending_ = true;
        }
        // Both threads run on the clock: virtual time waits for them while they work.
        sender_ =
            std::thread([this, &pulser, g = generation_, seat = clock_.participate()]() mutable {
                ClockParticipation place = std::move(seat);
                place.enter();
                sendWork(pulser, g);
            });
    }
    thread_ =
        std::jthread([this, &pulser, seat = clock_.participate()](std::stop_token stop) mutable {
            ClockParticipation place = std::move(seat);
            place.enter();
            execute(stop, pulser);
        });
}

void PulserLink::linkClosing() {
    stopSender();
    stopThread();
}

void PulserLink::enqueue(Outgoing job) {
    ++pending_;
    if (job.kind == Outgoing::Kind::lines)
        ++pendingLineJobs_;
    {
        std::lock_guard lock(outMutex_);
        outgoing_.push_back(std::move(job));
    }
    outChanged_.notify_all();
    clock_.notify();
}

void PulserLink::postToWindow(std::uint64_t generation, std::function<void()> fn) {
    {
        // On the clock: the window may itself wait for virtual time before it takes the news.
        std::unique_lock lock(outMutex_);
        while (!closing_ && postsInFlight_ >= mostPostsInFlight) {
            const std::uint64_t seen = clock_.changes();
            if (closing_ || postsInFlight_ < mostPostsInFlight)
                break;
            lock.unlock();
            clock_.awaitChange(seen, pollInterval);
            lock.lock();
        }
        if (closing_)
            return;
        ++postsInFlight_;
    }
    std::weak_ptr<int> alive = alive_;
    dispatcher_.post([this, alive, generation, fn = std::move(fn)] {
        if (alive.expired() || generation != generation_)
            return;
        {
            std::lock_guard lock(outMutex_);
            --postsInFlight_;
        }
        postsDone_.notify_all();
        clock_.notify();
        fn();
    });
}

void PulserLink::sendWork(Device& pulser, std::uint64_t generation) {
    for (;;) {
        Outgoing job;
        {
            // Waiting for work on the clock lets virtual time move meanwhile; what the window
            // asks for wakes the wait (enqueue).
            std::unique_lock lock(outMutex_);
            while (!closing_ && outgoing_.empty()) {
                const std::uint64_t seen = clock_.changes();
                if (closing_ || !outgoing_.empty())
                    break;
                lock.unlock();
                clock_.awaitChange(seen, idleWait);
                lock.lock();
            }
            if (outgoing_.empty())
                return;
            job = std::move(outgoing_.front());
            outgoing_.pop_front();
        }
        switch (job.kind) {
        case Outgoing::Kind::bytes: {
            std::size_t written = 0;
            pulser.write(reinterpret_cast<const std::uint8_t*>(job.bytes.data()), job.bytes.size(),
                         written);
            --pending_;
            break;
        }
        case Outgoing::Kind::pause:
            (job.pauseClock ? *job.pauseClock : clock_).sleepFor(job.pause);
            --pending_;
            break;
        case Outgoing::Kind::lines:
            sendLinesFromThread(pulser, job, generation);
            break;
        case Outgoing::Kind::notify:
            postToWindow(generation, [this, fn = std::move(job.notify)] {
                --pending_;
                fn();
                clock_.notify();
            });
            break;
        }
        // A wait for the queue to empty (transferring) looks again.
        clock_.notify();
    }
}

void PulserLink::sendLinesFromThread(Device& pulser, const Outgoing& job,
                                     std::uint64_t generation) {
    const std::size_t n = job.lines.size();
    postToWindow(generation, [this, n] { controls_.sendStarted(n); });
    mode_ = job.mode;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& line = job.lines[i];
        if (line.size() > maxLineLength) {
            postToWindow(generation, [this, i] {
                messages_.log("Line " + std::to_string(i + 1) +
                              " is too long to send to the pulser");
            });
        } else {
            const std::string bytes = line + static_cast<char>(CR);
            std::size_t written = 0;
            pulser.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                         written);
        }
        // The pulser's UART takes a line in well under a millisecond; the pause keeps its
        // receive buffer from filling while it stores the line.
        clock_.sleepFor(pollInterval);
        postToWindow(generation, [this, i] { controls_.sendProgress(i); });
    }
    // The terminal thread stays silent until the window has heard the end, unless more lines
    // follow.
    postToWindow(generation, [this, lines = job.lines] {
        controls_.sendFinished();
        if (--pendingLineJobs_ == 0)
            mode_ = EchoMode::echo;
        --pending_;
        if (sentLines_)
            sentLines_(lines);
        clock_.notify();
    });
}

std::string PulserLink::lastSentence() const {
    std::lock_guard lock(historyMutex_);
    return t_;
}
std::string PulserLink::secondLastSentence() const {
    std::lock_guard lock(historyMutex_);
    return t2_;
}
std::string PulserLink::thirdLastSentence() const {
    std::lock_guard lock(historyMutex_);
    return t3_;
}

void PulserLink::shiftHistory() {
    std::lock_guard lock(historyMutex_);
    // The oldest is overwritten first, so nothing is lost: with "C" in t_, "B" in t2_ and "A" in
    // t3_, the result is empty, "C" and "B". The clear gives the moved-from t_ a defined empty
    // value for the next sentence.
    t3_ = std::move(t2_);
    t2_ = std::move(t_);
    t_.clear();
}

bool PulserLink::onMainThread(const std::stop_token& stop, std::function<void()> fn) {
    auto handoff = std::make_shared<Handoff>();
    // The work holds the hand-off, not this stack: it may run after the thread stopped waiting.
    dispatcher_.post([handoff, clock = &clock_, fn = std::move(fn)] {
        {
            std::lock_guard lock(handoff->mutex);
            if (handoff->cancelled)
                return;
        }
        // Not under the lock: the work may start a run (the next point of an array), whose
        // discard needs this very thread. Only the main thread, which runs this, stops the
        // thread, so no cancel can come in between.
        fn();
        {
            std::lock_guard lock(handoff->mutex);
            handoff->ran = true;
            handoff->done.notify_all();
        }
        clock->notify();
    });
    {
        std::lock_guard lock(discardMutex_);
        handoff->discardAsked = discardsAsked_ != discardsDone_;
        waitingHandoff_ = handoff;
    }
    // The wait is on the clock: the main thread's work may itself wait for virtual time (the
    // end of the reception), which moves only while this thread counts as waiting.
    std::unique_lock lock(handoff->mutex);
    bool ran = false;
    while (true) {
        const std::uint64_t seen = clock_.changes();
        if (!handoff->ran && !handoff->discardAsked) {
            if (stop.stop_requested()) {
                handoff->cancelled = true;
                break;
            }
            lock.unlock();
            clock_.awaitChange(seen, pollInterval);
            lock.lock();
            continue;
        }
        ran = handoff->ran;
        if (ran)
            break;
        // The main thread waits for a discard: done from here, and the wait goes on.
        handoff->discardAsked = false;
        lock.unlock();
        discardIfAsked(*reading_);
        lock.lock();
    }
    lock.unlock();
    std::lock_guard discardLock(discardMutex_);
    waitingHandoff_.reset();
    return ran;
}

void PulserLink::discardWaiting() {
    if (!thread_.joinable())
        return;
    std::unique_lock lock(discardMutex_);
    const std::uint64_t ticket = ++discardsAsked_;
    // A thread waiting for the main thread does it where it waits.
    if (waitingHandoff_) {
        std::lock_guard handoffLock(waitingHandoff_->mutex);
        waitingHandoff_->discardAsked = true;
        waitingHandoff_->done.notify_all();
    }
    clock_.notify();
    discardDone_.wait(lock, [&] { return discardsDone_ >= ticket; });
}

void PulserLink::discardIfAsked(Device& pulser) {
    std::lock_guard lock(discardMutex_);
    if (discardsDone_ == discardsAsked_)
        return;
    std::uint32_t waiting = 0;
    while (pulser.queueStatus(waiting) == ft::OK && waiting > 0) {
        std::uint8_t byte = 0;
        std::size_t got = 0;
        pulser.read(&byte, 1, got);
        if (got == 0)
            break;
    }
    discardsDone_ = discardsAsked_;
    discardDone_.notify_all();
}

void PulserLink::onByte(std::stop_token stop, std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    switch (mode_.load()) {
    case EchoMode::silent:
        break;
    case EchoMode::echo:
        if (byte != CR) {
            {
                // The lock ends with this block, before the wait for the main thread. Held across
                // that wait, it would deadlock with a main thread calling lastSentence.
                std::lock_guard lock(historyMutex_);
                t_ += c;
            }
            onMainThread(stop, [this, c] { terminal_.appendToLast(std::string_view(&c, 1)); });
        } else {
            onMainThread(stop, [this] { terminal_.add(std::string{}); });
            shiftHistory();
        }
        break;
    case EchoMode::lines:
        if (byte != CR) {
            std::lock_guard lock(historyMutex_);
            t_ += c;
        } else {
            // Takes a copy under the lock, since shiftHistory empties t_ afterwards and the queued
            // function needs its own text.
            std::string sLine = lastSentence();
            onMainThread(stop, [this, sLine = std::move(sLine)] { terminal_.add(sLine); });
            shiftHistory();
        }
        break;
    case EchoMode::bytes:
        onMainThread(stop, [this, byte] { terminal_.add(std::to_string(byte)); });
        break;
    }
}

void PulserLink::execute(std::stop_token stop, Device& pulser) {
    bool accumFinished = false;
    while (!stop.stop_requested()) {
        while (!accumFinished && !stop.stop_requested()) {
            const std::uint64_t seen = clock_.changes();
            discardIfAsked(pulser);
            std::uint32_t waiting = 0;
            pulser.queueStatus(waiting);
            if (waiting == 0) {
                // Nothing came: on a virtual clock the wait lasts until something does.
                clock_.awaitChange(seen, pollInterval);
                continue;
            }
            {
                std::uint8_t byte = 0;
                std::size_t got = 0;
                pulser.read(&byte, 1, got);
                if (got == 1) {
                    onByte(stop, byte);
                    // Only a run ends with "*"; outside one it is terminal text like any other.
                    if (running_ && byte == '*')
                        accumFinished = true;
                }
            }
            clock_.sleepFor(pollInterval);
        }
        if (stop.stop_requested())
            break;
        accumFinished = false;
        running_ = false;
        onMainThread(stop, [this] {
            controls_.stopFidReceiver();
            controls_.sequenceFinished();
        });
        clock_.sleepFor(pollInterval);
    }
}

void PulserLink::send(std::string bytes) {
    // Nothing waiting: the bytes go at once, from here, as a command right after them to the
    // receiver expects; otherwise they wait their turn.
    if (!sending_ || pending_.load() == 0) {
        write(bytes);
        return;
    }
    Outgoing job;
    job.kind = Outgoing::Kind::bytes;
    job.bytes = std::move(bytes);
    enqueue(std::move(job));
}

void PulserLink::pause(std::chrono::nanoseconds d, Clock* clock) {
    if (!sending_) {
        (clock ? *clock : clock_).sleepFor(d);
        return;
    }
    Outgoing job;
    job.kind = Outgoing::Kind::pause;
    job.pause = d;
    job.pauseClock = clock;
    enqueue(std::move(job));
}

void PulserLink::afterSent(std::function<void()> fn) {
    if (!sending_) {
        fn();
        return;
    }
    Outgoing job;
    job.kind = Outgoing::Kind::notify;
    job.notify = std::move(fn);
    enqueue(std::move(job));
}

void PulserLink::write(const std::string& bytes) {
    Device* pulser = usb_.pulser();
    if (!pulser)
        return;
    // The pulser does not answer a lost byte either; its silence is what the operator sees.
    std::size_t written = 0;
    pulser->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), written);
}

void PulserLink::sendLines(EchoMode mode, const std::vector<std::string>& lines) {
    if (sending_) {
        Outgoing job;
        job.kind = Outgoing::Kind::lines;
        job.mode = mode;
        job.lines = lines;
        enqueue(std::move(job));
        return;
    }
    // The link is closed: nothing goes out, but the window sees the same steps.
    controls_.sendStarted(lines.size());
    mode_ = mode;
    ++pending_;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() > maxLineLength) {
            messages_.log("Line " + std::to_string(i + 1) + " is too long to send to the pulser");
        } else {
            write(line + static_cast<char>(CR));
        }
        // The pulser's UART takes a line in well under a millisecond; the pause keeps its
        // receive buffer from filling while it stores the line.
        clock_.sleepFor(pollInterval);
        controls_.sendProgress(i);
    }
    controls_.sendFinished();
    mode_ = EchoMode::echo;
    --pending_;
    if (sentLines_)
        sentLines_(lines);
}

bool PulserLink::transfer(bool ppgCompiled, const std::vector<std::vector<std::string>>& channels) {
    if (!ppgCompiled) {
        messages_.showError(std::string(pulser_text::notCompiled));
        return false;
    }
    if (!usb_.usbOpened()) {
        messages_.showError(std::string(pulser_text::notOpened));
        return false;
    }
    if (running_) {
        messages_.showError(std::string(pulser_text::running));
        return false;
    }
    terminal_.clear();
    controls_.prepareTransfer();
    const std::vector<std::string> list = transferList(channels);
    controls_.enableRunStop();
    sendLines(EchoMode::silent, list);
    afterSent([this] { controls_.transferDone(); });
    return true;
}

void PulserLink::sendCommand(char letter) {
    if (!usb_.usbOpened())
        return;
    send(std::string(1, letter));
    send(std::string(1, static_cast<char>(CR)));
}

void PulserLink::requestBuildNumber() {
    if (!usb_.usbOpened())
        return;
    controls_.showTerminal();
    send("V\r");
}

void PulserLink::requestClockFrequency() {
    if (!usb_.usbOpened())
        return;
    controls_.showTerminal();
    send("C\r");
}

void PulserLink::clear() {
    terminal_.clear();
    if (usb_.usbOpened())
        send("\r");
}

void PulserLink::sendStartupLines() {
    // Bytes that arrive while these lines go out are not shown; later ones are, because sendLines
    // ends in echo mode.
    if (usb_.usbOpened())
        sendLines(EchoMode::silent, {"i", "v"});
}

void PulserLink::keyPress(char key) {
    // The terminal is read-only for the memo control: its last line is edited here, and its
    // first character is the pulser's prompt.
    const std::string last = terminal_.last();
    if (key == enterKey) {
        std::string command;
        for (char c : last)
            command += asciiUpper(c);
        command = trimControls(std::string_view(command).substr(command.empty() ? 0 : 1));
        // Runs start from the Run button alone, which also starts the receiver and its reader.
        if (command == "G") {
            terminal_.setLast(last.substr(0, 1));
            messages_.showError(std::string(pulser_text::useRunButton));
            return;
        }
        if (!usb_.usbOpened())
            return;
        for (std::size_t i = 1; i < last.size(); ++i)
            send(std::string(1, last[i]));
        send(std::string(1, static_cast<char>(CR)));
    } else if (key == backspaceKey) {
        if (last.size() > 1)
            terminal_.setLast(last.substr(0, last.size() - 1));
    } else {
        terminal_.appendToLast(std::string_view(&key, 1));
    }
}

} // namespace znmr::link
