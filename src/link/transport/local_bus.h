#pragma once

// A device pair served inside this process: the bus and device objects the link opens, over
// anything that answers the host's side of the two devices. The link sees a DeviceBus like any
// other; what stands behind it is the business of whoever made the pair.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link/transport/device_bus.h"

namespace znmr::link {

// The host's side of two devices: index 0 is USB A (the pulser), 1 USB B (the receiver).
class LocalDevices {
public:
    virtual ~LocalDevices() = default;
    virtual std::string description(int port) const = 0;
    // Opening an open port fails, as a busy D2XX device does.
    virtual bool tryOpen(int port) = 0;
    virtual void release(int port) = 0;
    virtual void hostWrite(int port, const std::uint8_t* data, std::size_t n) = 0;
    virtual std::size_t hostRead(int port, std::uint8_t* data, std::size_t n) = 0;
    virtual std::uint32_t hostQueueStatus(int port) = 0;
    virtual void hostSetBaudRate(int port, std::uint32_t baud) = 0;
    // What every call of the opened device answers before it reaches the device: a device
    // that is gone (unplugged mid-run) fails each call with its D2XX status from then on.
    virtual FTStatus hostStatus(int /*port*/) { return ft::OK; }
};

// The bus over the pair; backendName is what the window's status line shows.
std::unique_ptr<DeviceBus> makeLocalBus(std::shared_ptr<LocalDevices> devices,
                                        std::string backendName);

} // namespace znmr::link
