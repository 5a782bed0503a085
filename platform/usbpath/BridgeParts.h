// The CP210x part numbers the chip reports (vendor request GET_PARTNUM), and which parts' USB
// configuration may be written: only those whose memory is rewritable and whose per-field
// configuration requests are known to work. The reasons and sources are in libusb/README.md.
#pragma once

#include <cstdint>

constexpr std::uint8_t PART_CP2101 = 0x01;
constexpr std::uint8_t PART_CP2102 = 0x02;
constexpr std::uint8_t PART_CP2103 = 0x03;
constexpr std::uint8_t PART_CP2104 = 0x04;
constexpr std::uint8_t PART_CP2105 = 0x05;
constexpr std::uint8_t PART_CP2108 = 0x08;
constexpr std::uint8_t PART_CP2102N_QFN28 = 0x20;
constexpr std::uint8_t PART_CP2102N_QFN24 = 0x21;
constexpr std::uint8_t PART_CP2102N_QFN20 = 0x22;

struct BridgePart {
    const char* name;
    // Why the configuration of this part is never written; nullptr when it may be.
    const char* refusal;
};

// The part with this number; a part named "unknown part" and refused for any number not known.
BridgePart FindBridgePart(std::uint8_t partNumber);
