// Which devices the two USB libraries list and open, through libusb on emulated chips: their
// order on the bus, a bridge that cannot be a Bramlet, another vendor's device of the same shape,
// and a device node the user may not open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bridgeconfig/BridgeConfigFactory.h"
#include "platform/usblink/UsbBridgeFactory.h"
#include "sim/SimulatorSwitch.h"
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
    void SetUp() override { unsetenv(SIMULATOR_VARIABLE); }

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

// A CP2102 (no GPIO) on the port before a CP2103: the link library counts and opens the CP2103
// only, and the CP2102 is asked its part number and nothing else: never claimed, its UART and
// latch never touched.
TEST_F(DeviceChoice, LinkLibraryLeavesABridgeThatCannotBeABramletAlone) {
    Cp210xSetup cp2102 = At(1, "0020000001");
    cp2102.partNumber = 0x02;
    Cp210xSetup cp2103 = At(2, "0020000002");
    cp2103.partNumber = 0x03;
    const CEmulatedCp210x& other = bus.Plug(cp2102);
    const CEmulatedCp210x& bramlet = bus.Plug(cp2103);

    const auto link = CreateUsbBridgeLibrary();
    std::uint32_t count = 0;
    ASSERT_EQ(link->GetNumDevices(&count), BRIDGE_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(LinkText(*link, 0, BRIDGE_SERIAL_NUMBER), "0020000002");
    std::vector<BridgeSighting> bridges;
    ASSERT_EQ(link->SurveyBridges(&bridges), BRIDGE_SUCCESS);
    ASSERT_EQ(bridges.size(), 2u);
    EXPECT_EQ(bridges[0].location, "1-1");
    EXPECT_EQ(bridges[0].partNumber, 0x02);
    EXPECT_EQ(bridges[1].location, "1-2");
    EXPECT_EQ(bridges[1].partNumber, 0x03);

    BridgeHandle handle = NO_BRIDGE_HANDLE;
    ASSERT_EQ(link->Open(0, &handle), BRIDGE_SUCCESS);
    ASSERT_EQ(link->WriteLatch(handle, 0x08, 0x00), BRIDGE_SUCCESS);
    EXPECT_TRUE(bramlet.Uart().enabled);
    EXPECT_EQ(bramlet.Uart().latch, 0xF7);
    EXPECT_EQ(link->Close(handle), BRIDGE_SUCCESS);

    const std::vector<ReceivedControl> received = other.Controls();
    const ReceivedControl partNumber = {0xC0, 0xFF, 0x370B, 0, {}};
    EXPECT_EQ(std::count(received.begin(), received.end(), partNumber), 1) << "asked once";
    for (const ReceivedControl& control : received) {
        const bool descriptorRead = control.requestType == 0x80 && control.request == 0x06;
        EXPECT_TRUE(control == partNumber || descriptorRead)
            << std::hex << int{control.requestType} << " " << int{control.request} << " "
            << control.value;
    }
    for (const std::string& event : other.Events()) {
        EXPECT_EQ(event, "open") << "nothing claimed, no driver detached";
    }
    const Cp210xUart untouched;
    EXPECT_FALSE(other.Uart().enabled);
    EXPECT_EQ(other.Uart().latch, untouched.latch);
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

// A node the user may not open: the part number cannot be asked, so neither library counts a
// device there, though their surveys show the bridge (sysfs is readable by all). Each library
// says once which rule would let the user in, however often it tries.
TEST_F(DeviceChoice, NodeWithoutPermissionNamesTheUdevRule) {
    const CEmulatedCp210x& chip = bus.Plug();
    bus.DenyAccess(chip);
    const CFilePermissionsEnforced enforced;
    testing::internal::CaptureStderr();

    const auto link = CreateUsbBridgeLibrary();
    std::uint32_t count = 0;
    for (int tick = 0; tick < 2; ++tick) {
        ASSERT_EQ(link->GetNumDevices(&count), BRIDGE_SUCCESS);
        EXPECT_EQ(count, 0u);
    }
    std::vector<BridgeSighting> bridges;
    ASSERT_EQ(link->SurveyBridges(&bridges), BRIDGE_SUCCESS);
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_EQ(bridges[0].location, "1-2");
    EXPECT_EQ(bridges[0].partNumber, std::nullopt);
    BridgeHandle linkHandle = NO_BRIDGE_HANDLE;
    EXPECT_EQ(link->Open(0, &linkHandle), BRIDGE_DEVICE_NOT_FOUND);

    const auto config = CreateBridgeConfigLibrary();
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(config->GetNumDevices(&count), CONFIG_SUCCESS);
        EXPECT_EQ(count, 0u);
    }
    ASSERT_EQ(config->SurveyBridges(&bridges), CONFIG_SUCCESS);
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_EQ(NotBramletText(bridges[0]),
              "CP210x bridge at 1-2: part number not read, not a Bramlet");
    BridgeConfigHandle configHandle = INVALID_CONFIG_HANDLE;
    EXPECT_EQ(config->Open(0, &configHandle), CONFIG_DEVICE_NOT_FOUND);

    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Occurrences(errors, NoAccessHint(bus.NodeOf(chip))), 2u) << errors;
    EXPECT_EQ(chip.Events(), std::vector<std::string>{});
}

}  // namespace
