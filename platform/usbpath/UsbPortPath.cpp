// The text form of a USB port path, both ways.
#include "platform/usbpath/UsbPortPath.h"

#include <array>
#include <cstdio>

namespace {

constexpr char BUS_SEPARATOR = '-';
constexpr char PORT_SEPARATOR = '.';
constexpr unsigned MAX_NUMBER = 255;

// Reads the decimal number at the start of text, moving past it.
std::optional<std::uint8_t> TakeNumber(std::string_view& text) {
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[digits] - '0');
        if (value > MAX_NUMBER) {
            return std::nullopt;
        }
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    text.remove_prefix(digits);
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::string UsbPortPathText(const UsbPortPath& path) {
    std::string text = std::to_string(path.bus);
    for (std::size_t i = 0; i < path.ports.size(); ++i) {
        text += (i == 0 ? BUS_SEPARATOR : PORT_SEPARATOR);
        text += std::to_string(path.ports[i]);
    }
    return text;
}

std::optional<UsbPortPath> ParseUsbPortPath(std::string_view text) {
    UsbPortPath path;
    const std::optional<std::uint8_t> bus = TakeNumber(text);
    if (!bus.has_value()) {
        return std::nullopt;
    }
    path.bus = *bus;
    char separator = BUS_SEPARATOR;
    while (!text.empty()) {
        if (text.front() != separator) {
            return std::nullopt;
        }
        text.remove_prefix(1);
        const std::optional<std::uint8_t> port = TakeNumber(text);
        if (!port.has_value()) {
            return std::nullopt;
        }
        path.ports.push_back(*port);
        separator = PORT_SEPARATOR;
    }
    return path;
}

std::string PlaceOfLinkName(std::string_view linkName) {
    if (linkName.starts_with(USB_LINK_PREFIX)) {
        linkName.remove_prefix(USB_LINK_PREFIX.size());
    }
    return std::string(linkName);
}

std::string UsbDeviceNode(unsigned bus, unsigned address) {
    std::array<char, sizeof "/dev/bus/usb/255/255"> node{};
    std::snprintf(node.data(), node.size(), "/dev/bus/usb/%03u/%03u", bus % 1000, address % 1000);
    return node.data();
}
