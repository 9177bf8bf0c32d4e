/*
 * Adapts a LocalDevices pair to the bus and device interfaces the link uses. LocalBus finds a port
 * by its description and claims it with tryOpen; the LocalDevice it then returns forwards reads,
 * writes and queue queries to that port, asking hostStatus first. Destroying the device releases
 * the port. Bus and devices share ownership of the pair, so an open device stays usable after its
 * bus is gone.
 */
#include "link/transport/local_bus.h"

#include <utility>

namespace znmr::link {
namespace {

class LocalDevice final : public Device {
public:
    LocalDevice(std::shared_ptr<LocalDevices> devices, int port)
        : devices_(std::move(devices)), port_(port) {}
    ~LocalDevice() override { devices_->release(port_); }
    // A copy would release the same port a second time when destroyed.
    LocalDevice(const LocalDevice&) = delete;
    LocalDevice& operator=(const LocalDevice&) = delete;

    FTStatus write(const std::uint8_t* data, std::size_t n, std::size_t& written) override {
        // Cleared before the status check, so a failed call reports zero bytes.
        written = 0;
        if (const FTStatus status = devices_->hostStatus(port_); status != ft::OK)
            return status;
        devices_->hostWrite(port_, data, n);
        // hostWrite returns no count, so the whole request is reported as taken.
        written = n;
        return ft::OK;
    }
    FTStatus read(std::uint8_t* data, std::size_t n, std::size_t& got) override {
        got = 0;
        if (const FTStatus status = devices_->hostStatus(port_); status != ft::OK)
            return status;
        got = devices_->hostRead(port_, data, n);
        return ft::OK;
    }
    FTStatus queueStatus(std::uint32_t& count) override {
        count = 0;
        if (const FTStatus status = devices_->hostStatus(port_); status != ft::OK)
            return status;
        count = devices_->hostQueueStatus(port_);
        return ft::OK;
    }
    FTStatus setBaudRate(std::uint32_t baud) override {
        if (baud == 0) {
            return ft::INVALID_BAUD_RATE;
        }
        devices_->hostSetBaudRate(port_, baud);
        return ft::OK;
    }

private:
    std::shared_ptr<LocalDevices> devices_;
    int port_;
};

class LocalBus final : public DeviceBus {
public:
    LocalBus(std::shared_ptr<LocalDevices> devices, std::string name)
        : devices_(std::move(devices)), name_(std::move(name)) {}

    FTStatus deviceCount(std::uint32_t& count) override {
        count = 2;
        return ft::OK;
    }
    FTStatus description(std::uint32_t index, std::string& text) override {
        // The index is unsigned, so this one check leaves just 0 and 1 for the cast.
        if (index > 1) {
            return ft::DEVICE_NOT_FOUND;
        }
        text = devices_->description(static_cast<int>(index));
        return ft::OK;
    }
    FTStatus openByDescription(const std::string& text, std::unique_ptr<Device>& device) override {
        for (int port = 0; port < 2; ++port) {
            if (text == devices_->description(port)) {
                // The port is claimed before the device object exists, because that object's
                // destructor gives it back. A refused claim ends the search: the device is there
                // but busy, which differs from not found.
                if (!devices_->tryOpen(port)) {
                    return ft::DEVICE_NOT_OPENED;
                }
                device = std::make_unique<LocalDevice>(devices_, port);
                return ft::OK;
            }
        }
        return ft::DEVICE_NOT_FOUND;
    }
    std::string backendName() const override { return name_; }

private:
    std::shared_ptr<LocalDevices> devices_;
    std::string name_;
};

} // namespace

std::unique_ptr<DeviceBus> makeLocalBus(std::shared_ptr<LocalDevices> devices,
                                        std::string backendName) {
    return std::make_unique<LocalBus>(std::move(devices), std::move(backendName));
}

} // namespace znmr::link
