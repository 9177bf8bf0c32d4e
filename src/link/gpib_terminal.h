#pragma once

// The "GPIB-488" terminal of the interface panel without its memo control, and the magnet
// current writes of the Variables tab: the device opened at start-up, the byte-by-byte writes,
// the one read, the terminal's lines and keys. Main thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "link/gpib.h"
#include "link/pulser_link.h"

namespace znmr::link {

namespace gpib_text {
inline constexpr std::string_view ibdevFailed = "IBDEV Couldn't open a handle to the device ";
inline constexpr std::string_view checkAddress =
    "   Please verify the board number and Pad for the device ";
inline constexpr std::string_view deviceHandle = "GPIB Device Handle: ";
inline constexpr std::string_view writeFailed = "IBWRT failed while writing ";
inline constexpr std::string_view magnetCommand = "set mid ";
} // namespace gpib_text

class GpibTerminal {
public:
    static constexpr char prompt = '$';
    static constexpr char enterKey = '\r';
    static constexpr char backspaceKey = '\b';
    // The buffer of one read.
    static constexpr std::size_t readSize = 2000;

    // The bus must outlive the terminal. Nothing is opened until openGPIBDevice.
    explicit GpibTerminal(GpibBus& bus) : bus_(bus) {}

    // The memo's lines; empty until start-up writes to it.
    const LogLines& lines() const { return lines_; }
    bool busy() const { return busy_; }
    bool deviceOpened() const { return device_ != nullptr; }
    // The descriptor of the open device, 0 when none is open.
    int descriptor() const { return device_ ? device_->descriptor() : 0; }

    // Start-up with GPIB enabled: openGPIBDevice, then a lone LF to wake the supply and the
    // reply it gives.
    void startUp();
    // ibdev with the supply's address; the handle or the two failure lines go to the terminal.
    void openGPIBDevice();
    // Each byte of text in its own one-byte write. Without an open device every write counts
    // as failed.
    void GPIBWrite(std::string_view text);
    // One read; its text becomes a line (an empty one when the read failed) and a prompt
    // follows. Nothing without an open device.
    void GPIBRead();

    // A key typed into the terminal.
    void keyPress(char key);

    // Writes the magnet current (the "Magnet Current" variable) and shows the command.
    void setMagnetCurrent(double value);

private:
    // Adds text as lines: a line break at its end ends the text, the ones inside start new
    // lines, as they would in the memo.
    void addText(std::string_view text);
    void addPrompt() { lines_.add(std::string(1, prompt)); }

    GpibBus& bus_;
    std::unique_ptr<GpibDevice> device_;
    LogLines lines_;
    bool busy_ = false;
};

// The command of a terminal line: the text after the prompt character, upper-cased, with blanks
// and control characters trimmed from both ends.
std::string gpibCommand(std::string_view line);

// The text written for a magnet current: "set mid " and the value in the general number format
// with '.' (the supply reads a '.' whatever the workstation's locale).
std::string magnetCurrentCommand(double value);

} // namespace znmr::link
