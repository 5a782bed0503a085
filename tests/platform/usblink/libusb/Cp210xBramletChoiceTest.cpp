// Which bridges the library counts: those whose part number, asked without claiming them, says
// they can be a Bramlet; the question asked once per device address; the survey of them all.
#include <optional>
#include <string>

#include "tests/platform/usblink/libusb/Cp210xBridgeFixture.h"

namespace {

const RecordedControl GET_PARTNUM{{0xC0, 0xFF, 0x370B, 0}, {}, 1};

std::uint32_t Count(IUsbBridgeLibrary& library) {
    std::uint32_t count = 99;
    EXPECT_EQ(library.GetNumDevices(&count), BRIDGE_SUCCESS);
    return count;
}

std::vector<BridgeSighting> Survey(IUsbBridgeLibrary& library) {
    std::vector<BridgeSighting> bridges;
    EXPECT_EQ(library.SurveyBridges(&bridges), BRIDGE_SUCCESS);
    return bridges;
}

struct PartCase {
    const char* name;
    std::vector<std::uint8_t> reply;  // to GET_PARTNUM
    UsbResult result;
    bool counted;
    std::optional<std::uint8_t> surveyed;
};

const PartCase PART_CASES[] = {
    {"CP2101: no GPIO", {0x01}, UsbResult::OK, false, 0x01},
    {"CP2102: no GPIO", {0x02}, UsbResult::OK, false, 0x02},
    {"CP2103", {0x03}, UsbResult::OK, true, 0x03},
    {"CP2104", {0x04}, UsbResult::OK, true, 0x04},
    {"CP2105: two UARTs", {0x05}, UsbResult::OK, false, 0x05},
    {"CP2108: four UARTs", {0x08}, UsbResult::OK, false, 0x08},
    {"CP2102N QFN20", {0x22}, UsbResult::OK, true, 0x22},
    {"unknown part", {0x7F}, UsbResult::OK, false, 0x7F},
    {"part refused", {0x04}, UsbResult::STALL, false, std::nullopt},
    {"no permission to open the node", {0x04}, UsbResult::ACCESS, false, std::nullopt},
    {"no part in the reply", {}, UsbResult::OK, false, std::nullopt},
};

// A bridge that is not counted is surveyed with its part and never claimed: nothing but the part
// question reaches it, also when it is asked to be opened.
TEST_F(Cp210xBridgeTest, CountsOnlyPartsThatCanBeABramletAndClaimsNoneToAsk) {
    for (const PartCase& c : PART_CASES) {
        SCOPED_TRACE(c.name);
        auto* fresh = new CFakeUsbTransport;
        CCp210xUsbBridge bridges{std::unique_ptr<IUsbTransport>(fresh)};
        fresh->inReplies[0x370B] = c.reply;
        fresh->questionResult = c.result;

        EXPECT_EQ(Count(bridges), c.counted ? 1u : 0u);
        const std::vector<BridgeSighting> surveyed = Survey(bridges);
        ASSERT_EQ(surveyed.size(), 1u);
        EXPECT_EQ(surveyed[0].location, "3-1.4");
        EXPECT_EQ(surveyed[0].vid, 0x10C4);
        EXPECT_EQ(surveyed[0].pid, 0xEA60);
        EXPECT_EQ(surveyed[0].partNumber, c.surveyed);
        EXPECT_EQ(fresh->questions.front(), (RecordedQuestion{3, 7, GET_PARTNUM}));
        EXPECT_EQ(fresh->claimedInterface, 0xFF) << "asked without claiming";
        if (!c.counted) {
            BridgeHandle handle = NO_BRIDGE_HANDLE;
            char text[BRIDGE_PRODUCT_STRING_SIZE] = "untouched";
            EXPECT_EQ(bridges.Open(0, &handle), BRIDGE_DEVICE_NOT_FOUND);
            EXPECT_EQ(bridges.GetProductString(0, text, BRIDGE_SERIAL_NUMBER),
                      BRIDGE_DEVICE_NOT_FOUND);
            EXPECT_EQ(fresh->claimedInterface, 0xFF);
            EXPECT_TRUE(fresh->controls.empty());
        }
    }
}

UsbDeviceInfo At(std::uint8_t address, std::uint8_t port) {
    UsbDeviceInfo device = CFakeUsbTransport::Cp2104();
    device.bus = 1;
    device.address = address;
    device.ports = {port};
    return device;
}

// CP2102 boards on ports 1 and 3 around a CP2104 on port 2, listed against their port order.
TEST_F(Cp210xBridgeTest, BramletsKeepTheSurveyOrderAndTheirOwnIndices) {
    usb->devices = {At(9, 3), At(5, 1), At(6, 2)};
    usb->answers = {{9, {0x02}}, {5, {0x02}}, {6, {0x04}}};

    EXPECT_EQ(Count(library), 1u);
    const std::vector<BridgeSighting> surveyed = Survey(library);
    ASSERT_EQ(surveyed.size(), 3u);
    const std::pair<const char*, std::uint8_t> expected[] = {
        {"1-1", 0x02}, {"1-2", 0x04}, {"1-3", 0x02}};
    for (std::size_t i = 0; i < surveyed.size(); ++i) {
        EXPECT_EQ(surveyed[i].location, expected[i].first);
        EXPECT_EQ(surveyed[i].partNumber, expected[i].second);
    }
    char name[BRIDGE_PRODUCT_STRING_SIZE] = {};
    ASSERT_EQ(library.GetProductString(0, name, BRIDGE_LINK_NAME), BRIDGE_SUCCESS);
    EXPECT_STREQ(name, "usb:1-2");

    usb->inReplies[0x370B] = {0x04};
    BridgeHandle handle = NO_BRIDGE_HANDLE;
    ASSERT_EQ(library.Open(0, &handle), BRIDGE_SUCCESS);
    EXPECT_EQ(usb->claimedAddress, 6);
    EXPECT_EQ(library.Open(1, &handle), BRIDGE_DEVICE_NOT_FOUND);
}

std::vector<std::uint8_t> AskedAddresses(const CFakeUsbTransport& usb) {
    std::vector<std::uint8_t> addresses;
    for (const RecordedQuestion& question : usb.questions) {
        EXPECT_EQ(question.control, GET_PARTNUM);
        addresses.push_back(question.address);
    }
    return addresses;
}

// The count is taken every 100 ms while Quillon runs: each bridge is asked its part once while it
// stays at its address, and again once it enumerates at a new one.
TEST_F(Cp210xBridgeTest, PartIsAskedOncePerDeviceAddress) {
    usb->devices = {At(5, 1), At(6, 2)};
    usb->answers = {{5, {0x02}}, {6, {0x04}}};
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(Count(library), 1u);
    }
    Survey(library);
    char serial[BRIDGE_PRODUCT_STRING_SIZE] = {};
    library.GetProductString(0, serial, BRIDGE_SERIAL_NUMBER);
    EXPECT_EQ(AskedAddresses(*usb), (std::vector<std::uint8_t>{5, 6}));

