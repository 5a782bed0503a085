// The testbed's bus: sysfs entries written in umockdev's device format, one ioctl handler per
// chip, udev events on plug and unplug, a hub thread that enumerates chips anew after a reset.
#include "tests/umockdev/UsbTestbed.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr unsigned BUS = 1;
constexpr unsigned ROOT_HUB_ADDRESS = 1;
constexpr const char* ROOT_HUB_SYSFS = "/devices/usb1";
// A USB 2.0 root hub (1d6b:0002) with its one interrupt endpoint.
constexpr const char* ROOT_HUB_DESCRIPTORS =
    "12010002090001406b1d020005150302010109021900010100e0000904000001090000000705810304000c";
constexpr int FULL_SPEED_MBPS = 12;
// Where the device descriptor holds idVendor and idProduct.
constexpr std::size_t VENDOR_OFFSET = 8;
constexpr std::size_t PRODUCT_OFFSET = 10;
// How often the hub thread looks for chips that left at a reset, and how long such a chip takes
// to enumerate again (the kernel's hub driver resets and reads it anew in about this time).
constexpr auto HUB_POLL = std::chrono::milliseconds(10);
constexpr auto REENUMERATION_TIME = std::chrono::milliseconds(100);
constexpr const char* PRELOAD_MISSING =
    "libumockdev-preload is not preloaded: run the test under umockdev-wrapper (ctest does)";

// The capabilities that let root past file permissions.
constexpr unsigned OVERRIDES[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

std::string Number(unsigned value, const char* format) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string NodeName(unsigned address) {
    return "bus/usb/" + Number(BUS, "%03u") + "/" + Number(address, "%03u");
}

std::string SysfsPath(std::uint8_t port) {
    return std::string(ROOT_HUB_SYSFS) + "/" + std::to_string(BUS) + "-" + std::to_string(port);
}

// A little-endian word of the device descriptor, as the kernel's sysfs shows it: "10c4".
std::string DescriptorWord(const std::string& hex, std::size_t offset) {
    return hex.substr(2 * offset + 2, 2) + hex.substr(2 * offset, 2);
}

// A USB device in umockdev's format: udev properties (E), sysfs attributes (A, H: hex).
std::string DeviceRecord(const std::string& sysfs, unsigned address, const std::string& hex) {
    const std::string node = NodeName(address);
    return "P: " + sysfs + "\nN: " + node + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" +
           "E: DEVNAME=/dev/" + node + "\nE: BUSNUM=" + Number(BUS, "%03u") +
           "\nE: DEVNUM=" + Number(address, "%03u") + "\nA: busnum=" + std::to_string(BUS) +
           "\\n\nA: devnum=" + std::to_string(address) +
           "\\n\nA: idVendor=" + DescriptorWord(hex, VENDOR_OFFSET) +
           "\\n\nA: idProduct=" + DescriptorWord(hex, PRODUCT_OFFSET) +
           "\\n\nA: bConfigurationValue=1\\n\nA: speed=" + std::to_string(FULL_SPEED_MBPS) +
           "\\n\nH: descriptors=" + hex + "\n";
}

void AddRecord(UMockdevTestbed* testbed, const std::string& record) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed, record.c_str(), &error)) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("umockdev refused a device: " + message);
    }
}

std::string Describe(const ReceivedControl& control) {
    char text[96];
    std::snprintf(
        text, sizeof text,
        "bmRequestType 0x%02x bRequest 0x%02x wValue 0x%04x wIndex 0x%04x, %zu data bytes",
        control.requestType, control.request, control.value, control.index, control.data.size());
    return text;
}

void SetEffectiveOverrides(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    syscall(SYS_capget, &header, sets);
    for (const unsigned capability : OVERRIDES) {
        const std::uint32_t bit = 1u << capability;
        sets[0].effective =
            on ? sets[0].effective | (sets[0].permitted & bit) : sets[0].effective & ~bit;
    }
    syscall(SYS_capset, &header, sets);
}

}  // namespace

CUsbTestbed::CUsbTestbed() : testbed(umockdev_testbed_new()), nextAddress(ROOT_HUB_ADDRESS + 1) {
    if (!umockdev_in_mock_environment()) {
        g_object_unref(testbed);
        throw std::runtime_error(PRELOAD_MISSING);
    }
    AddRecord(testbed, DeviceRecord(ROOT_HUB_SYSFS, ROOT_HUB_ADDRESS, ROOT_HUB_DESCRIPTORS));
    hub = std::thread(&CUsbTestbed::RunHub, this);
}

// The hub thread stops first, then the testbed: its worker thread stops calling the chips before
// they go.
CUsbTestbed::~CUsbTestbed() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    hub.join();
    if (!hubError.empty()) {
        ADD_FAILURE() << hubError;
    }
    ReportNeverSent();
    g_object_unref(testbed);
    chips.clear();
}

