// libusb-1.0 behind the configuration library's transport: the only place that knows libusb.
#include "platform/bridgeconfig/libusb/LibusbConfigTransport.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "platform/bridgeconfig/libusb/Cp210xStrings.h"
#include "platform/bridgeconfig/libusb/Cp210xWire.h"
#include "platform/usbpath/BridgeUsbIds.h"
#include "platform/usbpath/NoAccessReport.h"
#include "platform/usbpath/UsbPortPath.h"

namespace {

// Longest a control transfer may take; a string written into the chip's EEPROM needs a moment.
constexpr unsigned CONTROL_TIMEOUT_MS = 2000;
// USB 3 allows hub chains of up to seven tiers.
constexpr int MAX_PORT_DEPTH = 7;
// The UART interface of a single-UART CP210x: what the link claims, so claiming it keeps the two
// programs apart.
constexpr int BRIDGE_INTERFACE = 0;

int ResultOf(int libusbError) {
    switch (libusbError) {
        case LIBUSB_SUCCESS:
            return USB_RESULT_OK;
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND:
            return USB_RESULT_GONE;
        case LIBUSB_ERROR_ACCESS:
            return USB_RESULT_ACCESS_DENIED;
        case LIBUSB_ERROR_PIPE:
            return USB_RESULT_STALLED;
        case LIBUSB_ERROR_TIMEOUT:
            return USB_RESULT_TIMED_OUT;
        default:
            return USB_RESULT_FAILED;
    }
}

bool IsBridge(const libusb_device_descriptor& descriptor) {
    return IsBridgeUsbId(descriptor.idVendor, descriptor.idProduct);
}

// "bus-port.port...", as the kernel names the device in sysfs.
std::string Location(libusb_device* device) {
    std::array<std::uint8_t, MAX_PORT_DEPTH> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), MAX_PORT_DEPTH);
    return UsbPortPathText(
        {libusb_get_bus_number(device), {ports.begin(), ports.begin() + std::max(depth, 0)}});
}

std::optional<std::u16string> ReadString(libusb_device_handle* handle, std::uint8_t index) {
    if (index == 0) {
        return std::u16string();
    }
    std::array<std::uint8_t, MAX_DESCRIPTOR_SIZE> bytes{};
    const int received = libusb_get_string_descriptor(handle, index, LANGID_US_ENGLISH,
                                                      bytes.data(), static_cast<int>(bytes.size()));
    if (received < 0) {
        return std::nullopt;
    }
    return DecodeStringDescriptor(std::span(bytes).first(static_cast<std::size_t>(received)));
}

// GET_PARTNUM, a read every CP210x answers.
std::optional<std::uint8_t> ReadPartNumber(libusb_device_handle* handle) {
    std::uint8_t part = 0;
    const int received =
        libusb_control_transfer(handle, VENDOR_READ_TYPE, VENDOR_REQUEST, GET_PART_NUMBER_VALUE, 0,
                                &part, 1, CONTROL_TIMEOUT_MS);
    return received == 1 ? std::optional(part) : std::nullopt;
}

// The device list of a context, released when it goes.
class CDeviceList {
public:
    explicit CDeviceList(libusb_context* context)
        : count(libusb_get_device_list(context, &devices)) {}
    ~CDeviceList() {
        if (count >= 0) {
            libusb_free_device_list(devices, 1);
        }
    }
    CDeviceList(const CDeviceList&) = delete;
    CDeviceList& operator=(const CDeviceList&) = delete;

    int Status() const { return count < 0 ? static_cast<int>(count) : LIBUSB_SUCCESS; }
    std::span<libusb_device*> Devices() const {
        return {devices, count < 0 ? 0 : static_cast<std::size_t>(count)};
    }

private:
    libusb_device** devices = nullptr;
    ssize_t count;
};

class CLibusbConfigDevice final : public IUsbConfigDevice {
public:
    // Takes over a handle whose interface is claimed.
    explicit CLibusbConfigDevice(libusb_device_handle* handle) : handle(handle) {}
    ~CLibusbConfigDevice() override {
        // Gives a detached kernel driver its interface back; refused harmlessly after the chip
        // re-enumerated.
        libusb_release_interface(handle, BRIDGE_INTERFACE);
        libusb_close(handle);
    }
    CLibusbConfigDevice(const CLibusbConfigDevice&) = delete;
    CLibusbConfigDevice& operator=(const CLibusbConfigDevice&) = delete;