    // The CP2102 replugged: it enumerates at address 7.
    usb->devices = {At(7, 1), At(6, 2)};
    usb->answers = {{7, {0x02}}, {6, {0x04}}};
    EXPECT_EQ(Count(library), 1u);
    EXPECT_EQ(AskedAddresses(*usb), (std::vector<std::uint8_t>{5, 6, 7}));
    // The CP2104 unplugged, and a CP2102 given its old address later.
    usb->devices = {At(7, 1)};
    EXPECT_EQ(Count(library), 0u);
    usb->devices = {At(7, 1), At(6, 2)};
    usb->answers[6] = {0x02};
    EXPECT_EQ(Count(library), 0u);
    EXPECT_EQ(AskedAddresses(*usb), (std::vector<std::uint8_t>{5, 6, 7, 6}));
}

// A part that could not be read (the node not yet open to the user, the chip busy) is no part:
// asked again on every count until it is read.
TEST_F(Cp210xBridgeTest, PartThatCouldNotBeReadIsAskedAgain) {
    usb->questionResult = UsbResult::ACCESS;
    EXPECT_EQ(Count(library), 0u);
    EXPECT_EQ(Count(library), 0u);
    usb->questionResult = UsbResult::OK;
    EXPECT_EQ(Count(library), 1u);
    EXPECT_EQ(Count(library), 1u);
    EXPECT_EQ(usb->questions.size(), 3u);
}

}  // namespace
