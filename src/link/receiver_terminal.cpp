/*
 * Keeps the lines of a command terminal and turns typed keys into commands. The last line is the
 * one being edited and starts with the prompt. Enter only returns its command; commandSent, called
 * once that has gone out, writes the line in its final form and opens a new prompt.
 */
#include "link/receiver_terminal.h"

#include "common/ascii.h"

namespace znmr::link {

namespace {

// Trim removes every character up to the blank, control characters included.
bool trimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string terminalCommand(std::string_view line) {
    // The min keeps the cut within the line, as removing more than its size is undefined.
    line.remove_prefix(std::min(line.size(), ReceiverTerminal::prompt.size()));
    while (!line.empty() && trimmed(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && trimmed(line.back()))
        line.remove_suffix(1);
    std::string command;
    for (char c : line)
        command += asciiUpper(c);
    return command;
}

ReceiverTerminal::ReceiverTerminal() : FLines{std::string(prompt)} {}

void ReceiverTerminal::add(std::string line) {
    FLines.push_back(std::move(line));
    // The 200th line pushes out the oldest, so 199 remain and back() still has a line to return.
    if (FLines.size() >= lineLimit)
        FLines.erase(FLines.begin());
}

ReceiverTerminal::KeyResult ReceiverTerminal::keyPress(char key, bool running) {
    KeyResult result;
    if (running)
        return result;
    std::string& last = FLines.back();
    if (key == enterKey) {
        std::string command = terminalCommand(last);
        // "G" would start the receiver outside a run, with nobody reading its data.
        if (command == "G") {
            last = prompt;
            result.message = runMessage;
        } else {
            // The typed text stays in place until commandSent overwrites it.
            result.command = std::move(command);
        }
    } else if (key == backspaceKey) {
        if (last.size() > prompt.size())
            last.pop_back();
    } else {
        last += key;
    }
    return result;
}

void ReceiverTerminal::commandSent(std::string_view text, std::string_view reply) {
    FLines.back() = std::string(prompt) + std::string(text);
    if (!reply.empty())
        add(std::string(reply));
    add(std::string(prompt));
}

} // namespace znmr::link
