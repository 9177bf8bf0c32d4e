#pragma once

// Writing to and reading from a device the way the link does, for tests of the transport.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/transport/device_bus.h"

namespace znmr::test {

inline void write(link::Device& d, const std::string& bytes) {
    std::size_t written = 0;
    ASSERT_EQ(d.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), written),
              link::ft::OK);
    ASSERT_EQ(written, bytes.size());
}

// Each line and its CR.
inline void sendLines(link::Device& d, const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        write(d, l + "\r");
}

// Everything waiting, read as the link reads: ask the queue, then take that many.
inline std::string readWaiting(link::Device& d) {
    std::uint32_t count = 0;
    EXPECT_EQ(d.queueStatus(count), link::ft::OK);
    std::string bytes(count, '\0');
    std::size_t got = 0;
    EXPECT_EQ(d.read(reinterpret_cast<std::uint8_t*>(bytes.data()), count, got), link::ft::OK);
    EXPECT_EQ(got, count);
    return bytes;
}

} // namespace znmr::test
