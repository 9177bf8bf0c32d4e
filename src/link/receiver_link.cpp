#include "link/receiver_link.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace znmr::link {

namespace {

constexpr std::uint8_t CR = 0x0D;

// One write per byte, as the receiver's command parser was first driven.
void writeBytewise(Device& receiver, std::string_view bytes) {
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        std::size_t written = 0;
        receiver.write(&b, 1, written);
    }
}

} // namespace

void BlockChannel::acknowledgeBlock() {
    const std::uint8_t cr = CR;
    std::size_t written = 0;
    device_->write(&cr, 1, written);
}

std::uint64_t BlockChannel::drain(Clock& clock, const DrainReport& report) {
    std::uint64_t discarded = 0;
    std::vector<std::uint8_t> buffer(drainChunk);
    while (true) {
        std::uint32_t waiting = 0;
        device_->queueStatus(waiting);
        if (waiting == 0)
            break;
        std::size_t got = 0;
        device_->read(buffer.data(), std::min<std::size_t>(waiting, drainChunk), got);
        discarded += got;
        report("Garbage data in the buffer discarded (" + std::to_string(waiting) + "/" +
               std::to_string(got) + ").");
        if (got == 0)
            break; // a device that reports bytes it cannot hand out would keep us here
        clock.sleepFor(drainPause);
    }
    acknowledgeBlock();
    return discarded;
}

ReceiverLink::ReceiverLink(UsbLink& usb, Clock& clock) : usb_(usb), clock_(clock) {
    usb_.setReceiverListener(this);
}

ReceiverLink::~ReceiverLink() {
    stopSender();
    usb_.setReceiverListener(nullptr);
}

void ReceiverLink::linkOpened(Device& receiver) {
    stopSender();
    if (!window_)
        return;
    {
        std::lock_guard lock(outMutex_);
        sending_ = true;
    }
    sender_ = std::thread([this, &receiver, g = generation_.load()] { sendWork(receiver, g); });
}

void ReceiverLink::linkClosing() {
    stopSender();
}

void ReceiverLink::stopSender() {
    {
        std::lock_guard lock(outMutex_);
        if (!sending_)
            return;
        closing_ = true;
    }
    outChanged_.notify_all();
    // What was asked for still goes out, as it would have from the main thread, without news
    // to the window, which is busy closing.
    sender_.join();
    std::lock_guard lock(outMutex_);
    sending_ = false;
    closing_ = false;
    outgoing_.clear();
    ++generation_;
    pending_ = 0;
}

void ReceiverLink::enqueue(Outgoing job) {
    ++pending_;
    {
        std::lock_guard lock(outMutex_);
        outgoing_.push_back(std::move(job));
    }
    outChanged_.notify_all();
}

void ReceiverLink::postToWindow(std::uint64_t generation, std::function<void()> fn) {
    {
        std::lock_guard lock(outMutex_);
        if (closing_)
            return;
    }
    std::weak_ptr<int> alive = alive_;
    window_->post([this, alive, generation, fn = std::move(fn)] {
        if (alive.expired() || generation != generation_.load())
            return;
        fn();
    });
}

void ReceiverLink::sendWork(Device& receiver, std::uint64_t generation) {
    for (;;) {
        Outgoing job;
        {
            std::unique_lock lock(outMutex_);
            outChanged_.wait(lock, [this] { return closing_ || !outgoing_.empty(); });
            if (outgoing_.empty())
                return;
            job = std::move(outgoing_.front());
            outgoing_.pop_front();
        }
        switch (job.kind) {
        case Outgoing::Kind::command: {
            std::string reply = exchange(receiver, job.text);
            postToWindow(generation, [this, text = std::move(job.text), reply = std::move(reply)] {
                terminal_.commandSent(text, reply);
                --pending_;
            });
            break;
        }
        case Outgoing::Kind::bytes:
            writeBytewise(receiver, job.text);
            --pending_;
            break;
        case Outgoing::Kind::drain: {
            BlockChannel channel(receiver);
            channel.drain(clock_, [&](const std::string& line) {
                postToWindow(generation, [report = job.report, line] { report(line); });
            });
            // Done once the window has heard the last report.
            postToWindow(generation, [this] { --pending_; });
            break;
        }
        case Outgoing::Kind::notify:
            postToWindow(generation, [this, fn = std::move(job.notify)] {
                --pending_;
                fn();
            });
            break;
        }
    }
}

std::string ReceiverLink::exchange(Device& receiver, std::string_view text) {
    writeBytewise(receiver, receiverCommandBytes(text));
    clock_.sleepFor(replyPause);
    std::string reply;
    std::uint32_t waiting = 0;
    receiver.queueStatus(waiting);
    while (waiting > 0) {
        std::array<std::uint8_t, 256> chunk{};
        std::size_t got = 0;
        receiver.read(chunk.data(), std::min<std::size_t>(waiting, chunk.size()), got);
        if (got == 0)
            break;
        reply.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        waiting -= static_cast<std::uint32_t>(got);
    }
    // The receiver ends its answer with a CR; the terminal shows the answer as one line.
    while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n'))
        reply.pop_back();
    return reply;
}

std::string ReceiverLink::sendCommand(std::string_view text) {
    if (sending_) {
        // From the link's thread the reply comes later, to the terminal.
        enqueue({Outgoing::Kind::command, std::string(text), {}, {}});
        return {};
    }
    Device* receiver = usb_.receiver();
    std::string reply = receiver ? exchange(*receiver, text) : std::string{};
    terminal_.commandSent(text, reply);
    return reply;
}

ReceiverSettingsCommands ReceiverLink::sendSettings(const ReceiverSettings& settings,
                                                    const TDigitalFilter& filter) {
    ReceiverSettingsCommands commands = receiverSettingsCommands(settings, filter);
    for (const std::string& line : commands.lines) {
        const std::string reply = sendCommand(line);
        if (reply == refusal) {
            // A run on a setting the receiver did not take would save numbers that mean
            // nothing (a block of another length, padded with zeros).
            commands.fault = "The receiver refused \"" + line + "\" (it answered " + reply +
                             "): the run does not start.";
            break;
        }
    }
    return commands;
}

void ReceiverLink::drain(DrainReport report) {
    if (sending_) {
        enqueue({Outgoing::Kind::drain, {}, std::move(report), {}});
        return;
    }
    if (Device* receiver = usb_.receiver())
        BlockChannel(*receiver).drain(clock_, report);
}

void ReceiverLink::afterSent(std::function<void()> fn) {
    if (sending_) {
        enqueue({Outgoing::Kind::notify, {}, {}, std::move(fn)});
        return;
    }
    fn();
}

std::optional<BlockChannel> ReceiverLink::startRun() {
    Device* receiver = usb_.receiver();
    if (!receiver)
        return std::nullopt;
    // One byte per write, as every command reaches the receiver; no pause for a reply, since
    // what follows is the run's first block. After what still goes out before it, if anything.
    constexpr std::string_view go{"G\r"};
    if (sending_ && busy())
        enqueue({Outgoing::Kind::bytes, std::string(go), {}, {}});
    else
        writeBytewise(*receiver, go);
    return BlockChannel(*receiver);
}

std::string ReceiverLink::keyPress(char key, bool running) {
    ReceiverTerminal::KeyResult result = terminal_.keyPress(key, running);
    if (result.command)
        sendCommand(*result.command);
    return result.message;
}

} // namespace znmr::link
