#include "link/transport/ftdi_bus.h"

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <ftdi.h>

namespace znmr::link {
namespace {

struct ContextDeleter {
    void operator()(ftdi_context* c) const { ftdi_free(c); }
};
using Context = std::unique_ptr<ftdi_context, ContextDeleter>;

struct ListDeleter {
    void operator()(ftdi_device_list* l) const { ftdi_list_free2(l); }
};
using DeviceList = std::unique_ptr<ftdi_device_list, ListDeleter>;

// One channel as D2XX lists it.
struct Channel {
    libusb_device* device; // owned by the enumeration's lists
    ftdi_interface interface;
    std::string description;
};

struct Enumeration {
    std::vector<DeviceList> lists;
    std::vector<Channel> channels;
};

int channelsOf(int product) {
    return product == 0x6010 ? 2 : 1;
}

// The channels attached, in the order of the product ids searched and then of the bus. A chip
// whose strings cannot be read (no permission, or busy) cannot be opened either, so it is left
// out, as D2XX leaves out what its driver does not serve.
Enumeration enumerate(ftdi_context* ctx) {
    Enumeration e;
    for (const int product : kFtdiProducts) {
        ftdi_device_list* raw = nullptr;
        const int found = ftdi_usb_find_all(ctx, &raw, kFtdiVendor, product);
        DeviceList list(raw);
        if (found <= 0) {
            continue;
        }
        for (ftdi_device_list* node = raw; node != nullptr; node = node->next) {
            std::array<char, 128> name{};
            if (ftdi_usb_get_strings(ctx, node->dev, nullptr, 0, name.data(),
                                     static_cast<int>(name.size()), nullptr, 0) < 0) {
                continue;
            }
            const int n = channelsOf(product);
            for (int k = 0; k < n; ++k) {
                // D2XX names the channels of a multi-channel chip by the product string and
                // the channel letter.
                std::string text = name.data();
                if (n > 1) {
                    text += k == 0 ? " A" : " B";
                }
                e.channels.push_back(
                    {node->dev, k == 0 ? INTERFACE_A : INTERFACE_B, std::move(text)});
            }
        }
        e.lists.push_back(std::move(list));
    }
    return e;
}

// An open channel. A reader thread moves what the chip sends into a bounded queue, so
// queueStatus answers at once from memory, as D2XX's driver-side buffer does. Polling the chip
// on each queueStatus call instead would cost a USB round trip of up to one latency period for
// every 1 ms poll of the link's threads. When the queue is full the reader stops taking bytes
// and the chip holds the rest back, so nothing is lost.
//
// The reader calls only ftdi_read_data while other threads write; libftdi's read path keeps to
// the context's read buffer and libusb is thread-safe, so the two do not meet.
class FtdiDevice final : public Device {
public:
    explicit FtdiDevice(Context ctx)
        : ctx_(std::move(ctx)), reader_([this](std::stop_token stop) { readLoop(stop); }) {}

    ~FtdiDevice() override {
        reader_.request_stop();
        reader_.join();
        ftdi_usb_close(ctx_.get());
    }
    FtdiDevice(const FtdiDevice&) = delete;
    FtdiDevice& operator=(const FtdiDevice&) = delete;

    FTStatus write(const std::uint8_t* data, std::size_t n, std::size_t& written) override {
        written = 0;
        while (written < n) {
            const int part = static_cast<int>(std::min<std::size_t>(n - written, INT_MAX));
            const int ret = ftdi_write_data(ctx_.get(), data + written, part);
            if (ret < 0) {
                return ft::IO_ERROR;
            }
            written += static_cast<std::size_t>(ret);
            if (ret < part) {
                return ft::IO_ERROR;
            }
        }
        return ft::OK;
    }

    FTStatus read(std::uint8_t* data, std::size_t n, std::size_t& got) override {
        std::lock_guard lock(mutex_);
        got = std::min(n, queue_.size());
        std::copy_n(queue_.begin(), got, data);
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(got));
        roomFreed_.notify_all();
        return got == 0 && readFailed_ ? ft::IO_ERROR : ft::OK;
    }

    FTStatus queueStatus(std::uint32_t& count) override {
        std::lock_guard lock(mutex_);
        count = static_cast<std::uint32_t>(queue_.size());
        return count == 0 && readFailed_ ? ft::IO_ERROR : ft::OK;
    }

