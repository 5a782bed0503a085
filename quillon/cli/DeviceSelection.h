// Makes a chosen dongle the first one the process sees, so that Quillon's Connect, which always
// opens device 1, opens the dongle named by --device or --path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/usblink/ForwardingUsbBridge.h"

class CDeviceSelection final : public CForwardingUsbBridge {
public:
    // device is 1-based, as on the command line.
    CDeviceSelection(IUsbBridgeLibrary& library, int device);
    // The dongle at that place on the bus ("1-3", "sim:2"), found again at every call: the others'
    // arrivals and departures renumber the bus, never the place. Every other operation, the
    // survey of the whole bus among them, goes to the library as it is.
    CDeviceSelection(IUsbBridgeLibrary& library, std::string place);

    int GetNumDevices(std::uint32_t* count) override;
    int GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint8_t kind) override;
    int Open(std::uint32_t deviceIndex, BridgeHandle* handle) override;

private:
    // The library's index of the chosen dongle, as the bus stands now; nullopt when it is gone.
    std::optional<std::uint32_t> ChosenIndex();

    std::string place;      // empty: chosen by number
    std::uint32_t skipped;  // devices before the chosen one
};
