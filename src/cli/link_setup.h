#pragma once

// What the link commands share: the options that choose the backend, declared once for every
// command that opens the link, and the messages of the link as lines on the error stream.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "link/transport/device_bus.h"
#include "link/usb_link.h"
#include "simulator/backends.h"

namespace CLI {
class App;
}

namespace znmr::cli {

// Message boxes become lines on the error stream; the status log goes there too.
class StreamMessages final : public link::LinkMessages {
public:
    explicit StreamMessages(std::ostream& err) : err_(err) {}
    void showError(const std::string& text) override {
        err_ << "znmr: " << text << '\n';
        failed = true;
    }
    void log(const std::string& text) override { err_ << "znmr: " << text << '\n'; }
    bool failed = false;

private:
    std::ostream& err_;
};

struct LinkOptions {
    // A backend's name in the table of backends, or auto: the FTDI devices when a pair is
    // attached, else the simulator.
    std::string backend{sim::automaticBackend};
    bool virtualTime = false; // the simulated spectrometer as fast as the machine goes
    std::uint32_t seed = 20130513;
    std::string sampleFile; // the simulated spectrometer's sample; empty for the built-in one
};

// Declares on the command a flag for each backend of the table (--usb, --simulator; each
// excludes the others) and, for a command that runs the spectrometer, --time and the
// simulator's --seed and --sample.
void addLinkOptions(CLI::App& command, LinkOptions& options, bool runs);

// Writes the refusal and returns false when virtual time is asked of a backend that is not
// simulated.
bool virtualTimeAllowed(const LinkOptions& options, std::ostream& err);

} // namespace znmr::cli
