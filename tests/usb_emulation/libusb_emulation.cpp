// The libusb-1.0 functions libftdi1 imports, defined by the test executable so that the
// program's libftdi1 resolves them here instead of in the system's libusb: the executable's
// own symbols come first in the dynamic linker's search. The set is what
// `nm -D --undefined-only` lists for libftdi1.so.2; the asynchronous transfer calls are only
// used by libftdi1's *_submit functions, which the program does not call, so they refuse.
//
// Devices, handles and contexts are this file's own; a device keeps its chip alive while any
// list or handle still refers to it, as libusb's reference counts do.

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/time.h>
#include <thread>

#include <libusb.h>

#include "emulated_ft2232h.h"

// Answers libusb calls out of the emulated chips. Listing takes a snapshot of the plugged chips
// and wraps each one in a device. Opening a device gives a handle with its own reference, and
// control and bulk transfers go through that handle to the chip, which does the locking. A bulk
// transfer needs its interface claimed through the same handle first, while a control transfer
// does not. A pulled cable shows as LIBUSB_ERROR_NO_DEVICE from the chip, and the context counter
// is the one piece of state kept outside these objects.
struct libusb_context {
    int unused = 0;
};

// Made anew by every listing, so two lists hold different devices for the same chip. The count
// starts at 1 for the list that made it, and each open handle adds one.
struct libusb_device {
    std::shared_ptr<znmr::usbemu::EmulatedChip> chip;
    std::uint8_t address = 0;
    std::atomic<int> references{1};
};

struct libusb_device_handle {
    libusb_device* device = nullptr;
    // What this handle has claimed: bulk transfers check it, and closing gives back just these
    // interfaces.
    bool claimed[znmr::usbemu::kChannels] = {false, false};
};

namespace {

using znmr::usbemu::EmulatedChip;

std::atomic<int> contexts{0};

// The chip's single configuration: interfaces A and B, each with its bulk IN and OUT
// endpoint (A: 0x81, 0x02; B: 0x83, 0x04) of 512 bytes.
struct Configuration {
    // Must stay the first member, because freeing casts a pointer to it back to the whole
    // Configuration. Its pointers lead into the arrays below, so one delete frees the whole tree,
    // and a copy would still point into the original.
    libusb_config_descriptor config{};
    libusb_interface interfaces[znmr::usbemu::kChannels]{};
    libusb_interface_descriptor settings[znmr::usbemu::kChannels]{};
    libusb_endpoint_descriptor endpoints[znmr::usbemu::kChannels][2]{};
};

// The channel an endpoint belongs to, and whether it points to the host.
int channelOfEndpoint(unsigned char endpoint) {
    switch (endpoint) {
    case 0x81:
    case 0x02:
        return 0;
    case 0x83:
    case 0x04:
        return 1;
    default:
        // Not an endpoint of this chip; libusb_bulk_transfer turns it into LIBUSB_ERROR_NOT_FOUND.
        return -1;
    }
}

// The indices are those the device descriptor hands out in iManufacturer, iProduct and
// iSerialNumber, so the two must change together. The pointer leads into the chip's options and
// lives as long as the chip.
const std::string* stringOf(const EmulatedChip& chip, std::uint8_t index) {
    switch (index) {
    case 1:
        return &chip.options().manufacturer;
    case 2:
        return &chip.options().product;
    case 3:
        return &chip.options().serial;
    default:
        return nullptr;
    }
}

} // namespace

namespace znmr::usbemu {
int openContexts() {
    return contexts.load();
}
} // namespace znmr::usbemu

