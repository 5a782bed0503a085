// The USB transport over libusb-1.0: synchronous transfers, interfaces claimed with the kernel
// driver detached while the system holds them.
#include "platform/usblink/libusb/LibusbTransport.h"

#include <libusb.h>

#include <algorithm>
#include <climits>

namespace {

// The longest hub port path USB allows.
constexpr int MAX_PORT_DEPTH = 7;
// bLength is a single byte, so no string descriptor is longer than 255 bytes.
constexpr int STRING_DESCRIPTOR_SIZE = 255;
constexpr std::uint8_t STRING_DESCRIPTOR_TYPE = 0x03;
// Used when string 0 is too short to name a language.
constexpr std::uint16_t LANGUAGE_US_ENGLISH = 0x0409;
// bmRequestType: direction and recipient of a control request.
constexpr std::uint8_t DIRECTION_MASK = 0x80;
constexpr std::uint8_t DIRECTION_IN = 0x80;
constexpr std::uint8_t RECIPIENT_MASK = 0x1F;
constexpr std::uint8_t RECIPIENT_DEVICE = 0x00;

// LIBUSB_ERROR_NOT_FOUND is treated like a vanished device, so callers can tell a lost bridge from
// other failures.
UsbResult ResultOf(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return UsbResult::OK;
        case LIBUSB_ERROR_TIMEOUT:
            return UsbResult::TIMEOUT;
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND:
            return UsbResult::NO_DEVICE;
        case LIBUSB_ERROR_PIPE:
            return UsbResult::STALL;
        case LIBUSB_ERROR_ACCESS:
            return UsbResult::ACCESS;
        case LIBUSB_ERROR_BUSY:
            return UsbResult::BUSY;
        default:
            // Transfers return a byte count, so any non-negative code counts as success; the
            // remaining negative codes become FAILED.
            return code >= 0 ? UsbResult::OK : UsbResult::FAILED;
    }
}

// Only alternate setting 0, the default setting, of each interface is recorded.
void ReadInterfaces(libusb_device* device, UsbDeviceInfo& info) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS) {
        // Nothing was allocated yet, so `info.interfaces` stays empty and nothing needs freeing.
        return;  // unconfigured: no interface to offer
    }
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& interface = config->interface[i];
        if (interface.num_altsetting < 1) {
            continue;
        }
        const libusb_interface_descriptor& setting = interface.altsetting[0];
        UsbInterfaceInfo uart{setting.bInterfaceNumber,
                              setting.bInterfaceClass,
                              setting.bInterfaceSubClass,
                              setting.bInterfaceProtocol,
                              {}};
        for (int e = 0; e < setting.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
            uart.endpoints.push_back(
                {endpoint.bEndpointAddress, endpoint.bmAttributes, endpoint.wMaxPacketSize});
        }
        info.interfaces.push_back(std::move(uart));
    }
    // All fields were copied by value above, so `info` keeps nothing that points into the freed
    // descriptor.
    libusb_free_config_descriptor(config);
}

// A raw string descriptor: [bLength][0x03][UTF-16LE text].
UsbResult DecodeString(const unsigned char* raw, int size, std::u16string& text) {
    // At least the two header bytes must have arrived, and the type byte must mark a string.
    if (size < 2 || raw[1] != STRING_DESCRIPTOR_TYPE) {
        return UsbResult::FAILED;
    }
    // Taking the smaller of bLength and the bytes received keeps the loop within the data; for
    // example, bLength 10 with 8 bytes read gives 8, so three characters are decoded.
    const int length = std::min<int>(raw[0], size);
    text.clear();
    // `i + 1 < length` drops an odd trailing byte: length 7 decodes the pairs at 2 and 4 only.
    for (int i = 2; i + 1 < length; i += 2) {
        text.push_back(static_cast<char16_t>(raw[i] | raw[i + 1] << 8));
    }
    return UsbResult::OK;
}

}  // namespace

