#pragma once

// The pulser link without its window: program transfer and live-update lines over USB A, the
// one-letter commands, the pulser terminal (its lines, its keys) and the link's two threads
// while it is open. The terminal thread is the only reader of the pulser device: it echoes what
// the pulser sends into the terminal and, during a run, takes "*" as the end of the sequence.
// With sendFromThread, a sender thread is the only writer: what the main thread asks to send
// (lines, commands, keys, pauses) goes out from there in the order it was asked for, with the
// same bytes and the same pauses between them as if the main thread had written them itself,
// so the window goes on while a listing of thousands of lines goes out. Without it (znmr, which
// has nothing else to do meanwhile) the main thread writes and pauses itself. Everything the
// window does with its controls is a call of PulserControls on the main thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/dispatcher.h"
#include "link/transport/device_bus.h"
#include "link/usb_link.h"

namespace znmr::link {

// The lines of a log pane (the pulser terminal, the receiver terminal, the message logs). A
// change that brings it to lineLimit lines deletes its first line, so a pane never holds more
// than lineLimit - 1 lines after a change. Main thread only.
class LogLines {
public:
    static constexpr std::size_t lineLimit = 200;

    const std::vector<std::string>& lines() const { return lines_; }
    // The last line, empty when there is none.
    std::string last() const { return lines_.empty() ? std::string{} : lines_.back(); }
    void clear() { lines_.clear(); }
    void add(std::string line);
    // Appends to the last line; an empty pane gets its first line.
    void appendToLast(std::string_view text);
    void setLast(std::string line);

private:
    void changed();

    std::vector<std::string> lines_;
};

namespace pulser_text {
inline constexpr std::string_view notCompiled = "Please do this after compiling PPG.";
inline constexpr std::string_view notOpened =
    "Please do this after openingUSB communication with the pulser.";
inline constexpr std::string_view running =
    "Cannot transfer, because the pulse program is running.";
inline constexpr std::string_view useRunButton = "Please click the RUN button to start PPG.";
} // namespace pulser_text

// Echo modes of the terminal thread.
enum class EchoMode : std::uint16_t {
    silent = 0, // bytes are read and dropped (while sendLines runs)
    echo = 1,   // each character shows as it comes
    lines = 2,  // whole lines show when their CR comes
    bytes = 3,  // each byte's decimal value on a line of its own
};

// The window's side of the link. Every call runs on the main thread; the defaults do nothing.
// With the link open, the sending calls come through the dispatcher as the sender thread gets
// to the lines; with it closed, at once.
class PulserControls {
public:
    virtual ~PulserControls() = default;
    // sendLines begins: disable the transfer, run/stop and clear buttons, the variable edit
    // and list and the array check box; show the progress bar with the range 0 .. lineCount.
    virtual void sendStarted(std::size_t /*lineCount*/) {}
    // The line at this 0-based index has been sent.
    virtual void sendProgress(std::size_t /*index*/) {}
    // sendLines ends: enable all of the above but the transfer button, hide the progress bar.
    virtual void sendFinished() {}
    // The window's part of a transfer before the lines go (compile button, variable panel,
    // array panel, tabs, the current program's name); the terminal is cleared by the link.
    virtual void prepareTransfer() {}
    virtual void enableRunStop() {}
    // After the transfer: a new, empty set of acquired FIDs; the save button enabled.
    virtual void transferDone() {}
    // The "Pulse Programmer" terminal tab comes to the front.
    virtual void showTerminal() {}
    // The pulser reported the end of the sequence: stop the FID receiving thread if it still
    // runs, then the sequence-finished step of the run.
    virtual void stopFidReceiver() {}
    virtual void sequenceFinished() {}
};

// "CH1", the channel-1 lines, ..., "CHn", the channel-n lines, and "CH1" again, which leaves the
// pulser's channel selection where the live updates expect it.
std::vector<std::string> transferList(const std::vector<std::vector<std::string>>& channels);

class PulserLink final : public LinkListener {
public:
    static constexpr std::size_t maxLineLength = 65534; // with its CR, one 65536-byte buffer

    // Registers with the link; the thread starts when the link opens. All references must
    // outlive this object.
    PulserLink(UsbLink& usb, Dispatcher& dispatcher, Clock& clock, LinkMessages& messages,
               PulserControls& controls);
    ~PulserLink() override;
    PulserLink(const PulserLink&) = delete;
    PulserLink& operator=(const PulserLink&) = delete;

    // Whether the link sends from its own thread once it is open; set while it is closed.
    void setSendFromThread(bool on) { sendFromThread_ = on; }
    bool sendsFromThread() const { return sendFromThread_; }

    // LinkListener.
    void linkOpened(Device& pulser) override;
    void linkClosing() override;

    // The terminal pane (TerminalMemo). Main thread only.
    const LogLines& terminal() const { return terminal_; }
    // The run writes the letters it sends ("G", "I") after the terminal's prompt.
    void appendToTerminal(std::string_view text) { terminal_.appendToLast(text); }

