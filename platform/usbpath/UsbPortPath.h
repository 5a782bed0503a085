// Where a USB device sits: its bus number and hub port path. Both USB libraries count devices in
// the order of these paths, so that an index names the same dongle in Quillon and Bramlet Update.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct UsbPortPath {
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports;  // from the root hub outwards

    // Numeric order: by bus, then port by port, a hub's port before the devices behind it
    // (1-2 < 1-2.3 < 1-10 < 2-1).
    auto operator<=>(const UsbPortPath&) const = default;
};

// "<bus>-<port>.<port>...", as the kernel names the same place in sysfs (e.g. "3-1.4").
std::string UsbPortPathText(const UsbPortPath& path);

// The path such a text names; nothing when the text is not of that form or a number exceeds 255.
std::optional<UsbPortPath> ParseUsbPortPath(std::string_view text);

// A USB bridge library's link name for a chip reached over libusb: this prefix and the chip's
// place ("usb:3-1.4"). The simulator's link names ("sim:2") are places already.
inline constexpr std::string_view USB_LINK_PREFIX = "usb:";

// The place a link name names, as the survey of the bus and the configuration library name places.
std::string PlaceOfLinkName(std::string_view linkName);

// The environment variable by which Quillon names to the Bramlet Update it starts the dongle it is
// connected to: that dongle's place, so that no other chip on the bus is written.
inline constexpr const char* DONGLE_PLACE_ENV = "BRAMLET_DONGLE";

// The usbfs node of the device with that bus number and address ("/dev/bus/usb/001/004"): what a
// program that holds the device has open.
std::string UsbDeviceNode(unsigned bus, unsigned address);
