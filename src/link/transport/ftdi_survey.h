#pragma once

// The FTDI chips on the USB bus as the bring-up sees them, before any channel is opened: which
// chips are there, and whether their strings can be read. A chip the user may not open is
// still listed here (the device bus leaves it out), so the bring-up can say that the
// permission, not the cable, is missing.

#include <cstdint>
#include <string>
#include <vector>

namespace znmr::link {

struct FtdiChipFound {
    std::uint16_t product = 0;
    int channels = 1;
    bool readable = false;
    std::string productString; // empty when not readable
    std::string error;         // libftdi1's words when not readable
};

// usbAvailable is false when libusb cannot start at all (no USB in this machine).
struct FtdiSurvey {
    bool usbAvailable = false;
    std::vector<FtdiChipFound> chips;
};

FtdiSurvey surveyFtdiChips();

} // namespace znmr::link