std::unique_ptr<CLibusbTransport> CLibusbTransport::Create() {
    libusb_context* context = nullptr;
    // Construction fails with nullptr when libusb cannot start a context.
    if (libusb_init(&context) != LIBUSB_SUCCESS) {
        return nullptr;
    }
    return std::unique_ptr<CLibusbTransport>(new CLibusbTransport(context));
}

CLibusbTransport::CLibusbTransport(libusb_context* usbContext) : context(usbContext) {}

CLibusbTransport::~CLibusbTransport() {
    // Close erases the entry it releases, so taking `begin()` each time drains the map, and each
    // interface is released and its driver restored before the context ends.
    while (!claimed.empty()) {
        Close(claimed.begin()->first);
    }
    // The hotplug object registered against this context, so it must be destroyed before
    // `libusb_exit`.
    hotplug.reset();  // deregisters before the context ends
    libusb_exit(context);
}

int CLibusbTransport::ChangeFd() {
    // Hotplug is set up once, on first use; `hotplugTried` stays set even when Create returned
    // nothing, so an unsupported system is not probed again on every call, and -1 is returned from
    // then on.
    if (!hotplugTried) {
        hotplugTried = true;
        hotplug = CLibusbHotplug::Create(context);
    }
    return hotplug ? hotplug->Fd() : -1;
}

bool CLibusbTransport::WaitForChange(int timeoutMs) {
    if (ChangeFd() < 0) {
        // Without a hotplug descriptor, the base transport's own wait is used.
        return IUsbTransport::WaitForChange(timeoutMs);
    }
    return hotplug->Wait(timeoutMs);
}

UsbResult CLibusbTransport::Enumerate(std::vector<UsbDeviceInfo>& devices) {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0) {
        return ResultOf(static_cast<int>(count));
    }
    // The caller's vector is cleared only after the list was obtained, so a failed listing leaves
    // it untouched.
    devices.clear();
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        // Hubs, and devices whose descriptor cannot be read, are left out of the result.
        if (libusb_get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS ||
            descriptor.bDeviceClass == LIBUSB_CLASS_HUB) {
            continue;
        }
        UsbDeviceInfo info;
        info.bus = libusb_get_bus_number(list[i]);
        info.address = libusb_get_device_address(list[i]);
        std::uint8_t ports[MAX_PORT_DEPTH];
        // A negative return, such as a path deeper than the buffer, becomes an empty port path
        // through the max with 0 below.
        const int depth = libusb_get_port_numbers(list[i], ports, MAX_PORT_DEPTH);
        info.ports.assign(ports, ports + std::max(depth, 0));
        info.vid = descriptor.idVendor;
        info.pid = descriptor.idProduct;
        info.deviceClass = descriptor.bDeviceClass;
        info.productIndex = descriptor.iProduct;
        info.serialIndex = descriptor.iSerialNumber;
        ReadInterfaces(list[i], info);
        devices.push_back(std::move(info));
    }
    // Passing 1 drops the references the list held on each device.
    libusb_free_device_list(list, 1);
    return UsbResult::OK;
}

UsbResult CLibusbTransport::OpenDevice(const UsbDeviceInfo& device, libusb_device_handle*& handle) {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0) {
        return ResultOf(static_cast<int>(count));
    }
    // A device is found only by bus and address; one that re-enumerated has a new address, so the
    // old info yields NO_DEVICE from this initial code.
    int code = LIBUSB_ERROR_NO_DEVICE;
    for (ssize_t i = 0; i < count; ++i) {
        if (libusb_get_bus_number(list[i]) == device.bus &&
            libusb_get_device_address(list[i]) == device.address) {
            code = libusb_open(list[i], &handle);
            break;
        }
    }
    libusb_free_device_list(list, 1);
    // A permission refusal is reported with the device's bus and address before it is returned as
    // ACCESS.
    if (code == LIBUSB_ERROR_ACCESS) {
        noAccess.Report(device.bus, device.address);
    }
    return ResultOf(code);
}

