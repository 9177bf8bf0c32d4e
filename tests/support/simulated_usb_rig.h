#pragma once

// A USB link to the simulated spectrometer in virtual time, with the main thread's queue that a
// link sending from its own thread posts to. A test adds the link it drives and opens the USB
// once that link is there, as the window does.

#include <chrono>
#include <functional>
#include <memory>

#include "common/dispatcher.h"
#include "link/usb_link.h"
#include "recorded_messages.h"
#include "simulator/spectrometer.h"

namespace znmr::test {

struct SimulatedUsbRig {
    SimulatedUsbRig()
        : clock(std::make_shared<link::VirtualClock>()),
          sim(std::make_shared<sim::SimulatedSpectrometer>(clock)), bus(sim::makeSimulatedBus(sim)),
          usb(*bus, messages) {}

    // Runs the main thread's queue until pred holds, for five seconds at most. The short rounds
    // catch the changes a link's thread makes without posting.
    bool pump(const std::function<bool()>& pred) {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline)
            if (dispatcher.runUntil(pred, 1ms))
                return true;
        return false;
    }

    std::shared_ptr<link::VirtualClock> clock;
    std::shared_ptr<sim::SimulatedSpectrometer> sim;
    std::unique_ptr<link::DeviceBus> bus;
    RecordedLinkMessages messages;
    QueueDispatcher dispatcher;
    link::UsbLink usb;
};

} // namespace znmr::test