    int Control(const UsbSetup& setup, std::span<std::uint8_t> data,
                std::size_t* transferred) override {
        const int result = libusb_control_transfer(
            handle, setup.requestType, setup.request, setup.value, setup.index, data.data(),
            static_cast<std::uint16_t>(data.size()), CONTROL_TIMEOUT_MS);
        if (result < 0) {
            gone = gone || result == LIBUSB_ERROR_NO_DEVICE;
            return ResultOf(result);
        }
        *transferred = static_cast<std::size_t>(result);
        return USB_RESULT_OK;
    }

    int Reset() override {
        // libusb reports a chip that came back with other descriptors as "not found"; it says the
        // same of a chip that went away during the reset, which cannot be told apart here. A chip
        // already gone before it is never taken for one that came back.
        if (gone) {
            return USB_RESULT_GONE;
        }
        const int result = libusb_reset_device(handle);
        return result == LIBUSB_ERROR_NOT_FOUND ? USB_RESULT_REENUMERATED : ResultOf(result);
    }

private:
    libusb_device_handle* handle;
    bool gone = false;  // a transfer found the chip unplugged
};

// A device node the user may not open is named on standard error once, with the udev rule that
// grants access: Bramlet Update's own messages cannot tell a missing rule from a missing dongle.
class CLibusbConfigTransport final : public IUsbConfigTransport {
public:
    explicit CLibusbConfigTransport(libusb_context* context) : context(context) {}
    ~CLibusbConfigTransport() override { libusb_exit(context); }
    CLibusbConfigTransport(const CLibusbConfigTransport&) = delete;
    CLibusbConfigTransport& operator=(const CLibusbConfigTransport&) = delete;

    int ListBridges(std::vector<UsbBridgeEntry>* bridges) override {
        const CDeviceList list(context);
        if (list.Status() != LIBUSB_SUCCESS) {
            return ResultOf(list.Status());
        }
        bridges->clear();
        for (libusb_device* device : list.Devices()) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS ||
                !IsBridge(descriptor)) {
                continue;
            }
            UsbBridgeEntry entry{
                Location(device),
                descriptor.idVendor,
                descriptor.idProduct,
                {},
                {},
                {},
                UsbDeviceNode(libusb_get_bus_number(device), libusb_get_device_address(device))};
            // A chip that cannot be opened (no permission) is listed without its strings and
            // part number.
            libusb_device_handle* handle = nullptr;
            if (OpenDevice(device, &handle) == LIBUSB_SUCCESS) {
                entry.product = ReadString(handle, descriptor.iProduct);
                entry.serial = ReadString(handle, descriptor.iSerialNumber);
                entry.partNumber = ReadPartNumber(handle);
                libusb_close(handle);
            }
            bridges->push_back(std::move(entry));
        }
        return USB_RESULT_OK;
    }

    int Open(const std::string& location, std::unique_ptr<IUsbConfigDevice>* device) override {
        const CDeviceList list(context);
        if (list.Status() != LIBUSB_SUCCESS) {
            return ResultOf(list.Status());
        }
        for (libusb_device* candidate : list.Devices()) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(candidate, &descriptor) != LIBUSB_SUCCESS ||
                !IsBridge(descriptor) || Location(candidate) != location) {
                continue;
            }
            libusb_device_handle* handle = nullptr;
            const int result = OpenDevice(candidate, &handle);
            if (result != LIBUSB_SUCCESS) {
                return ResultOf(result);
            }
            // The interface is claimed, its kernel driver detached meanwhile, for as long as the
            // chip is open: its serial port cannot be opened under a run, nor a run start while
            // another program has the chip.
            libusb_set_auto_detach_kernel_driver(handle, 1);
            const int claimed = libusb_claim_interface(handle, BRIDGE_INTERFACE);
            if (claimed != LIBUSB_SUCCESS) {
                libusb_close(handle);
                return claimed == LIBUSB_ERROR_BUSY ? USB_RESULT_BUSY : ResultOf(claimed);
            }
            *device = std::make_unique<CLibusbConfigDevice>(handle);
            return USB_RESULT_OK;
        }
        return USB_RESULT_GONE;
    }

private:
    int OpenDevice(libusb_device* device, libusb_device_handle** handle) {
        const int result = libusb_open(device, handle);
        if (result == LIBUSB_ERROR_ACCESS) {
            noAccess.Report(libusb_get_bus_number(device), libusb_get_device_address(device));
        }
        return result;
    }

    libusb_context* context;
    CNoAccessReport noAccess;
};

}  // namespace

std::unique_ptr<IUsbConfigTransport> CreateLibusbConfigTransport() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS) {
        return nullptr;
    }
    return std::make_unique<CLibusbConfigTransport>(context);
}
