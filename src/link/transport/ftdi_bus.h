#pragma once

// The device bus over real FTDI chips through libftdi1 (libusb underneath), standing in for the
// D2XX driver: each channel of a multi-channel chip is one device, described as D2XX describes
// it, and opened by that description.

#include <cstddef>
#include <memory>

#include "link/transport/device_bus.h"

namespace znmr::link {

// Received bytes a device keeps for the host before it stops taking more from the chip (the
// chip then holds the rest back, so nothing is lost). Eight times the largest FID block.
inline constexpr std::size_t kFtdiReceiveQueueCapacity = 1024 * 1024;

// FTDI's vendor id and the product ids searched: FT2232 (two channels), FT232R and FT232H.
inline constexpr int kFtdiVendor = 0x0403;
inline constexpr int kFtdiProducts[] = {0x6010, 0x6001, 0x6014};

std::unique_ptr<DeviceBus> makeFtdiBus();

} // namespace znmr::link
