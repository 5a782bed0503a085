// A bridge chip's USB configuration in the parameters file's notation, one text per section, so
// that what the chip holds, what a run asks for and what the chip reads back after its reset
// compare as texts and read the same in every report.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bridgeupdate/DeviceParameters.h"
#include "platform/bridgeconfig/BridgeConfigLibrary.h"

using ChipConfiguration = std::array<std::string, PARAM_COUNT>;

// Texts go to and come from the library as plain bytes.
constexpr bool ASCII_TEXT = true;

struct ChipReading {
    ChipConfiguration values;
    int status = CONFIG_SUCCESS;         // of the first read that failed
    DeviceParameter failed = PARAM_VID;  // its section, when one failed
};

// Reads every value a run may write from the open chip: the descriptors it enumerated with, and
// its port configuration. Stops at the first read that fails.
ChipReading ReadChipConfiguration(IBridgeConfigLibrary& library, BridgeConfigHandle handle);

// The notations: identifiers as four upper-case hex digits, power as a decimal number, the device
// version as "major.minor", the port configuration as the chip's seven bytes in hex, texts as
// they are.
std::string IdText(std::uint16_t id);
std::string PowerText(std::uint8_t power);
std::string VersionText(std::uint16_t version);
std::string PortConfigText(const BridgePortConfig& config);
