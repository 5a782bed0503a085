// Device index shifting over the process's USB bridge inner.
#include "quillon/cli/DeviceSelection.h"

#include <array>
#include <utility>

#include "platform/usbpath/UsbPortPath.h"

// A 1-based device N hides the N-1 devices before it, so --device 3 gives skipped 2 and the
// library's index 2 becomes this view's index 0. A device of 0 or 1 hides none.
CDeviceSelection::CDeviceSelection(IUsbBridgeLibrary& library, int device)
    : CForwardingUsbBridge(library),
      skipped(device > 1 ? static_cast<std::uint32_t>(device - 1) : 0) {}

CDeviceSelection::CDeviceSelection(IUsbBridgeLibrary& library, std::string place)
    : CForwardingUsbBridge(library), place(std::move(place)), skipped(0) {}

std::optional<std::uint32_t> CDeviceSelection::ChosenIndex() {
    // Chosen by number, the index is the fixed skip count. Chosen by place, the bus is searched
    // again at each call.
    if (place.empty()) {
        return skipped;
    }
    std::uint32_t all = 0;
    // A count that cannot be read counts as the dongle being gone, so callers answer with no
    // device.
    if (inner.GetNumDevices(&all) != BRIDGE_SUCCESS) {
        return std::nullopt;
    }
    std::array<char, BRIDGE_PRODUCT_STRING_SIZE> name{};
    // The first index whose link name sits at the place wins.
    for (std::uint32_t index = 0; index < all; ++index) {
        if (inner.GetProductString(index, name.data(), BRIDGE_LINK_NAME) == BRIDGE_SUCCESS &&
            PlaceOfLinkName(name.data()) == place) {
            return index;
        }
    }
    return std::nullopt;
}

int CDeviceSelection::GetNumDevices(std::uint32_t* count) {
    // A place shows as one device when it is found and as none otherwise. This still returns
    // success when the library's count failed, since ChosenIndex then gives nullopt.
    if (!place.empty()) {
        *count = ChosenIndex() ? 1 : 0;
        return BRIDGE_SUCCESS;
    }
    std::uint32_t all = 0;
    const int status = inner.GetNumDevices(&all);
    // With 5 devices and skipped 2 the count is 3. A skip past the end gives 0 rather than
    // wrapping.
    if (status == BRIDGE_SUCCESS) {
        *count = all > skipped ? all - skipped : 0;
    }
    return status;
}

int CDeviceSelection::GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint8_t kind) {
    const std::optional<std::uint32_t> chosen = ChosenIndex();
    // By place only index 0 exists and maps to the found index. By number, index i maps to i +
    // skipped, so 1 with skipped 2 opens library index 3.
    if (!chosen || (!place.empty() && deviceIndex != 0)) {
        return BRIDGE_DEVICE_NOT_FOUND;
    }
    return inner.GetProductString(deviceIndex + *chosen, buffer, kind);
}

int CDeviceSelection::Open(std::uint32_t deviceIndex, BridgeHandle* handle) {
    const std::optional<std::uint32_t> chosen = ChosenIndex();
    // The same mapping as GetProductString, so the index that was read is the index that is
    // opened.
    if (!chosen || (!place.empty() && deviceIndex != 0)) {
        return BRIDGE_DEVICE_NOT_FOUND;
    }
    return inner.Open(deviceIndex + *chosen, handle);
}
