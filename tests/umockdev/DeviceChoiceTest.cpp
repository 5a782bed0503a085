// Which devices the two USB libraries list and open, through libusb on emulated chips: their
// order on the bus, another vendor's device of the same shape, and a device node the user may not
// open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/bridgeconfig/BridgeConfigFactory.h"
#include "platform/usblink/UsbBridgeFactory.h"
#include "tests/umockdev/UsbTestbed.h"

namespace {

Cp210xSetup At(std::uint8_t port, const std::string& serial) {
    Cp210xSetup setup;
    setup.port = port;
    setup.identity.serial = serial;
    return setup;
}

std::string LinkText(IUsbBridgeLibrary& library, std::uint32_t index, std::uint8_t kind) {
    char text[BRIDGE_PRODUCT_STRING_SIZE] = {};
    return library.GetProductString(index, text, kind) == BRIDGE_SUCCESS ? text : "(failed)";
}

std::string ConfigText(IBridgeConfigLibrary& library, std::uint32_t index, std::uint32_t kind) {
    char text[CONFIG_PRODUCT_STRING_SIZE] = {};
    return library.GetProductString(index, text, kind) == CONFIG_SUCCESS ? text : "(failed)";
}

// The hint both libraries give for a node without permission.
std::string NoAccessHint(const std::string& node) {
    return "No permission to open the USB device " + node +
           ". Install the udev rule 60-bramlet.rules";
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class DeviceChoice : public testing::Test {
protected:
    void SetUp() override { unsetenv(SIMULATOR_ENV); }

    CUsbTestbed bus;
};

// Plugged in against the port order, so that the device addresses do not give it away; 1-10
// before 1-2 would be the order of the text.
TEST_F(DeviceChoice, BothLibrariesListInPortOrder) {
    bus.Plug(At(10, "0010000010"));
    bus.Plug(At(2, "0010000002"));
    const std::vector<std::string> serials = {"0010000002", "0010000010"};

    const auto link = CreateUsbBridgeLibrary();
    std::uint32_t count = 0;
    ASSERT_EQ(link->GetNumDevices(&count), BRIDGE_SUCCESS);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(LinkText(*link, 0, BRIDGE_LINK_NAME), "usb:1-2");
    EXPECT_EQ(LinkText(*link, 1, BRIDGE_LINK_NAME), "usb:1-10");

    const auto config = CreateBridgeConfigLibrary();
    ASSERT_EQ(config->GetNumDevices(&count), CONFIG_SUCCESS);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(ConfigText(*config, 0, CONFIG_RETURN_FULL_PATH), "1-2");
    EXPECT_EQ(ConfigText(*config, 1, CONFIG_RETURN_FULL_PATH), "1-10");

    for (std::uint32_t index = 0; index < serials.size(); ++index) {
        EXPECT_EQ(LinkText(*link, index, BRIDGE_SERIAL_NUMBER), serials[index]);
        EXPECT_EQ(ConfigText(*config, index, CONFIG_RETURN_SERIAL_NUMBER), serials[index]);
    }
}

Cp210xSetup AnotherVendorsDevice() {
    Cp210xSetup setup;
    setup.port = 1;  // before the bridge in port order
    setup.identity.vid = 0x1234;
    setup.identity.pid = 0x5678;
    setup.cp210x = false;
    return setup;
}

// However alike its descriptors, another vendor's device is neither listed nor opened by either
// library: it could be anything, and a vendor request means something else to it.
TEST_F(DeviceChoice, NeitherLibraryTouchesAnotherVendorsDevice) {
    const CEmulatedCp210x& other = bus.Plug(AnotherVendorsDevice());
    const CEmulatedCp210x& bridge = bus.Plug(At(2, "0010000002"));

    const auto config = CreateBridgeConfigLibrary();
    std::uint32_t count = 0;
    ASSERT_EQ(config->GetNumDevices(&count), CONFIG_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(ConfigText(*config, 0, CONFIG_RETURN_FULL_PATH), "1-2");

    const auto link = CreateUsbBridgeLibrary();
    ASSERT_EQ(link->GetNumDevices(&count), BRIDGE_SUCCESS);
    ASSERT_EQ(count, 1u);
    BridgeHandle handle = NO_BRIDGE_HANDLE;
    ASSERT_EQ(link->Open(0, &handle), BRIDGE_SUCCESS);
    EXPECT_TRUE(bridge.Uart().enabled);
    EXPECT_EQ(link->Close(handle), BRIDGE_SUCCESS);

    EXPECT_TRUE(other.Events().empty());
    EXPECT_TRUE(other.Controls().empty());
}

// The device is still listed (sysfs is readable by all) but cannot be opened; each library says
// once which rule would let the user in, however often it tries.
TEST_F(DeviceChoice, NodeWithoutPermissionNamesTheUdevRule) {
    const CEmulatedCp210x& chip = bus.Plug();
    bus.DenyAccess(chip);
    const CFilePermissionsEnforced enforced;
    testing::internal::CaptureStderr();

    const auto link = CreateUsbBridgeLibrary();
    std::uint32_t count = 0;
    ASSERT_EQ(link->GetNumDevices(&count), BRIDGE_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(LinkText(*link, 0, BRIDGE_SERIAL_NUMBER), "(failed)");
    BridgeHandle linkHandle = NO_BRIDGE_HANDLE;
    EXPECT_EQ(link->Open(0, &linkHandle), BRIDGE_DEVICE_IO_FAILED);

    const auto config = CreateBridgeConfigLibrary();
    ASSERT_EQ(config->GetNumDevices(&count), CONFIG_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(ConfigText(*config, 0, CONFIG_RETURN_SERIAL_NUMBER), "(failed)");
    BridgeConfigHandle configHandle = INVALID_CONFIG_HANDLE;
    EXPECT_EQ(config->Open(0, &configHandle), CONFIG_DEVICE_IO_FAILED);

    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Occurrences(errors, NoAccessHint(bus.NodeOf(chip))), 2u) << errors;
    EXPECT_EQ(chip.Events(), std::vector<std::string>{});
}

}  // namespace
