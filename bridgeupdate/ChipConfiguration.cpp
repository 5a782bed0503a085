// Reading a chip's configuration into the parameters file's notation.
#include "bridgeupdate/ChipConfiguration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// Texts go to and come from the library as plain bytes.
constexpr bool ASCII_TEXT = true;

template <class... Arguments>
std::string Formatted(const char* format, Arguments... arguments) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), format, arguments...);
    return text.data();
}

}  // namespace

std::string IdText(std::uint16_t id) {
    return Formatted("%04X", static_cast<unsigned>(id));
}

std::string PowerText(std::uint8_t power) {
    return std::to_string(power);
}

std::string VersionText(std::uint16_t version) {
    return Formatted("%u.%u", static_cast<unsigned>(version >> 8),
                     static_cast<unsigned>(version & 0xFF));
}

std::string PortConfigText(const BridgePortConfig& config) {
    std::string text;
    for (const std::uint16_t word : {config.mode, config.resetLatch, config.suspendLatch}) {
        text += Formatted("%02X%02X", word & 0xFFu, static_cast<unsigned>(word >> 8));
    }
    return text + Formatted("%02X", static_cast<unsigned>(config.enhancedFunctions));
}

ChipReading ReadChipConfiguration(IBridgeConfigLibrary& library, BridgeConfigHandle handle,
                                  std::uint32_t deviceIndex) {
    ChipReading reading;
    // Each read fills its section's text and returns the library's status; the product string is
    // asked of the device by index, as the library lists it.
    const std::array<std::pair<DeviceParameter, std::function<int(std::string&)>>, PARAM_COUNT>
        reads = {{
            {PARAM_VID,
             [&](std::string& text) {
                 std::uint16_t vid = 0;
                 const int status = library.GetDeviceVid(handle, &vid);
                 text = IdText(vid);
                 return status;
             }},
            {PARAM_PID,
             [&](std::string& text) {
                 std::uint16_t pid = 0;
                 const int status = library.GetDevicePid(handle, &pid);
                 text = IdText(pid);
                 return status;
             }},
            {PARAM_SERIAL_NUMBER,
             [&](std::string& text) {
                 std::array<char, CONFIG_SERIAL_NUMBER_SIZE> serial{};
                 std::uint8_t length = 0;
                 const int status =
                     library.GetDeviceSerialNumber(handle, serial.data(), &length, ASCII_TEXT);
                 text.assign(serial.data(), std::min<std::size_t>(length, serial.size()));
                 return status;
             }},
            {PARAM_BUS_POWER,
             [&](std::string& text) {
                 std::uint8_t power = 0;
                 const int status = library.GetMaxPower(handle, &power);
                 text = PowerText(power);
                 return status;
             }},
            {PARAM_DEVICE_VERSION,
             [&](std::string& text) {
                 std::uint16_t version = 0;
                 const int status = library.GetDeviceVersion(handle, &version);
                 text = VersionText(version);
                 return status;
             }},
            {PARAM_PRODUCT_STRING,
             [&](std::string& text) {
                 std::array<char, CONFIG_PRODUCT_STRING_SIZE> product{};
                 const int status = library.GetProductString(deviceIndex, product.data(),
                                                             CONFIG_RETURN_DESCRIPTION);
                 text.assign(product.data(), strnlen(product.data(), product.size()));
                 return status;
             }},
            {PARAM_PORT,
             [&](std::string& text) {
                 BridgePortConfig config;
                 const int status = library.GetPortConfig(handle, &config);
                 text = PortConfigText(config);
                 return status;
             }},
        }};
    for (const auto& [section, read] : reads) {
        const int status = read(reading.values[section]);
        if (status != CONFIG_SUCCESS) {
            reading.status = status;
            reading.failed = section;
            break;
        }
    }
    return reading;
}