void CUsbTestbed::ReportNeverSent() const {
    for (const std::unique_ptr<CEmulatedCp210x>& chip : chips) {
        for (const ReceivedControl& control : chip->NeverSendReceived()) {
            ADD_FAILURE() << "the chip at port " << BUS << "-" << int{chip->Port()}
                          << " received a request no host may send: " << Describe(control);
        }
    }
}

CEmulatedCp210x& CUsbTestbed::Plug(const Cp210xSetup& setup) {
    const std::lock_guard lock(mutex);
    chips.push_back(std::make_unique<CEmulatedCp210x>(setup));
    CEmulatedCp210x& chip = *chips.back();
    Add(chip);
    return chip;
}

// The handler is attached before the device appears, so that an open prompted by the udev event
// already reaches it.
void CUsbTestbed::Add(CEmulatedCp210x& chip) {
    const unsigned address = nextAddress++;
    const std::string node = "/dev/" + NodeName(address);
    chip.Attach(node);
    if (!umockdev_testbed_attach_ioctl(testbed, node.c_str(), chip.Handler(), nullptr)) {
        throw std::runtime_error("umockdev cannot emulate " + node);
    }
    AddRecord(testbed, DeviceRecord(SysfsPath(chip.Port()), address, Hex(chip.Descriptors())));
    addresses[&chip] = address;
}

// The removal reaches udev while the sysfs entry still holds what it reports.
void CUsbTestbed::TakeOff(const CEmulatedCp210x& chip) {
    if (!addresses.contains(&chip)) {
        return;
    }
    const std::string sysfs = "/sys" + SysfsPath(chip.Port());
    umockdev_testbed_uevent(testbed, sysfs.c_str(), "remove");
    umockdev_testbed_remove_device(testbed, sysfs.c_str());
    addresses.erase(&chip);
}

void CUsbTestbed::Unplug(CEmulatedCp210x& chip) {
    const std::lock_guard lock(mutex);
    chip.Unplug();
    TakeOff(chip);
}

void CUsbTestbed::Replug(CEmulatedCp210x& chip) {
    const std::lock_guard lock(mutex);
    chip.Unplug();
    TakeOff(chip);
    Add(chip);
}

void CUsbTestbed::DenyAccess(const CEmulatedCp210x& chip) {
    const std::lock_guard lock(mutex);
    gchar* root = umockdev_testbed_get_root_dir(testbed);
    const std::string file = root + Node(chip);
    g_free(root);
    if (chmod(file.c_str(), 0) != 0) {
        throw std::runtime_error("cannot take the permissions of " + file);
    }
}

std::string CUsbTestbed::NodeOf(const CEmulatedCp210x& chip) const {
    const std::lock_guard lock(mutex);
    return Node(chip);
}

std::string CUsbTestbed::Node(const CEmulatedCp210x& chip) const {
    return "/dev/" + NodeName(addresses.at(&chip));
}

bool CUsbTestbed::IsPlugged(const CEmulatedCp210x& chip) const {
    const std::lock_guard lock(mutex);
    return addresses.contains(&chip);
}

bool CUsbTestbed::WaitUntilBack(const CEmulatedCp210x& chip, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout,
                            [&] { return addresses.contains(&chip) && !chip.LeftThroughReset(); });
}

bool CUsbTestbed::PortTaken(std::uint8_t port) const {
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const auto& plugged) { return plugged.first->Port() == port; });
}

// A chip that left at a reset is noticed within a poll, as the hub driver is woken by the port's
// change; it returns unless it was unplugged meanwhile or another chip took its port.
void CUsbTestbed::RunHub() {
    std::unique_lock lock(mutex);
    while (!stopping) {
        const Clock::time_point now = Clock::now();
        try {
            for (const std::unique_ptr<CEmulatedCp210x>& chip : chips) {
                if (chip->LeftThroughReset() && addresses.contains(chip.get())) {
                    TakeOff(*chip);
                    if (chip->ReturnsAfterReset()) {
                        returning[chip.get()] = now + REENUMERATION_TIME;
                    }
                }
            }
            for (auto due = returning.begin(); due != returning.end();) {
                CEmulatedCp210x& chip = *due->first;
                if (chip.LeftThroughReset() && due->second > now) {
                    ++due;
                    continue;
                }
                if (chip.LeftThroughReset() && !PortTaken(chip.Port())) {
                    Add(chip);
                    changed.notify_all();
                }
                due = returning.erase(due);
            }
        } catch (const std::exception& error) {
            hubError = error.what();
            return;
        }
        changed.wait_for(lock, HUB_POLL);
    }
}

CFilePermissionsEnforced::CFilePermissionsEnforced() {
    SetEffectiveOverrides(false);
}

CFilePermissionsEnforced::~CFilePermissionsEnforced() {
    SetEffectiveOverrides(true);
}

void CFilePermissionsEnforced::DropForChild() {
    for (const unsigned capability : OVERRIDES) {
        prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    }
    SetEffectiveOverrides(false);
}
