#pragma once

// Instruction lines as the pulser reads them: "aaa = oo nnnnnnnnnn uuuuuuuu llllllll".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace znmr::sim {

namespace op {
inline constexpr std::uint8_t endPpg = 0x00;
inline constexpr std::uint8_t loop0 = 0x10;
inline constexpr std::uint8_t loop1 = 0x11;
inline constexpr std::uint8_t loop2 = 0x12;
inline constexpr std::uint8_t endLoop0 = 0x18;
inline constexpr std::uint8_t endLoop1 = 0x19;
inline constexpr std::uint8_t endLoop2 = 0x1A;
inline constexpr std::uint8_t shapeSelect = 0x20;
inline constexpr std::uint8_t shapeTable = 0x21;
inline constexpr std::uint8_t shapeUpdate = 0x22;
inline constexpr std::uint8_t shapeData = 0x24;
inline constexpr std::uint8_t out = 0xA1;
inline constexpr std::uint8_t waitHigh = 0xA2;
inline constexpr std::uint8_t waitLow = 0xA3;
inline constexpr std::uint8_t async = 0xAA;
inline constexpr std::uint8_t outShaped = 0xAF;
inline constexpr std::uint8_t jump = 0xB0;
inline constexpr std::uint8_t ready = 0xFF;
} // namespace op

// Flag masks of the wait instructions.
namespace flag {
inline constexpr std::uint64_t external = 0x01;     // TRIG_E
inline constexpr std::uint64_t receiverBusy = 0x02; // TRIG_R, RCVR_BUSY
} // namespace flag

struct Instruction {
    int address = 0;
    std::uint8_t opcode = 0;
    std::uint64_t operand = 0; // 40 bits
    std::uint64_t word = 0;    // output lines 63..0 (for shape data: the low 64 data bits)
};

// nullopt for anything that is not a well-formed instruction line.
std::optional<Instruction> decodeInstruction(const std::string& line);

// A channel's listing decoded; malformed lines become END_PPG at their address, so a damaged
// listing stops rather than runs on.
std::vector<Instruction> decodeListing(const std::vector<std::string>& lines);

} // namespace znmr::sim
