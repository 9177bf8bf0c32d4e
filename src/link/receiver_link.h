#pragma once

// The receiver's side of USB B. Its command channel: one command at a time, each character its
// own write, a CR, a 50 ms pause for the reply, and the reply shown in the receiver terminal.
// The data blocks of a run travel over the same device and are read by the FID reception
// through a BlockChannel, which holds the bytes that answer them (a CR per block, the drain).
//
// Threads. With a dispatcher given (setSendFromThread), a sender thread is the only writer while
// no run reads the blocks: the commands, their pauses and the drains go out from there in the
// order they were asked for, with the same bytes and the same pauses as if the main thread had
// written them itself; what the window is to see of it (the terminal's lines, the drain's
// reports, afterSent's work) comes back through the dispatcher. So the window goes on while the
// settings of a run go out. Without it (znmr, which has nothing else to do meanwhile) the main
// thread writes and waits itself. Every call is made on the main thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/dispatcher.h"
#include "link/receiver_settings.h"
#include "link/receiver_terminal.h"
#include "link/transport/device_bus.h"
#include "link/usb_link.h"

namespace znmr::link {

// A line of a drain's report.
using DrainReport = std::function<void(const std::string& line)>;

// The receiver device as a run's reception takes it: the blocks to read and the bytes that
// answer them. Valid while the link that made it is open.
class BlockChannel {
public:
    // The pause between two reads of a drain: what the receiver still had on its way arrives.
    static constexpr std::chrono::milliseconds drainPause{200};
    // The largest read of a drain, as the receiver's driver hands it out.
    static constexpr std::size_t drainChunk = 65536;

    explicit BlockChannel(Device& device) : device_(&device) {}

    FTStatus queueStatus(std::uint32_t& waiting) { return device_->queueStatus(waiting); }
    FTStatus read(std::uint8_t* data, std::size_t n, std::size_t& got) {
        return device_->read(data, n, got);
    }
    // A block taken: one CR, after which the receiver sends the next.
    void acknowledgeBlock();
    // Reads and discards what waits, one report line per read ("Garbage data in the buffer
    // discarded (waiting/read)."), drainPause apart on `clock`, then sends one CR. Returns the
    // bytes discarded.
    std::uint64_t drain(Clock& clock, const DrainReport& report);

private:
    Device* device_;
};

class ReceiverLink final : public LinkListener {
public:
    // Time the receiver is given to answer a command.
    static constexpr std::chrono::milliseconds replyPause{50};

    // Registers with the link as its receiver side; all references must outlive this object.
    ReceiverLink(UsbLink& usb, Clock& clock);
    ~ReceiverLink() override;
    ReceiverLink(const ReceiverLink&) = delete;
    ReceiverLink& operator=(const ReceiverLink&) = delete;

    // Whether the link sends from its own thread once it is open, handing the window's part to
    // `window`; nullptr: the main thread sends and waits. Set while the link is closed.
    void setSendFromThread(Dispatcher* window) { window_ = window; }
    bool sendsFromThread() const { return window_ != nullptr; }

    // LinkListener.
    void linkOpened(Device& receiver) override;
    void linkClosing() override;

    // The terminal pane (RCVRTerminalMemo). Main thread only.
    const ReceiverTerminal& terminal() const { return terminal_; }
    ReceiverTerminal& terminal() { return terminal_; }

    // sendReceiverCommand: the terminal shows the command, the bytes go out (a..z in upper
    // case) with a CR, and what waits after the pause is the reply. With the link closed the
    // terminal still shows the command and nothing is written.
    // Returns the reply.
    std::string sendCommand(std::string_view text);
    // The receiver's reply to a command it does not take.
    static constexpr std::string_view refusal = "ERR";

    // sendReceiverSettings: the settings commands in their order (AL, NA, DW, ST, AF, CO).
    // Nothing is sent when a value cannot be (the result's fault says which). Sent from here, a
    // command the receiver refuses (ERR) ends the sending, and the fault names it; from the
    // link's thread the result is there at once and the commands may still be on their way
    // (afterSent).
    ReceiverSettingsCommands sendSettings(const ReceiverSettings& settings,
                                          const TDigitalFilter& filter);

    // Before a run: what waits on the receiver is read and dropped (BlockChannel::drain), each
    // report line told on the main thread. Nothing while the link is closed.
    void drain(DrainReport report);

    // fn runs on the main thread once everything asked for before has gone out (at once while
    // nothing is sent from the thread). A link that closes first drops it.
    void afterSent(std::function<void()> fn);
    // Whether something asked for is still on its way (or its news to the window is). Read
    // from any thread.
    bool busy() const { return pending_.load() > 0; }

    // The start of a run on the receiver: "G" and a CR, one write each, after which it sends
    // the run's blocks. Returns the channel they come over, for the FID reception, its only
    // reader until the run ends; none, and nothing written, while the link is closed.
    std::optional<BlockChannel> startRun();

    // A key typed into the receiver terminal; a command that results is sent. Returns the
    // message for the operator, empty when there is none.
    std::string keyPress(char key, bool running);

private:
    // One piece of the sender thread's work.
    struct Outgoing {
        enum class Kind { command, bytes, drain, notify };
        Kind kind = Kind::command;
        std::string text; // the command, or the bytes
        DrainReport report;
        std::function<void()> notify;
    };

    // The command's bytes, the pause and the reply read after it.
    std::string exchange(Device& receiver, std::string_view text);
    void enqueue(Outgoing job);
    void sendWork(Device& receiver, std::uint64_t generation);
    // Hands fn to the main thread, unless the link is closing.
    void postToWindow(std::uint64_t generation, std::function<void()> fn);
    void stopSender();

    UsbLink& usb_;
    Clock& clock_;
    Dispatcher* window_ = nullptr;
    ReceiverTerminal terminal_;

    // The sender's queue. While `sending_` is false the main thread writes itself.
    std::mutex outMutex_;
    std::condition_variable outChanged_;
    std::deque<Outgoing> outgoing_;
    bool sending_ = false;
    bool closing_ = false;
    // Items asked for and not yet done, their news to the window included.
    std::atomic<int> pending_{0};
    // Told apart per opening: news of an earlier opening's sender does nothing.
    std::atomic<std::uint64_t> generation_{0};
    // Posted work checks it is still there: the link may have gone before the window ran it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::thread sender_;
};

} // namespace znmr::link
