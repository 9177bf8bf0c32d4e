#pragma once

// The USB link without its window: the two devices of the interface chip, opened as a pair
// (index 0 the pulse programmer, index 1 the digital receiver), the pulser's baud rate, and the
// operator's texts for the D2XX status codes. Message boxes become calls of LinkMessages, the
// "Open"/"Close" caption becomes buttonCaption, and whoever runs over the pulser device (the
// pulser terminal thread) hears of the opening and the closing through LinkListener.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "link/transport/device_bus.h"

namespace znmr::link {

// What the window shows the operator. Both run on the main thread.
class LinkMessages {
public:
    virtual ~LinkMessages() = default;
    // A message box with one OK button.
    virtual void showError(const std::string& text) = 0;
    // A line for the status log; nothing the operator must answer.
    virtual void log(const std::string& text) = 0;
};

// Told on the main thread when the pair of devices has opened and before they close, so that
// the pulser terminal thread (and the receiver link's sender) starts with the link and is gone
// before its device is.
class LinkListener {
public:
    virtual ~LinkListener() = default;
    // The device of the listener's side: the pulser's, or the receiver's for the receiver side.
    virtual void linkOpened(Device& device) = 0;
    virtual void linkClosing() = 0;
};

namespace usb_text {
inline constexpr std::string_view connectionFailed = "USB connection failed.";
inline constexpr std::string_view openAFailed = "Failed to Open USB A";
inline constexpr std::string_view baudRateFailed = "Failed to set baud rate";
inline constexpr std::string_view openBFailed = "Failed to Open USB B";
inline constexpr std::string_view closeAFailed = "Failed to close USB A";
inline constexpr std::string_view closeBFailed = "Failed to close USB B";
inline constexpr std::string_view countContext = "GetFTDeviceCount";
inline constexpr std::string_view descriptionContext = "GetFTDeviceDescription";
inline constexpr std::string_view openCaption = "Open";
inline constexpr std::string_view closeCaption = "Close";
} // namespace usb_text

inline constexpr std::uint32_t kPulserBaudRate = 38400;
// The description buffer of D2XX's by-index listing.
inline constexpr std::size_t kDescriptionBufferSize = 64;
// The open-name buffer: at most 49 characters and the terminating zero.
inline constexpr std::size_t kOpenNameBufferSize = 50;

// The text appended to the context for a D2XX status; empty for 0 and for codes past 17. The
// texts are the ones operators of the instrument know, odd spacing included.
std::string_view ftStatusText(FTStatus status);

class UsbLink {
public:
    UsbLink(DeviceBus& bus, LinkMessages& messages);
    // Closes the link if it is open.
    ~UsbLink();
    UsbLink(const UsbLink&) = delete;
    UsbLink& operator=(const UsbLink&) = delete;

    // One listener at most (the pulser link); nullptr removes it. It must not be replaced
    // while the link is open.
    void setListener(LinkListener* listener) { listener_ = listener; }
    // The receiver link's side, told after the pulser's on opening and before it on closing.
    void setReceiverListener(LinkListener* listener) { receiverListener_ = listener; }

    // GetFTDeviceCount and GetFTDeviceDescription: a failure is reported with its context;
    // the count and the description keep what they held before.
    FTStatus getDeviceCount();
    FTStatus getDeviceDescription(std::uint32_t index);
    std::uint32_t deviceCount() const { return deviceCount_; }
    const std::string& descriptionText() const { return description_; }

    // Clears the open-name buffer and copies the low byte of each of the first 49 characters.
    void setOpenName(std::u16string_view text);
    void setOpenName(std::string_view text);
    // The buffer up to its first zero byte.
    std::string openName() const;

    // Shows context and the status text as one error; nothing for status 0.
    void reportFTStatus(std::string_view context, FTStatus status);

    // The "Open" action: true when both devices opened and the baud rate was set.
    bool openUSB();
    // The "Close" action; nothing unless the link is open.
    void closeUSB();
    // ppgOpenCloseButtonClick.
    void toggle();

    bool usbOpened() const { return usbOpened_.load(); }
    std::string_view buttonCaption() const {
        return usbOpened() ? usb_text::closeCaption : usb_text::openCaption;
    }
    std::string backendName() const { return bus_.backendName(); }

private:
    // The bytes on each device are the business of its link alone: the pulser link (whose
    // thread is the pulser device's only reader) and the receiver link.
    friend class PulserLink;
    friend class ReceiverLink;
    friend class UsbLinkTestAccess; // the tests, which check which device is which

    // The opened devices; nullptr while closed.
    Device* pulser() { return usbOpened() ? pulser_.get() : nullptr; }
    Device* receiver() { return usbOpened() ? receiver_.get() : nullptr; }

    FTStatus openDevice(std::unique_ptr<Device>& device);

    DeviceBus& bus_;
    LinkMessages& messages_;
    LinkListener* listener_ = nullptr;
    LinkListener* receiverListener_ = nullptr;
    std::uint32_t deviceCount_ = 0;
    std::string description_;
    std::array<char, kOpenNameBufferSize> openName_{};
    std::unique_ptr<Device> pulser_;
    std::unique_ptr<Device> receiver_;
    // Read by the senders of every thread before they write.
    std::atomic<bool> usbOpened_{false};
};

} // namespace znmr::link
