/*
 * Runs a line-based terminal on one GPIB device, with lines_ as its display and device_ as the
 * open handle. startUp opens the device, sends a wake-up byte and reads the reply; a failed open
 * leaves device_ null, after which writes report failure and the read does nothing. Enter sends
 * the last line as a command through gpibCommand, while setMagnetCurrent builds its own text, and
 * both hold busy_ while they write.
 */
#include "link/gpib_terminal.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/number_format.h"

namespace znmr::link {

namespace {

// Trim removes every character up to the blank, control characters included.
bool trimmed(char c) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would compare
    // as blanks and be trimmed.
    return static_cast<unsigned char>(c) <= ' ';
}

bool lineBreak(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

std::string gpibCommand(std::string_view line) {
    // Drops the prompt character; min keeps an empty line valid. "$ set mid 5 " becomes "SET MID
    // 5".
    line.remove_prefix(std::min<std::size_t>(line.size(), 1));
    while (!line.empty() && trimmed(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && trimmed(line.back()))
        line.remove_suffix(1);
    std::string command;
    for (const char c : line)
        command += asciiUpper(c);
    return command;
}

std::string magnetCurrentCommand(double value) {
    return std::string(gpib_text::magnetCommand) + formatGeneralC(value);
}

void GpibTerminal::addText(std::string_view text) {
    // CR LF, a lone LF and a lone CR each break the line.
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (!text.empty() && lineBreak(text.back()))
        text.remove_suffix(1);
    std::string line;
    // "a\r\nb" gives the lines "a" and "b", since the LF after a CR is skipped with it. Empty text
    // still adds one empty line through the add after the loop.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!lineBreak(text[i])) {
            line += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lines_.add(std::move(line));
        line.clear();
    }
    lines_.add(std::move(line));
}

void GpibTerminal::startUp() {
    openGPIBDevice();
    GPIBWrite("\n");
    GPIBRead();
}

void GpibTerminal::openGPIBDevice() {
    GpibResult result;
    device_ = bus_.open(GpibAddress{}, result);
    if (device_ == nullptr) {
        lines_.add(std::string(gpib_text::ibdevFailed));
        lines_.add(std::string(gpib_text::checkAddress));
        lines_.add("");
        return;
    }
    lines_.add(std::string(gpib_text::deviceHandle) + std::to_string(device_->descriptor()));
}

void GpibTerminal::GPIBWrite(std::string_view text) {
    bool ok = device_ != nullptr;
    // One byte per call; the first byte the device does not take ends the text, since each
    // further one would wait out the timeout as well.
    for (std::size_t i = 0; ok && i < text.size(); ++i) {
        const GpibResult result = device_->write(text.substr(i, 1));
        ok = result.count == 1 && !result.failed();
    }
    // One message names the whole text, even when its first bytes were taken.
    if (!ok) {
        addText(std::string(gpib_text::writeFailed) + std::string(text));
        addPrompt();
    }
}

void GpibTerminal::GPIBRead() {
    if (device_ == nullptr)
        return;
    std::string reply;
    const GpibResult result = device_->read(readSize, reply);
    // Text from a failed read is dropped, but the empty line and the prompt still appear.
    if (result.failed() || result.count == 0)
        reply.clear();
    addText(reply);
    addPrompt();
}

void GpibTerminal::keyPress(char key) {
    if (key == enterKey) {
        if (busy_)
            return;
        busy_ = true;
        const std::string command = gpibCommand(lines_.last());
        GPIBWrite(command + "\r\n");
        GPIBWrite("\r");
        addPrompt();
        busy_ = false;
    } else if (key == backspaceKey) {
        const std::string last = lines_.last();
        if (last.size() > 1)
            lines_.setLast(last.substr(0, last.size() - 1));
    } else {
        lines_.appendToLast(std::string_view(&key, 1));
    }
}

void GpibTerminal::setMagnetCurrent(double value) {
    busy_ = true;
    const std::string command = magnetCurrentCommand(value);
    GPIBWrite(command + "\r\n");
    GPIBWrite("\n");
    // Replaces the current last line. If a write failed, that line is the prompt GPIBWrite added,
    // so the failure message above it stays.
    lines_.setLast(prompt + command);
    addPrompt();
    busy_ = false;
}

} // namespace znmr::link