    // Each line's low bytes and a CR in one write, 1 ms apart, with the terminal thread in
    // `mode` for the time of it. Returns at once while the link is open: transferring() holds
    // until the lines have gone out and the window has heard of it.
    void sendLines(EchoMode mode, const std::vector<std::string>& lines);
    // Told of every batch of lines sendLines has sent (a transfer, a live update, an array
    // step), after the last one: what follows the pulser's listing, such as the window's
    // Compiled PPG page, listens here. One listener; main thread.
    using SentLinesListener = std::function<void(const std::vector<std::string>& lines)>;
    void setSentLinesListener(SentLinesListener listener) { sentLines_ = std::move(listener); }
    // "TRANSFER": false (and a message) when refused. transferDone follows the last line.
    bool transfer(bool ppgCompiled, const std::vector<std::vector<std::string>>& channels);
    // The next bytes go out d after the ones asked for before (the pulser stores what it got),
    // measured on `clock` (none: the link's).
    void pause(std::chrono::nanoseconds d, Clock* clock = nullptr);
    // fn runs on the main thread once everything asked for before has gone out (at once while
    // the link is closed). A link that closes first drops it.
    void afterSent(std::function<void()> fn);
    // "G" or "I": the letter and the CR as two one-byte writes. Nothing while closed.
    void sendCommand(char letter);
    // "build number" and "CLK Freq.": "V" CR and "C" CR.
    void requestBuildNumber();
    void requestClockFrequency();
    // "Clear": empties the terminal and, with the link open, sends a lone CR for a new prompt.
    void clear();
    // Start-up: "i" and "v" through sendLines when the link is open.
    void sendStartupLines();
    // Before a run: what the pulser sent and nobody has read yet is read and dropped, by the
    // terminal thread, the device's only reader, so that no byte of it (a "*" above all) is
    // taken for the run's. Returns once it is gone; bytes the thread had already taken are
    // handled as before. With no thread (the link closed) there is nothing to read.
    void discardWaiting();
    // A key typed into the terminal (Enter 13, Backspace 8, anything else appended).
    void keyPress(char key);

    // Shared with the run (the run sets it, the thread clears it on "*").
    void setRunning(bool running) { running_ = running; }
    bool running() const { return running_.load(); }
    // Whether something asked for is still on its way (or its news to the window is).
    bool transferring() const { return pending_.load() > 0; }
    EchoMode mode() const { return mode_.load(); }
    void setMode(EchoMode mode) { mode_ = mode; }
    bool threadRunning() const { return thread_.joinable(); }

    // The line being received and the two before it.
    std::string lastSentence() const;
    std::string secondLastSentence() const;
    std::string thirdLastSentence() const;

private:
    struct Handoff;

    void execute(std::stop_token stop, Device& pulser);
    // On the thread: the discard the main thread waits for, when it asked for one.
    void discardIfAsked(Device& pulser);

    // One piece of the sender thread's work.
    struct Outgoing {
        enum class Kind { bytes, lines, pause, notify };
        Kind kind = Kind::bytes;
        std::string bytes;
        EchoMode mode = EchoMode::silent;
        std::vector<std::string> lines;
        std::chrono::nanoseconds pause{0};
        Clock* pauseClock = nullptr;
        std::function<void()> notify;
    };

    void sendWork(Device& pulser, std::uint64_t generation);
    void sendLinesFromThread(Device& pulser, const Outgoing& job, std::uint64_t generation);
    // Hands fn to the main thread, unless the link is closing; waits while too many are
    // outstanding.
    void postToWindow(std::uint64_t generation, std::function<void()> fn);
    // The bytes as one write: at once while nothing waits to go out, else after it from the
    // sender thread.
    void send(std::string bytes);
    void enqueue(Outgoing job);
    void stopSender();
    void onByte(std::stop_token stop, std::uint8_t byte);
    // Runs fn on the main thread and waits for it, unless the thread is asked to stop first:
    // closing the link joins the thread on the main thread, which then runs no queued work.
    // A discard the main thread asks for meanwhile is done while waiting.
    bool onMainThread(const std::stop_token& stop, std::function<void()> fn);
    void shiftHistory();
    void write(const std::string& bytes);
    void stopThread();

    UsbLink& usb_;
    Dispatcher& dispatcher_;
    Clock& clock_;
    LinkMessages& messages_;
    PulserControls& controls_;

    LogLines terminal_;
    SentLinesListener sentLines_;
    std::atomic<EchoMode> mode_{EchoMode::echo};
    std::atomic<bool> running_{false};
    // Items asked for and not yet done; line jobs count until the window heard they ended.
    std::atomic<int> pending_{0};
    std::atomic<int> pendingLineJobs_{0};

    // The sender's queue. While `sending_` is false the main thread writes itself.
    std::mutex outMutex_;
    std::condition_variable outChanged_;
    std::deque<Outgoing> outgoing_;
    bool sendFromThread_ = false;
    bool sending_ = false;
    bool closing_ = false;
    // Told apart per opening: news of an earlier opening's sender does nothing.
    std::uint64_t generation_ = 0;
    // Posts of the sender not yet run: it waits beyond a few, so that the window's queue never
    // fills with its progress; when the link closes they are not waited for.
    int postsInFlight_ = 0;
    std::condition_variable postsDone_;
    // Posted work checks it is still there: the link may have gone before the window ran it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    mutable std::mutex historyMutex_; // t, t2, t3: the thread writes, the window reads
    std::string t_;
    std::string t2_;
    std::string t3_;

    // The main thread asks for a discard and waits; the thread does it before its next read.
    std::mutex discardMutex_;
    std::condition_variable discardDone_;
    std::uint64_t discardsAsked_ = 0;
    std::uint64_t discardsDone_ = 0;
    std::shared_ptr<Handoff> waitingHandoff_; // the one the thread waits in
    Device* reading_ = nullptr;               // the thread's device

    std::thread sender_;
    std::jthread thread_; // last: stops and joins before the members it uses go
};

} // namespace znmr::link