// A device the system holds open is asked through its own handle; any other is opened for the
// question only.
UsbResult CLibusbTransport::Ask(const UsbDeviceInfo& device,
                                const std::function<UsbResult(libusb_device_handle*)>& question) {
    libusb_device_handle* handle = nullptr;
    // A device with a claimed interface is asked through that handle, so it is not opened a second
    // time.
    for (const auto& [id, open] : claimed) {
        if (open.bus == device.bus && open.address == device.address) {
            handle = open.handle;
        }
    }
    const bool temporary = handle == nullptr;
    if (temporary) {
        const UsbResult opened = OpenDevice(device, handle);
        if (opened != UsbResult::OK) {
            return opened;
        }
    }
    const UsbResult result = question(handle);
    if (temporary) {
        // The temporary handle is closed whatever the question returned.
        libusb_close(handle);
    }
    return result;
}

UsbResult CLibusbTransport::ReadString(const UsbDeviceInfo& device, std::uint8_t index,
                                       std::u16string& text) {
    return Ask(device, [&](libusb_device_handle* handle) {
        unsigned char raw[STRING_DESCRIPTOR_SIZE];
        // String 0 lists the languages; the first one is asked for.
        int size = libusb_get_string_descriptor(handle, 0, 0, raw, sizeof raw);
        // A reply of at least 4 bytes holds the header and one little-endian LANGID; for example,
        // bytes 04 03 09 04 give 0x0409.
        const std::uint16_t language =
            size >= 4 ? static_cast<std::uint16_t>(raw[2] | raw[3] << 8) : LANGUAGE_US_ENGLISH;
        size = libusb_get_string_descriptor(handle, index, language, raw, sizeof raw);
        // A negative size is a libusb error code; anything else is decoded, and a malformed
        // descriptor gives FAILED.
        return size < 0 ? ResultOf(size) : DecodeString(raw, size, text);
    });
}

// usbfs lets any opener send a device request: nothing is claimed, so a kernel driver bound to
// the interface, or another program holding it, keeps it.
UsbResult CLibusbTransport::ControlInUnclaimed(const UsbDeviceInfo& device, const UsbSetup& setup,
                                               std::uint8_t* data, std::uint16_t length,
                                               std::uint32_t timeoutMs,
                                               std::uint16_t& transferred) {
    // Cleared first so that every failure path reports zero bytes.
    transferred = 0;
    // Only IN requests addressed to the device are let through; any other kind fails before the
    // device is opened.
    if ((setup.requestType & DIRECTION_MASK) != DIRECTION_IN ||
        (setup.requestType & RECIPIENT_MASK) != RECIPIENT_DEVICE) {
        return UsbResult::FAILED;
    }
    return Ask(device, [&](libusb_device_handle* handle) {
        const int code = libusb_control_transfer(handle, setup.requestType, setup.request,
                                                 setup.value, setup.index, data, length, timeoutMs);
        if (code >= 0) {
            transferred = static_cast<std::uint16_t>(code);
        }
        return ResultOf(code);
    });
}

UsbResult CLibusbTransport::Open(const UsbDeviceInfo& device, std::uint8_t interfaceNumber,
                                 UsbDeviceId& id) {
    libusb_device_handle* handle = nullptr;
    const UsbResult opened = OpenDevice(device, handle);
    if (opened != UsbResult::OK) {
        return opened;
    }
    // Automatic detach hands the interface back to the kernel driver on release; where the
    // platform lacks it the driver is detached and re-attached by hand.
    bool reattach = false;
    // Auto-detach fails where the platform lacks it; then the driver is detached by hand, only
    // when one is bound, and `reattach` records that this call detached it.
    if (libusb_set_auto_detach_kernel_driver(handle, 1) != LIBUSB_SUCCESS &&
        libusb_kernel_driver_active(handle, interfaceNumber) == 1) {
        reattach = libusb_detach_kernel_driver(handle, interfaceNumber) == LIBUSB_SUCCESS;
    }
    const int code = libusb_claim_interface(handle, interfaceNumber);
    if (code != LIBUSB_SUCCESS) {
        // A failed claim gives back the driver this call took away.
        if (reattach) {
            libusb_attach_kernel_driver(handle, interfaceNumber);
        }
        libusb_close(handle);
        return ResultOf(code);
    }
    id = nextId++;
    // Bus and address let Ask find this handle; the interface number and `reattach` are what Close
    // needs.
    claimed[id] = {handle, device.bus, device.address, interfaceNumber, reattach};
    return UsbResult::OK;
}

