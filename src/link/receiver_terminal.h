#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace znmr::link {

// The "Receiver" terminal of the interface panel without its memo control: its lines, what a
// key does to them, and what it asks to send. Sending is the caller's (the USB layer's) part;
// the terminal records each sent command and the reply with commandSent.
class ReceiverTerminal {
public:
    static constexpr std::string_view prompt = "[RCVR]>";
    // A change that brings the pane to this many lines deletes its first line.
    static constexpr std::size_t lineLimit = 200;
    static constexpr std::string_view runMessage =
        "Please click the RUN button to start acquisition.";

    static constexpr char enterKey = '\r';
    static constexpr char backspaceKey = '\b';

    struct KeyResult {
        // A command for sendReceiverCommand (it may be empty: a lone CR).
        std::optional<std::string> command;
        // A message for the operator.
        std::string message;
    };

    ReceiverTerminal();

    const std::vector<std::string>& lines() const { return FLines; }

    // RCVRTerminalMemoKeyPress. Keys do nothing while a run is active.
    KeyResult keyPress(char key, bool running);

    // The memo part of sendReceiverCommand(text): the last line shows the command after the
    // prompt, a non-empty reply (the bytes waiting after the pause) becomes one line, and a
    // new prompt follows.
    void commandSent(std::string_view text, std::string_view reply);

private:
    void add(std::string line);

    std::vector<std::string> FLines;
};

// The command of a terminal line: the text after the 7-character prompt, in upper case, with
// blanks and control characters trimmed from both ends.
std::string terminalCommand(std::string_view line);

} // namespace znmr::link
