// Bytes the tests expect on an emulated chip: a text as the string descriptor a customisation
// write sends, and the port configuration block of a CP2103/CP2104 that holds the fixed record
// 54 CE FF CB 54 CE 00.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/umockdev/EmulatedCp210x.h"

// [bLength][0x03][UTF-16LE]
inline std::vector<std::uint8_t> StringDescriptor(std::string_view text) {
    std::vector<std::uint8_t> descriptor = {static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
    for (const char c : text) {
        descriptor.insert(descriptor.end(), {static_cast<std::uint8_t>(c), 0});
    }
    return descriptor;
}

inline constexpr std::array<std::uint8_t, CP210X_PORT_CONFIG_SIZE> FIXED_PORT_BLOCK = {
    0x54, 0xCE, 0, 0, 0xFF, 0xCB, 0, 0, 0, 0, 0x54, 0xCE, 0x00};
