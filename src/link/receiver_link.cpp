#include "link/receiver_link.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace znmr::link {

std::string ReceiverLink::sendCommand(std::string_view text) {
    const std::string bytes = receiverCommandBytes(text);
    std::string reply;
    if (Device* receiver = usb_.receiver()) {
        // One write per byte, as the receiver's command parser was first driven.
        for (char c : bytes) {
            const auto b = static_cast<std::uint8_t>(c);
            std::size_t written = 0;
            receiver->write(&b, 1, written);
        }
        clock_.sleepFor(replyPause);
        std::uint32_t waiting = 0;
        receiver->queueStatus(waiting);
        while (waiting > 0) {
            std::array<std::uint8_t, 256> chunk{};
            std::size_t got = 0;
            receiver->read(chunk.data(), std::min<std::size_t>(waiting, chunk.size()), got);
            if (got == 0)
                break;
            reply.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
            waiting -= static_cast<std::uint32_t>(got);
        }
    }
    // The receiver ends its answer with a CR; the terminal shows the answer as one line.
    while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n'))
        reply.pop_back();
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

Device* ReceiverLink::startRun() {
    Device* receiver = usb_.receiver();
    if (!receiver)
        return nullptr;
    // One byte per write, as every command reaches the receiver; no pause for a reply, since
    // what follows is the run's first block.
    for (const std::uint8_t b : {std::uint8_t{'G'}, std::uint8_t{'\r'}}) {
        std::size_t written = 0;
        receiver->write(&b, 1, written);
    }
    return receiver;
}

std::string ReceiverLink::keyPress(char key, bool running) {
    ReceiverTerminal::KeyResult result = terminal_.keyPress(key, running);
    if (result.command)
        sendCommand(*result.command);
    return result.message;
}

} // namespace znmr::link
