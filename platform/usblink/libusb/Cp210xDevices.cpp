// Recognising CP210x bridges among the attached devices, their order and their texts.
#include "platform/usblink/libusb/Cp210xDevices.h"

#include <algorithm>
#include <optional>

#include "platform/usbpath/BridgeUsbIds.h"
#include "platform/usbpath/UsbPortPath.h"

namespace {

constexpr std::uint8_t CLASS_VENDOR = 0xFF;
constexpr std::uint8_t TRANSFER_TYPE_MASK = 0x03;
constexpr std::uint8_t TRANSFER_BULK = 0x02;
constexpr std::uint8_t DIRECTION_IN = 0x80;

bool IsBulk(const UsbEndpointInfo& endpoint) {
    return (endpoint.attributes & TRANSFER_TYPE_MASK) == TRANSFER_BULK;
}

// A vendor-class interface with exactly one bulk IN and one bulk OUT endpoint, as the UART.
std::optional<Cp210xDevice> UartOf(const UsbDeviceInfo& device, const UsbInterfaceInfo& uart) {
    if (uart.interfaceClass != CLASS_VENDOR || uart.endpoints.size() != 2) {
        return std::nullopt;
    }
    Cp210xDevice found{device, uart.number, 0, 0};
    for (const UsbEndpointInfo& endpoint : uart.endpoints) {
        if (!IsBulk(endpoint)) {
            return std::nullopt;
        }
        ((endpoint.address & DIRECTION_IN) != 0 ? found.inEndpoint : found.outEndpoint) =
            endpoint.address;
    }
    if (found.inEndpoint == 0 || found.outEndpoint == 0) {
        return std::nullopt;
    }
    return found;
}

UsbPortPath PortPathOf(const UsbDeviceInfo& device) {
    return {device.bus, device.ports};
}

}  // namespace

std::vector<Cp210xDevice> FindCp210xDevices(const std::vector<UsbDeviceInfo>& devices) {
    std::vector<Cp210xDevice> found;
    for (const UsbDeviceInfo& device : devices) {
        if (!IsBridgeUsbId(device.vid, device.pid)) {
            continue;
        }
        for (const UsbInterfaceInfo& uart : device.interfaces) {
            if (std::optional<Cp210xDevice> bridge = UartOf(device, uart)) {
                found.push_back(*bridge);
                break;
            }
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Cp210xDevice& a, const Cp210xDevice& b) {
        return PortPathOf(a.usb) < PortPathOf(b.usb);
    });
    return found;
}

std::string LinkName(const UsbDeviceInfo& device) {
    return std::string(USB_LINK_PREFIX) + UsbPortPathText(PortPathOf(device));
}

std::string NarrowDescriptor(const std::u16string& text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const char16_t unit : text) {
        narrow.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
    }
    return narrow;
}
