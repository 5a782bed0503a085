// The CP210x part numbers the chip reports (vendor request GET_PARTNUM), which parts can be a
// Bramlet, and which parts' USB configuration may be written. One table, so that both USB link
// libraries and both bridge configuration libraries count the same dongles, and Quillon,
// quillon-cli and Bramlet Update agree on them. The reasons and sources are in
// platform/bridgeconfig/libusb/README.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
    // Why a bridge of this part can not be a Bramlet; nullptr when it can. A Bramlet is a
    // single-UART part with the GPIO latch its protocol drives (read 0x00C2, write 0x37E1).
    const char* notBramlet;
    // Why the configuration of this part is never written; nullptr when it may be.
    const char* refusal;
};

// The part with this number; a part named "unknown part", neither a Bramlet nor written, for any
// number not known.
BridgePart FindBridgePart(std::uint8_t partNumber);
bool IsKnownPart(std::uint8_t partNumber);

// Whether a bridge reporting this part number can be a Bramlet; a part number that could not be
// read (nothing) says no.
bool CanBeBramlet(std::optional<std::uint8_t> partNumber);

// A CP210x bridge on the bus as a library sees it, Bramlet or not.
struct BridgeSighting {
    std::string location;  // where it sits, as the library names places ("1-3", "sim:2")
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::optional<std::uint8_t> partNumber;  // nothing when it could not be read
};

// The part's name, or "CP210x bridge" when the part number is unknown or could not be read.
std::string PartNameOf(const BridgeSighting& bridge);
// Why the bridge is not a Bramlet ("no GPIO", "unknown part number 0x7F"); empty when it can be
// one.
std::string NotBramletReason(const BridgeSighting& bridge);
// The same with the bridge named, e.g. "CP2102 at 1-3: no GPIO, not a Bramlet" or "CP210x bridge
// at 1-4: unknown part number 0x7F, not a Bramlet"; empty when it can be one.
std::string NotBramletText(const BridgeSighting& bridge);
