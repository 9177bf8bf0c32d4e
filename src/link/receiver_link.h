#pragma once

// The receiver's command channel over USB B: one command at a time, each character its own
// write, a CR, a 50 ms pause for the reply, and the reply shown in the receiver terminal. The
// data blocks of a run travel over the same device but are read by the FID reception, never
// here.

#include <chrono>
#include <string>
#include <string_view>

#include "link/receiver_settings.h"
#include "link/receiver_terminal.h"
#include "link/transport/device_bus.h"
#include "link/usb_link.h"

namespace znmr::link {

class ReceiverLink {
public:
    // Time the receiver is given to answer a command.
    static constexpr std::chrono::milliseconds replyPause{50};

    ReceiverLink(UsbLink& usb, Clock& clock) : usb_(usb), clock_(clock) {}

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
    // Nothing is sent when a value cannot be (the result's fault says which); a command the
    // receiver refuses (ERR) ends the sending, and the fault names it.
    ReceiverSettingsCommands sendSettings(const ReceiverSettings& settings,
                                          const TDigitalFilter& filter);

    // The start of a run on the receiver: "G" and a CR, one write each, after which it sends
    // the run's blocks. Returns the device they come over, for the FID reception, its only
    // reader until the run ends; nullptr, and nothing written, while the link is closed.
    Device* startRun();
    // The device the blocks come over, for draining what waits on it before a run; nullptr
    // while the link is closed.
    Device* blockDevice() { return usb_.receiver(); }

    // A key typed into the receiver terminal; a command that results is sent. Returns the
    // message for the operator, empty when there is none.
    std::string keyPress(char key, bool running);

private:
    UsbLink& usb_;
    Clock& clock_;
    ReceiverTerminal terminal_;
};

} // namespace znmr::link
