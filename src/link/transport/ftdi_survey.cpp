/*
 * Searches the USB bus for each known product id in turn and records every chip found, keeping
 * those whose strings cannot be read together with libftdi's error text.
 */
#include "link/transport/ftdi_survey.h"

#include <array>
#include <memory>

#include <ftdi.h>

#include "link/transport/ftdi_bus.h"

namespace znmr::link {

FtdiSurvey surveyFtdiChips() {
    FtdiSurvey survey;
    std::unique_ptr<ftdi_context, void (*)(ftdi_context*)> ctx(ftdi_new(), ftdi_free);
    if (!ctx)
        return survey;
    survey.usbAvailable = true;
    for (const int product : kFtdiProducts) {
        ftdi_device_list* raw = nullptr;
        // Zero (none attached) and a negative result (failed search) are treated alike, so the
        // remaining product ids are still searched.
        if (ftdi_usb_find_all(ctx.get(), &raw, kFtdiVendor, product) <= 0) {
            ftdi_list_free2(raw);
            continue;
        }
        for (ftdi_device_list* node = raw; node != nullptr; node = node->next) {
            FtdiChipFound chip;
            chip.product = static_cast<std::uint16_t>(product);
            // One entry per chip: a 0x6010 gives a single entry with channels 2, where the device
            // bus lists two devices.
            chip.channels = product == 0x6010 ? 2 : 1;
            std::array<char, 128> name{};
            chip.readable = ftdi_usb_get_strings(ctx.get(), node->dev, nullptr, 0, name.data(),
                                                 static_cast<int>(name.size()), nullptr, 0) >= 0;
            // The error text is copied at once, because the context's next failing call replaces
            // it.
            if (chip.readable)
                chip.productString = name.data();
            else
                chip.error = ftdi_get_error_string(ctx.get());
            survey.chips.push_back(std::move(chip));
        }
        ftdi_list_free2(raw);
    }
    return survey;
}

} // namespace znmr::link
