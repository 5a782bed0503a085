// Wire facts of the CP210x configuration requests and of the standard descriptors they are read
// back from, in one place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Customisation requests: bRequest 0xFF to the device; scalar values travel in wIndex without
// data, strings as a string descriptor in the data stage with wIndex 0.
constexpr std::uint8_t VENDOR_WRITE_TYPE = 0x40;
constexpr std::uint8_t VENDOR_READ_TYPE = 0xC0;
constexpr std::uint8_t VENDOR_REQUEST = 0xFF;
constexpr std::uint16_t SET_VID_VALUE = 0x3701;
constexpr std::uint16_t SET_PID_VALUE = 0x3702;
constexpr std::uint16_t SET_PRODUCT_STRING_VALUE = 0x3703;
constexpr std::uint16_t SET_SERIAL_NUMBER_VALUE = 0x3704;
constexpr std::uint16_t SET_MAX_POWER_VALUE = 0x3706;
constexpr std::uint16_t SET_DEVICE_VERSION_VALUE = 0x3707;
constexpr std::uint16_t GET_PART_NUMBER_VALUE = 0x370B;
// The lock byte: read only, 1 byte. It is never written: no source shows that a lock can be undone.
constexpr std::uint16_t LOCK_BYTE_VALUE = 0x370A;
constexpr std::uint16_t GET_PORT_CONFIG_VALUE = 0x370C;

// The 13-byte port configuration block of the CP2103 and CP2104, and the offsets of its fields:
// little-endian words, then the enhanced-function byte.
constexpr std::size_t PORT_CONFIG_SIZE = 13;
constexpr std::size_t PORT_MODE_OFFSET = 0;
constexpr std::size_t PORT_RESET_LATCH_OFFSET = 4;
constexpr std::size_t PORT_SUSPEND_LATCH_OFFSET = 10;
constexpr std::size_t PORT_ENHANCED_OFFSET = 12;

// Standard GET_DESCRIPTOR requests: the chip's current descriptors, i.e. the configuration it
// enumerated with.
constexpr std::uint8_t STANDARD_READ_TYPE = 0x80;
constexpr std::uint8_t GET_DESCRIPTOR_REQUEST = 0x06;
constexpr std::uint8_t DEVICE_DESCRIPTOR_TYPE = 0x01;
constexpr std::uint8_t CONFIG_DESCRIPTOR_TYPE = 0x02;
constexpr std::uint8_t STRING_DESCRIPTOR_TYPE = 0x03;
constexpr std::uint16_t LANGID_US_ENGLISH = 0x0409;
constexpr std::size_t DEVICE_DESCRIPTOR_SIZE = 18;
constexpr std::size_t CONFIG_DESCRIPTOR_HEADER_SIZE = 9;
constexpr std::size_t MAX_DESCRIPTOR_SIZE = 255;
// Field offsets in the device and configuration descriptors.
constexpr std::size_t ID_VENDOR_OFFSET = 8;
constexpr std::size_t ID_PRODUCT_OFFSET = 10;
constexpr std::size_t BCD_DEVICE_OFFSET = 12;
constexpr std::size_t I_PRODUCT_OFFSET = 15;
constexpr std::size_t I_SERIAL_NUMBER_OFFSET = 16;
constexpr std::size_t B_MAX_POWER_OFFSET = 8;