libusb_device_handle* CLibusbTransport::ClaimedHandle(UsbDeviceId id) const {
    const auto it = claimed.find(id);
    return it == claimed.end() ? nullptr : it->second.handle;
}

UsbResult CLibusbTransport::Control(UsbDeviceId id, const UsbSetup& setup, std::uint8_t* data,
                                    std::uint16_t length, std::uint32_t timeoutMs,
                                    std::uint16_t& transferred) {
    transferred = 0;
    // An unknown or closed id fails without touching the bus.
    libusb_device_handle* handle = ClaimedHandle(id);
    if (handle == nullptr) {
        return UsbResult::NO_DEVICE;
    }
    const int code = libusb_control_transfer(handle, setup.requestType, setup.request, setup.value,
                                             setup.index, data, length, timeoutMs);
    if (code >= 0) {
        transferred = static_cast<std::uint16_t>(code);
    }
    return ResultOf(code);
}

UsbResult CLibusbTransport::BulkIn(UsbDeviceId id, std::uint8_t endpoint, std::uint8_t* buffer,
                                   std::uint32_t length, std::uint32_t timeoutMs,
                                   std::uint32_t& transferred) {
    return Bulk(id, endpoint, buffer, length, timeoutMs, transferred);
}

UsbResult CLibusbTransport::BulkOut(UsbDeviceId id, std::uint8_t endpoint,
                                    const std::uint8_t* buffer, std::uint32_t length,
                                    std::uint32_t timeoutMs, std::uint32_t& transferred) {
    // libusb takes one buffer type for both directions; an OUT transfer only reads it.
    return Bulk(id, endpoint, const_cast<std::uint8_t*>(buffer), length, timeoutMs, transferred);
}

UsbResult CLibusbTransport::Bulk(UsbDeviceId id, std::uint8_t endpoint, std::uint8_t* buffer,
                                 std::uint32_t length, std::uint32_t timeoutMs,
                                 std::uint32_t& transferred) {
    transferred = 0;
    libusb_device_handle* handle = ClaimedHandle(id);
    if (handle == nullptr) {
        return UsbResult::NO_DEVICE;
    }
    int actual = 0;
    // libusb takes an int length, so a request above INT_MAX moves at most INT_MAX bytes in one
    // call.
    const int code = libusb_bulk_transfer(
        handle, endpoint, buffer, static_cast<int>(std::min<std::uint32_t>(length, INT_MAX)),
        &actual, timeoutMs);
    // libusb reports the bytes that did move even when the transfer times out, so `transferred`
    // can be nonzero together with TIMEOUT.
    transferred = static_cast<std::uint32_t>(std::max(actual, 0));
    return ResultOf(code);
}

void CLibusbTransport::Close(UsbDeviceId id) {
    const auto it = claimed.find(id);
    // An id that is unknown or already closed is ignored.
    if (it == claimed.end()) {
        return;
    }
    const Claimed& open = it->second;
    // The interface is released before the driver is reattached, because the kernel driver cannot
    // bind while it is claimed; with auto-detach, the release itself hands it back.
    libusb_release_interface(open.handle, open.interfaceNumber);
    if (open.reattachDriver) {
        libusb_attach_kernel_driver(open.handle, open.interfaceNumber);
    }
    libusb_close(open.handle);
    // Erased last, because `open` refers into this map entry.
    claimed.erase(it);
}
