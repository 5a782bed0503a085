// Reading a chip's configuration into the parameters file's notation.
#include "bridgeupdate/ChipConfiguration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

namespace {

template <class... Arguments>
std::string Formatted(const char* format, Arguments... arguments) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), format, arguments...);
    return text.data();
}

using Read = std::function<int(std::string&)>;

// A read of one value through getter (a library Get call), in the notation of text.
template <class T, class Getter, class Text>
Read ValueRead(Getter getter, Text text) {
    return [=](std::string& out) {
        T value{};
        const int status = getter(&value);
        out = text(value);
        return status;
    };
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

ChipReading ReadChipConfiguration(IBridgeConfigLibrary& library, BridgeConfigHandle handle) {
    IBridgeConfigLibrary* chip = &library;
    // In the order a run reads them.
    const std::array<std::pair<DeviceParameter, Read>, PARAM_COUNT> reads = {{
        {PARAM_VID,
         ValueRead<std::uint16_t>(
             [=](std::uint16_t* vid) { return chip->GetDeviceVid(handle, vid); }, IdText)},
        {PARAM_PID,
         ValueRead<std::uint16_t>(
             [=](std::uint16_t* pid) { return chip->GetDevicePid(handle, pid); }, IdText)},
        {PARAM_SERIAL_NUMBER,
         [=](std::string& text) {
             std::array<char, CONFIG_SERIAL_NUMBER_SIZE> serial{};
             std::uint8_t length = 0;
             const int status =
                 chip->GetDeviceSerialNumber(handle, serial.data(), &length, ASCII_TEXT);
             text.assign(serial.data(), std::min<std::size_t>(length, serial.size()));
             return status;
         }},
        {PARAM_BUS_POWER,
         ValueRead<std::uint8_t>(
             [=](std::uint8_t* power) { return chip->GetMaxPower(handle, power); }, PowerText)},
        {PARAM_DEVICE_VERSION,
         ValueRead<std::uint16_t>(
             [=](std::uint16_t* version) { return chip->GetDeviceVersion(handle, version); },
             VersionText)},
        {PARAM_PRODUCT_STRING,
         [=](std::string& text) {
             std::array<char, CONFIG_PRODUCT_STRING_SIZE> product{};
             std::uint8_t length = 0;
             const int status =
                 chip->GetDeviceProductString(handle, product.data(), &length, ASCII_TEXT);
             text.assign(product.data(), std::min<std::size_t>(length, product.size()));
             return status;
         }},
        {PARAM_PORT,
         ValueRead<BridgePortConfig>(
             [=](BridgePortConfig* config) { return chip->GetPortConfig(handle, config); },
             PortConfigText)},
    }};
    ChipReading reading;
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
