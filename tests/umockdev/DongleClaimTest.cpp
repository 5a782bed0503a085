// The dongle update through the real configuration library and libusb, against an emulated
// CP2103, where it meets another holder of the dongle, a locked chip, and its two phases: the
// serial number is written alone, after the rest was reset and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bridgeupdate/DeviceParameters.h"
#include "bridgeupdate/ReprogramBridge.h"
#include "platform/bridgeconfig/BridgeConfigFactory.h"
#include "platform/bridgeconfig/libusb/LibusbConfigTransport.h"
#include "platform/usblink/UsbBridgeFactory.h"
#include "sim/SimulatorSwitch.h"
#include "tests/umockdev/ChipContents.h"
#include "tests/umockdev/UsbTestbed.h"

namespace {

constexpr const char* RUN_FAILED = "\tUpdate to version 2 unsuccessfull :<\n";
constexpr const char* RUN_UPDATED =
    "\tUpdate to version 2 successfull :>\n\tPlease reconnect the Bramlet to PC\n";
constexpr std::uint16_t PID_WRITE = 0x3702;
constexpr std::uint16_t SERIAL_WRITE = 0x3704;
constexpr std::uint16_t LOCK_BYTE_VALUE_READ = 0x370A;

// The customisation writes among what the chip received, by wValue.
std::vector<std::uint16_t> WritesTo(const CEmulatedCp210x& chip) {
    std::vector<std::uint16_t> writes;
    for (const ReceivedControl& control : chip.VendorControls()) {
        if (control.requestType == 0x40) {
            writes.push_back(control.value);
        }
    }
    return writes;
}

std::size_t ResetsOf(const CEmulatedCp210x& chip) {
    const std::vector<std::string> events = chip.Events();
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), "reset"));
}

Cp210xSetup PlainCp2103() {
    Cp210xSetup setup;
    setup.partNumber = 0x03;
    setup.portConfig = FIXED_PORT_BLOCK;
    return setup;
}

class DongleClaim : public testing::Test {
protected:
    void SetUp() override {
        unsetenv(SIMULATOR_VARIABLE);
        ASSERT_TRUE(ReadDeviceParameters(SAMPLE_PARAMETERS_PATH, parameters));
    }

    ReprogramReport Run() {
        const auto library = CreateBridgeConfigLibrary();
        std::ostringstream out;
        std::ostringstream err;
        std::ostringstream announced;
        const ReprogramReport report = ReprogramBridge(parameters, *library, out, err, announced);
        output = out.str();
        errors = err.str();
        return report;
    }

    CUsbTestbed bus;
    DeviceParameters parameters;
    std::string output;
    std::string errors;
};

// --- Another holder: the link of a program, or one that claimed the interface itself ---

struct HolderCase {
    const char* name;
    // Takes the dongle and returns what keeps it taken.
    std::function<std::shared_ptr<void>()> take;
};

void PrintTo(const HolderCase& c, std::ostream* os) {
    *os << c.name;
}

const HolderCase HOLDER_CASES[] = {
    // Quillon's link: the dongle's claim and its interface.
    {"LinkOpen",
     [] {
         std::shared_ptr<IUsbBridgeLibrary> link = CreateUsbBridgeLibrary();
         BridgeHandle handle = NO_BRIDGE_HANDLE;
         EXPECT_EQ(link->Open(0, &handle), BRIDGE_SUCCESS);
         return std::shared_ptr<void>(link.get(), [link, handle](void*) { link->Close(handle); });
     }},
    // A program that knows nothing of the claim but holds the chip's interface.
    {"InterfaceClaimed",
     [] {
         std::shared_ptr<IUsbConfigTransport> transport = CreateLibusbConfigTransport();
         auto device = std::make_shared<std::unique_ptr<IUsbConfigDevice>>();
         EXPECT_EQ(transport->Open("1-2", device.get()), USB_RESULT_OK);
         return std::shared_ptr<void>(device.get(),
                                      [transport, device](void*) { device->reset(); });
     }},
};

class HolderTest : public DongleClaim, public testing::WithParamInterface<HolderCase> {};

TEST_P(HolderTest, DongleInUseIsNeverWritten) {
    CEmulatedCp210x& chip = bus.Plug(PlainCp2103());
    {
        const std::shared_ptr<void> held = GetParam().take();
        EXPECT_EQ(Run().outcome, ReprogramOutcome::IN_USE);
        EXPECT_EQ(output, RUN_FAILED);
        // This process holds it, and a process does not name itself.
        EXPECT_EQ(errors, "\tThe dongle at 1-2 is in use by another program: nothing written\n");
        EXPECT_EQ(WritesTo(chip), std::vector<std::uint16_t>{});
        EXPECT_EQ(ResetsOf(chip), 0u);
    }
    // Once it is let go, the next run writes it.
    EXPECT_EQ(Run().outcome, ReprogramOutcome::UPDATED) << errors;
}

INSTANTIATE_TEST_SUITE_P(Holders, HolderTest, testing::ValuesIn(HOLDER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Only what was read back is confirmed ---

// Everything but the serial number, a reset, and only then the serial number and a second reset.
TEST_F(DongleClaim, SerialNumberIsWrittenAloneAfterTheFirstReset) {
    CEmulatedCp210x& chip = bus.Plug(PlainCp2103());
    EXPECT_EQ(Run().outcome, ReprogramOutcome::UPDATED) << errors;
    EXPECT_EQ(output, RUN_UPDATED);
    const std::vector<std::uint16_t> writes = WritesTo(chip);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), SERIAL_WRITE);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), SERIAL_WRITE), 1);
    EXPECT_EQ(ResetsOf(chip), 2u);
}

// A chip that dropped its new PID shows that after the first reset: the serial number, which would
// mark the dongle as current, is never sent.
TEST_F(DongleClaim, DroppedValueKeepsTheSerialNumberFromBeingWritten) {
    Cp210xSetup setup = PlainCp2103();
    setup.silentWrites = {PID_WRITE};
    CEmulatedCp210x& chip = bus.Plug(setup);
    EXPECT_EQ(Run().outcome, ReprogramOutcome::NOT_UPDATED);
    const std::vector<std::uint16_t> writes = WritesTo(chip);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), SERIAL_WRITE), 0);
    EXPECT_EQ(chip.Stored().serial, setup.identity.serial);
    EXPECT_EQ(ResetsOf(chip), 1u);
    EXPECT_NE(errors.find("[Serial Number] 0020000100 not written"), std::string::npos) << errors;
}

// The lock byte is read before anything is written; a locked chip gets no write at all (and the
// testbed fails any test whose chip received a write of the lock byte).
TEST_F(DongleClaim, LockedChipIsReadAndNeverWritten) {
    Cp210xSetup setup = PlainCp2103();
    setup.locked = true;
    CEmulatedCp210x& chip = bus.Plug(setup);
    EXPECT_EQ(Run().outcome, ReprogramOutcome::NOT_UPDATED);
    EXPECT_EQ(errors,
              "\tCP2103 configuration is locked (lock byte 0xF0, unlocked reads 0xFF): a locked "
              "chip takes no new configuration; nothing written\n");
    const std::vector<ReceivedControl> controls = chip.VendorControls();
    EXPECT_TRUE(std::any_of(controls.begin(), controls.end(), [](const ReceivedControl& c) {
        return c.requestType == 0xC0 && c.value == LOCK_BYTE_VALUE_READ;
    }));
    EXPECT_EQ(WritesTo(chip), std::vector<std::uint16_t>{});
    EXPECT_EQ(chip.Stored(), setup.identity);
}

}  // namespace
