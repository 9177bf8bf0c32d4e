#include "link/usb_link.h"

#include <algorithm>
#include <array>

namespace znmr::link {

std::string_view ftStatusText(FTStatus status) {
    static constexpr std::array<std::string_view, 18> texts = {
        "",
        " - Invalid handle...",
        " - Device not found...",
        " - Device not opened...",
        " - General IO error...",
        " - Insufficient resources...",
        " - Invalid parameter...",
        " - Invalid baud rate...",
        " Device not opened for erase...",
        " Device not opened for write...",
        " - Failed to write...",
        " - EEPROM read failed...",
        " - EEPROM write failed...",
        " - EEPROM erase failed...",
        " - EEPROM not present...",
        " - EEPROM not programmed...",
        " - Invalid arguments...",
        " - Other error ...",
    };
    return status < texts.size() ? texts[status] : std::string_view{};
}

UsbLink::UsbLink(DeviceBus& bus, LinkMessages& messages) : bus_(bus), messages_(messages) {}

UsbLink::~UsbLink() {
    closeUSB();
}

void UsbLink::reportFTStatus(std::string_view context, FTStatus status) {
    if (status == ft::OK)
        return;
    // Past the table the dialog still comes up, with an empty text: the context is part of the
    // table's strings in the operators' program, so it goes too.
    if (ftStatusText(status).empty()) {
        messages_.showError(std::string{});
        return;
    }
    messages_.showError(std::string(context) + std::string(ftStatusText(status)));
}

FTStatus UsbLink::getDeviceCount() {
    std::uint32_t count = 0;
    const FTStatus status = bus_.deviceCount(count);
    if (status == ft::OK)
        deviceCount_ = count;
    else
        reportFTStatus(usb_text::countContext, status);
    return status;
}

FTStatus UsbLink::getDeviceDescription(std::uint32_t index) {
    std::string text;
    const FTStatus status = bus_.description(index, text);
    if (status == ft::OK) {
        // As out of the 64-byte buffer: up to the first zero byte, at most 64 bytes.
        const std::size_t end = std::min({text.find('\0'), text.size(), kDescriptionBufferSize});
        description_ = text.substr(0, end);
    } else {
        reportFTStatus(usb_text::descriptionContext, status);
    }
    return status;
}

void UsbLink::setOpenName(std::u16string_view text) {
    openName_.fill('\0');
    const std::size_t n = std::min(text.size(), kOpenNameBufferSize - 1);
    for (std::size_t i = 0; i < n; ++i)
        openName_[i] = static_cast<char>(text[i] & 0xFF);
}

void UsbLink::setOpenName(std::string_view text) {
    openName_.fill('\0');
    std::copy_n(text.begin(), std::min(text.size(), kOpenNameBufferSize - 1), openName_.begin());
}

std::string UsbLink::openName() const {
    const auto end = std::find(openName_.begin(), openName_.end(), '\0');
    return std::string(openName_.begin(), end);
}

FTStatus UsbLink::openDevice(std::unique_ptr<Device>& device) {
    device.reset();
    return bus_.openByDescription(openName(), device);
}

bool UsbLink::openUSB() {
    if (usbOpened())
        return true;
    bool success = true;
    getDeviceCount();
    if (deviceCount_ < 2) {
        messages_.showError(std::string(usb_text::connectionFailed));
        return false;
    }
    // A failing listing is reported and the opening goes on with whatever the text holds.
    getDeviceDescription(0);
    const std::string descriptionA = description_;
    getDeviceDescription(1);
    const std::string descriptionB = description_;

    // Every step runs even after an earlier one failed, so the operator sees all that is wrong.
    setOpenName(descriptionA);
    if (openDevice(pulser_) != ft::OK || !pulser_) {
        pulser_.reset();
        messages_.showError(std::string(usb_text::openAFailed));
        success = false;
    }
    // Only the pulser's UART runs at a set rate; the receiver's channel is a FIFO.
    const FTStatus baud = pulser_ ? pulser_->setBaudRate(kPulserBaudRate) : ft::INVALID_HANDLE;
    if (baud != ft::OK) {
        messages_.showError(std::string(usb_text::baudRateFailed));
        success = false;
    }
    setOpenName(descriptionB);
    if (openDevice(receiver_) != ft::OK || !receiver_) {
        receiver_.reset();
        messages_.showError(std::string(usb_text::openBFailed));
        success = false;
    }

    if (!success) {
        // A half-open pair is of no use and would keep the device busy for the next attempt.
        pulser_.reset();
        receiver_.reset();
        return false;
    }
    usbOpened_ = true;
    messages_.log("USB link opened (" + backendName() + ")");
    if (listener_)
        listener_->linkOpened(*pulser_);
    if (receiverListener_)
        receiverListener_->linkOpened(*receiver_);
    return true;
}

void UsbLink::closeUSB() {
    if (!usbOpened())
        return;
    // The terminal thread reads the pulser device and the receiver's sender writes the receiver:
    // both have to be gone before their devices are.
    if (receiverListener_)
        receiverListener_->linkClosing();
    if (listener_)
        listener_->linkClosing();
    // Closing is the device's destruction, which cannot fail on this bus; the texts for a
    // failing close (closeAFailed, closeBFailed) stay for a bus that reports one.
    pulser_.reset();
    receiver_.reset();
    usbOpened_ = false;
    messages_.log("USB link closed");
}

void UsbLink::toggle() {
    if (usbOpened())
        closeUSB();
    else
        openUSB();
}

} // namespace znmr::link
