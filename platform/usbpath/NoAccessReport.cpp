// The hint for a device node without permission.
#include "platform/usbpath/NoAccessReport.h"

#include <cstdio>

namespace {
constexpr const char* NO_ACCESS_FORMAT =
    "No permission to open the USB device /dev/bus/usb/%03u/%03u. Install the udev rule "
    "60-bramlet.rules (the quillon package installs it; in the sources it is "
    "packaging/60-bramlet.rules, see README.md), then plug the dongle in again.\n";
}  // namespace

void CNoAccessReport::Report(std::uint8_t bus, std::uint8_t address) {
    if (reported.insert({bus, address}).second) {
        std::fprintf(stderr, NO_ACCESS_FORMAT, bus, address);
    }
}
