#pragma once

// What the link commands share: the choice of backend and the messages of the link as lines on
// the error stream.

#include <memory>
#include <ostream>
#include <string>

#include "link/transport/device_bus.h"
#include "link/usb_link.h"
#include "simulator/spectrometer.h"

namespace znmr::cli {

enum class LinkBackend { automatic, simulator, usb };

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

struct ChosenBus {
    std::unique_ptr<link::DeviceBus> bus;
    // The simulated spectrometer behind the bus; nullptr for the FTDI devices.
    std::shared_ptr<sim::SimulatedSpectrometer> simulated;
};

// The simulator serves when asked for, or when asked for nothing and no pair of FTDI devices
// is attached; usb insists on the devices.
ChosenBus chooseLinkBus(LinkBackend backend, std::shared_ptr<link::Clock> clock,
                        const sim::SimulatedSpectrometerOptions& simulation = {});

} // namespace znmr::cli