    FTStatus setBaudRate(std::uint32_t baud) override {
        if (baud == 0 || baud > INT_MAX) {
            return ft::INVALID_BAUD_RATE;
        }
        const int ret = ftdi_set_baudrate(ctx_.get(), static_cast<int>(baud));
        if (ret == -1) {
            return ft::INVALID_BAUD_RATE;
        }
        return ret < 0 ? ft::IO_ERROR : ft::OK;
    }

private:
    void readLoop(std::stop_token stop) {
        std::array<std::uint8_t, 4096> chunk{};
        while (!stop.stop_requested()) {
            std::size_t room = 0;
            {
                std::unique_lock lock(mutex_);
                if (!roomFreed_.wait(
                        lock, stop, [this] { return queue_.size() < kFtdiReceiveQueueCapacity; })) {
                    return;
                }
                room = kFtdiReceiveQueueCapacity - queue_.size();
            }
            // Returns after at most one latency period: the chip sends its status bytes then
            // even when it has no data.
            const int ret = ftdi_read_data(ctx_.get(), chunk.data(),
                                           static_cast<int>(std::min(room, chunk.size())));
            std::unique_lock lock(mutex_);
            readFailed_ = ret < 0;
            if (ret > 0) {
                queue_.insert(queue_.end(), chunk.begin(), chunk.begin() + ret);
            } else if (ret < 0) {
                // Unplugged or failing: try again later rather than spin.
                roomFreed_.wait_for(lock, stop, std::chrono::milliseconds(20),
                                    [] { return false; });
            }
        }
    }

    Context ctx_;
    std::mutex mutex_;
    std::condition_variable_any roomFreed_;
    std::deque<std::uint8_t> queue_; // at most kFtdiReceiveQueueCapacity bytes
    bool readFailed_ = false;
    std::jthread reader_; // last: starts when everything it uses exists, stops first
};

class FtdiBus final : public DeviceBus {
public:
    FTStatus deviceCount(std::uint32_t& count) override {
        refresh();
        count = static_cast<std::uint32_t>(descriptions_.size());
        return ft::OK;
    }

    FTStatus description(std::uint32_t index, std::string& text) override {
        if (!listed_) {
            refresh();
        }
        if (index >= descriptions_.size()) {
            return ft::DEVICE_NOT_FOUND;
        }
        text = descriptions_[index];
        return ft::OK;
    }

    FTStatus openByDescription(const std::string& text, std::unique_ptr<Device>& device) override {
        // The device is looked up and opened through its own context, which then stays with
        // it; libusb devices are not to be moved between contexts.
        Context ctx(ftdi_new());
        if (!ctx) {
            return ft::DEVICE_NOT_FOUND; // no USB here at all
        }
        const Enumeration e = enumerate(ctx.get());
        const auto it = std::find_if(e.channels.begin(), e.channels.end(),
                                     [&](const Channel& c) { return c.description == text; });
        if (it == e.channels.end()) {
            return ft::DEVICE_NOT_FOUND;
        }
        if (ftdi_set_interface(ctx.get(), it->interface) < 0 ||
            ftdi_usb_open_dev(ctx.get(), it->device) < 0) {
            return ft::DEVICE_NOT_OPENED;
        }
        // Small latency so that short replies arrive promptly; a short read timeout so that
        // the reader notices a close soon even if the chip stops answering.
        ftdi_set_latency_timer(ctx.get(), 2);
        ctx->usb_read_timeout = 100;
        device = std::make_unique<FtdiDevice>(std::move(ctx));
        return ft::OK;
    }

    std::string backendName() const override { return "FTDI (libftdi1)"; }

private:
    void refresh() {
        listed_ = true;
        descriptions_.clear();
        Context ctx(ftdi_new());
        if (!ctx) {
            return; // libusb cannot start (no USB in this machine): nothing is attached
        }
        for (const Channel& c : enumerate(ctx.get()).channels) {
            descriptions_.push_back(c.description);
        }
    }

    bool listed_ = false;
    std::vector<std::string> descriptions_;
};

} // namespace

std::unique_ptr<DeviceBus> makeFtdiBus() {
    return std::make_unique<FtdiBus>();
}

} // namespace znmr::link