extern "C" {

int libusb_init(libusb_context** ctx) {
    if (ctx != nullptr)
        *ctx = new libusb_context;
    // Counts a null ctx too, for which nothing is allocated; libusb_exit(nullptr) then deletes
    // nothing and still takes the count back down.
    ++contexts;
    return 0;
}

void libusb_exit(libusb_context* ctx) {
    delete ctx;
    --contexts;
}

ssize_t libusb_get_device_list(libusb_context*, libusb_device*** list) {
    std::vector<libusb_device*> devices;
    std::uint8_t address = 1;
    for (const auto& chip : znmr::usbemu::pluggedChips()) {
        // Counted before the unplugged check, so a pulled chip leaves a gap and the others keep
        // their addresses: of three chips with the second pulled, the list shows 2 and 4.
        ++address;
        if (chip->unplugged())
            continue;
        auto* d = new libusb_device;
        d->chip = chip;
        d->address = address;
        devices.push_back(d);
    }
    // The extra zeroed entry ends the list for libusb_free_device_list, which gets no length. It
    // comes from calloc because that function releases it with free.
    auto** out = static_cast<libusb_device**>(std::calloc(devices.size() + 1, sizeof(void*)));
    if (out == nullptr)
        return LIBUSB_ERROR_NO_MEM;
    std::copy(devices.begin(), devices.end(), out);
    *list = out;
    return static_cast<ssize_t>(devices.size());
}

libusb_device* libusb_ref_device(libusb_device* dev) {
    ++dev->references;
    return dev;
}

void libusb_unref_device(libusb_device* dev) {
    // The decrement and the test are one atomic step, so just one caller sees zero and deletes.
    // The device's hold on its chip goes with it.
    if (dev != nullptr && --dev->references == 0)
        delete dev;
}

void libusb_free_device_list(libusb_device** list, int unref_devices) {
    if (list == nullptr)
        return;
    // Without unref_devices only the array goes, and the caller still owes one unref per device.
    // An opened device outlives the list either way through its handle's reference.
    if (unref_devices != 0)
        for (libusb_device** d = list; *d != nullptr; ++d)
            libusb_unref_device(*d);
    std::free(list);
}

// Reads the options alone, so it still succeeds for a chip pulled after the listing; libusb_open
// is where that shows.
int libusb_get_device_descriptor(libusb_device* dev, libusb_device_descriptor* desc) {
    *desc = libusb_device_descriptor{};
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = 0x0200;
    desc->bMaxPacketSize0 = 64;
    desc->idVendor = znmr::usbemu::kVendor;
    desc->idProduct = dev->chip->options().productId;
    desc->bcdDevice = 0x0700; // the FT2232H's release number, by which libftdi1 knows it
    desc->iManufacturer = 1;
    desc->iProduct = 2;
    desc->iSerialNumber = 3;
    desc->bNumConfigurations = 1;
    return 0;
}

// The same two interfaces for every device, whatever product ID its options give. The caller owns
// the result and returns it through libusb_free_config_descriptor.
int libusb_get_config_descriptor(libusb_device*, uint8_t config_index,
                                 libusb_config_descriptor** config) {
    if (config_index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    auto* c = new Configuration;
    c->config.bLength = LIBUSB_DT_CONFIG_SIZE;
    c->config.bDescriptorType = LIBUSB_DT_CONFIG;
    c->config.bNumInterfaces = znmr::usbemu::kChannels;
    c->config.bConfigurationValue = 1;
    c->config.bmAttributes = 0x80;
    // In units of 2 mA, so 500 mA.
    c->config.MaxPower = 250;
    c->config.interface = c->interfaces;
    for (int k = 0; k < znmr::usbemu::kChannels; ++k) {
        auto& s = c->settings[k];
        s.bLength = LIBUSB_DT_INTERFACE_SIZE;
        s.bDescriptorType = LIBUSB_DT_INTERFACE;
        s.bInterfaceNumber = static_cast<uint8_t>(k);
        s.bNumEndpoints = 2;
        s.bInterfaceClass = 0xFF;
        s.bInterfaceSubClass = 0xFF;
        s.bInterfaceProtocol = 0xFF;
        s.iInterface = 2;
        s.endpoint = c->endpoints[k];
        // IN first, then OUT: k = 0 gives 0x81 and 0x02, k = 1 gives 0x83 and 0x04.
        // channelOfEndpoint must know the same four addresses.
        const uint8_t addresses[2] = {static_cast<uint8_t>(0x81 + 2 * k),
                                      static_cast<uint8_t>(0x02 + 2 * k)};
        for (int e = 0; e < 2; ++e) {
            auto& ep = c->endpoints[k][e];
            ep.bLength = LIBUSB_DT_ENDPOINT_SIZE;
            ep.bDescriptorType = LIBUSB_DT_ENDPOINT;
            ep.bEndpointAddress = addresses[e];
            ep.bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
            // The size bulkIn cuts its packets to, so a host that strips the status bytes packet
            // by packet finds them where it looks.
            ep.wMaxPacketSize = znmr::usbemu::kPacketSize;
        }
        c->interfaces[k].altsetting = &c->settings[k];
        c->interfaces[k].num_altsetting = 1;
    }
    *config = &c->config;
    return 0;
}

void libusb_free_config_descriptor(libusb_config_descriptor* config) {
    // config is the first member of its Configuration.
    delete reinterpret_cast<Configuration*>(config);
}

uint8_t libusb_get_bus_number(libusb_device*) {
    return 1;
}

uint8_t libusb_get_device_address(libusb_device* dev) {
    return dev->address;
}

int libusb_open(libusb_device* dev, libusb_device_handle** handle) {
    if (dev->chip->unplugged())
        return LIBUSB_ERROR_NO_DEVICE;
    if (dev->chip->options().noPermission) {
        errno = EACCES;
        return LIBUSB_ERROR_ACCESS;
    }
    auto* h = new libusb_device_handle;
    // The handle's own reference lets the caller free the device list right after opening.
    h->device = libusb_ref_device(dev);
    *handle = h;
    return 0;
}

void libusb_close(libusb_device_handle* handle) {
    if (handle == nullptr)
        return;
    // Closing the device node gives its interfaces back, as the kernel does.
    for (int k = 0; k < znmr::usbemu::kChannels; ++k)
        if (handle->claimed[k])
            handle->device->chip->release(k);
    // Comes after the releases, since this may drop the last reference and with it the device they
    // go through.
    libusb_unref_device(handle->device);
    delete handle;
}

int libusb_get_configuration(libusb_device_handle* handle, int* config) {
    if (handle->device->chip->unplugged())
        return LIBUSB_ERROR_NO_DEVICE;
    *config = 1;
    return 0;
}

int libusb_set_configuration(libusb_device_handle* handle, int configuration) {
    if (handle->device->chip->unplugged())
        return LIBUSB_ERROR_NO_DEVICE;
    // The descriptor offers configuration 1 alone and it is already active, so choosing it changes
    // nothing.
    return configuration == 1 ? 0 : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_claim_interface(libusb_device_handle* handle, int interface_number) {
    if (interface_number < 0 || interface_number >= znmr::usbemu::kChannels)
        return LIBUSB_ERROR_NOT_FOUND;
    const int status = handle->device->chip->claim(interface_number);
    // A refusal, busy or gone, passes through unchanged and leaves the handle without the claim.
    if (status == 0)
        handle->claimed[interface_number] = true;
    return status;
}

int libusb_release_interface(libusb_device_handle* handle, int interface_number) {
    if (interface_number < 0 || interface_number >= znmr::usbemu::kChannels ||
        !handle->claimed[interface_number])
        return LIBUSB_ERROR_NOT_FOUND;
    // Cleared first so that libusb_close does not release the interface again. A pulled chip still
    // gives up the claim before the error is returned.
    handle->claimed[interface_number] = false;
    handle->device->chip->release(interface_number);
    return handle->device->chip->unplugged() ? LIBUSB_ERROR_NO_DEVICE : 0;
}

// No kernel driver is bound to the emulated chip.
int libusb_detach_kernel_driver(libusb_device_handle* handle, int) {
    return handle->device->chip->unplugged() ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int) {
    return 0;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t desc_index,
                                       unsigned char* data, int length) {
    EmulatedChip& chip = *handle->device->chip;
    if (chip.unplugged())
        return LIBUSB_ERROR_NO_DEVICE;
    const std::string* text = stringOf(chip, desc_index);
    if (text == nullptr)
        return LIBUSB_ERROR_PIPE;
    if (length <= 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    // Leaves one byte for the closing zero, which the returned count excludes: "ZN2013A1" into 5
    // bytes gives "ZN20" and 4.
    const int n = std::min(static_cast<int>(text->size()), length - 1);
    std::memcpy(data, text->data(), static_cast<std::size_t>(n));
    data[n] = 0;
    return n;
}

int libusb_control_transfer(libusb_device_handle* handle, uint8_t request_type, uint8_t bRequest,
                            uint16_t wValue, uint16_t wIndex, unsigned char* data, uint16_t wLength,
                            unsigned int) {
    // The chip answers at once, so the timeout has no use here. The result is the number of bytes
    // put in data, or a negative libusb error.
    return handle->device->chip->control(request_type, bRequest, wValue, wIndex, data, wLength);
}

int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                         int length, int* actual_length, unsigned int timeout) {
    int ignored = 0;
    int* transferred = actual_length != nullptr ? actual_length : &ignored;
    *transferred = 0;
    const int channel = channelOfEndpoint(endpoint);
    if (channel < 0 || !handle->claimed[channel])
        return LIBUSB_ERROR_NOT_FOUND;
    EmulatedChip& chip = *handle->device->chip;
    // The top bit of the address gives the direction: 0x81 has it, 0x02 does not. bulkIn blocks
    // the calling thread, without limit if timeout is 0; bulkOut never waits for a timeout, so it
    // gets none.
    if ((endpoint & LIBUSB_ENDPOINT_IN) != 0)
        return chip.bulkIn(channel, data, length, transferred, timeout);
    return chip.bulkOut(channel, data, length, transferred);
}

libusb_transfer* libusb_alloc_transfer(int iso_packets) {
    // The isochronous packet descriptors follow the struct in the same block; a negative count is
    // taken as none.
    const std::size_t size =
        sizeof(libusb_transfer) +
        sizeof(libusb_iso_packet_descriptor) * static_cast<std::size_t>(std::max(iso_packets, 0));
    return static_cast<libusb_transfer*>(std::calloc(1, size));
}

void libusb_free_transfer(libusb_transfer* transfer) {
    std::free(transfer);
}

int libusb_submit_transfer(libusb_transfer*) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int libusb_cancel_transfer(libusb_transfer*) {
    // Submitting always refuses, so there is never a transfer in flight to cancel.
    return LIBUSB_ERROR_NOT_FOUND;
}

int libusb_handle_events_timeout_completed(libusb_context*, timeval* tv, int*) {
    // No event can arrive, so the whole timeout is slept through, which keeps a caller's polling
    // loop from spinning. A null tv returns at once.
    if (tv != nullptr)
        std::this_thread::sleep_for(std::chrono::seconds(tv->tv_sec) +
                                    std::chrono::microseconds(tv->tv_usec));
    return 0;
}

int libusb_handle_events_timeout(libusb_context* ctx, timeval* tv) {
    return libusb_handle_events_timeout_completed(ctx, tv, nullptr);
}

} // extern "C"
