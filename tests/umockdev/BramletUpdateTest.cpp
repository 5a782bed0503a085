// Bramlet Update's reprogramming through the real configuration library and libusb, against an
// emulated CP210x, beyond the dongle tool's table of cases: a second run after a replug, and a chip
// unplugged in the middle of a run or of a library call.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridgeupdate/DeviceParameters.h"
#include "bridgeupdate/ReprogramBridge.h"
#include "platform/bridgeconfig/BridgeConfigFactory.h"
#include "platform/clock/Clock.h"
#include "sim/SimulatorSwitch.h"
#include "tests/umockdev/ChipContents.h"
#include "tests/umockdev/UsbTestbed.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* SUCCESS =
    "\tUpdate to version 2 successfull :>\n\tPlease reconnect the Bramlet to PC\n";
constexpr const char* FAILURE = "\tUpdate to version 2 unsuccessfull :<\n";

// The configuration library's limit for one control transfer: a call that noticed an unplug only
// through it would take this long. Checked against it rather than a margin below it, so that a
// slow, loaded run still passes.
constexpr auto CONFIG_CONTROL_WAIT = std::chrono::seconds(2);

// The writes of what the sample deviceparameters.txt asks for.
const ReceivedControl SET_POWER_100_MA = {0x40, 0xFF, 0x3706, 50, {}};
const ReceivedControl SET_VERSION_2_0 = {0x40, 0xFF, 0x3707, 0x0200, {}};
const ReceivedControl SET_PRODUCT = {0x40, 0xFF, 0x3703, 0, StringDescriptor("Bramlet")};

// The customisation writes among what the chip received.
std::vector<ReceivedControl> Writes(const CEmulatedCp210x& chip) {
    std::vector<ReceivedControl> writes = chip.VendorControls();
    std::erase_if(writes,
                  [](const ReceivedControl& control) { return control.requestType != 0x40; });
    return writes;
}

std::size_t Resets(const CEmulatedCp210x& chip) {
    const std::vector<std::string> events = chip.Events();
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), "reset"));
}

// On the real clock: after its reset the chip leaves the bus and comes back a moment later.
class BramletUpdateRun : public testing::Test {
protected:
    void SetUp() override {
        unsetenv(SIMULATOR_VARIABLE);
        ASSERT_TRUE(ReadDeviceParameters(SAMPLE_PARAMETERS_PATH, parameters));
    }

    // One reprogramming run through the library the program starts; returns what it printed.
    std::string Run() {
        const auto library = CreateBridgeConfigLibrary();
        std::ostringstream out;
        std::ostringstream err;
        std::ostringstream announced;
        ReprogramBridge(parameters, *library, out, err, announced);
        errors = err.str();
        return out.str();
    }

    CUsbTestbed bus;
    DeviceParameters parameters;
    std::string errors;
};

// The chip as plugged in: 10C4:EA60, version 1.00, 300 mA. Its VID already holds what the file
// asks for and is not written again.
const Cp210xIdentity AS_PLUGGED;
const Cp210xIdentity UPDATED = {0x10C4, 0xEA61, 0x0200, 50, "Bramlet", "0020000100"};

Cp210xSetup Cp2103HoldingTheFixedPort() {
    Cp210xSetup setup;
    setup.partNumber = 0x03;
    setup.portConfig = FIXED_PORT_BLOCK;
    return setup;
}

// Once the updated chip is plugged in again it holds everything the file asks for: a second run
// writes nothing and needs no reset.
TEST_F(BramletUpdateRun, SecondRunWritesNothing) {
    CEmulatedCp210x& chip = bus.Plug(Cp2103HoldingTheFixedPort());
    ASSERT_EQ(Run(), SUCCESS) << errors;
    ASSERT_EQ(Resets(chip), 2u);  // one after the other values, one after the serial number
    bus.Replug(chip);
    const std::size_t writes = Writes(chip).size();

    EXPECT_EQ(Run(), SUCCESS) << errors;
    EXPECT_EQ(Writes(chip).size(), writes);
    EXPECT_EQ(Resets(chip), 2u);
    EXPECT_EQ(chip.Stored(), UPDATED);
}

// A write cut off by the unplug reaches the chip but is not stored; nothing is sent after it,
// and the run ends before a control transfer's limit could have passed once.
TEST_F(BramletUpdateRun, UnplugDuringWriteEndsTheRunAtOnce) {
    CEmulatedCp210x& chip = bus.Plug(Cp2103HoldingTheFixedPort());
    chip.UnplugDuringControl(0x3703);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(), FAILURE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, CONFIG_CONTROL_WAIT);
    EXPECT_EQ(Writes(chip),
              (std::vector<ReceivedControl>{SET_POWER_100_MA, SET_VERSION_2_0, SET_PRODUCT}));
    Cp210xIdentity held = AS_PLUGGED;
    held.maxPower = 50;
    held.version = 0x0200;
    EXPECT_EQ(chip.Stored(), held);
    EXPECT_EQ(Resets(chip), 0u);
}

// The library itself after the unplug: every call that needs the chip fails without waiting for
// its control transfer's limit, and Close still lets the handle go.
TEST_F(BramletUpdateRun, EveryCallFailsAfterUnplugDuringWrite) {
    Cp210xSetup setup;
    setup.partNumber = 0x03;
    CEmulatedCp210x& chip = bus.Plug(setup);
    const auto library = CreateBridgeConfigLibrary();
    BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
    ASSERT_EQ(library->Open(0, &handle), CONFIG_SUCCESS);
    chip.UnplugDuringControl(0x3707);
    const auto timed = [](const char* name, const std::function<int()>& call) {
        const auto start = std::chrono::steady_clock::now();
        const int result = call();
        EXPECT_LT(std::chrono::steady_clock::now() - start, CONFIG_CONTROL_WAIT) << name;
        return result;
    };
    EXPECT_EQ(timed("SetDeviceVersion", [&] { return library->SetDeviceVersion(handle, 0x0200); }),
              CONFIG_DEVICE_IO_FAILED);

    std::uint16_t word = 0;
    std::uint8_t byte = 0;
    char serial[CONFIG_SERIAL_NUMBER_SIZE] = {};
    const std::vector<std::pair<const char*, std::function<int()>>> later = {
        {"GetDeviceVid", [&] { return library->GetDeviceVid(handle, &word); }},
        {"GetDeviceVersion", [&] { return library->GetDeviceVersion(handle, &word); }},
        {"GetMaxPower", [&] { return library->GetMaxPower(handle, &byte); }},
        {"GetDeviceSerialNumber",
         [&] { return library->GetDeviceSerialNumber(handle, serial, &byte, true); }},
        {"SetPid", [&] { return library->SetPid(handle, 0xEA61); }},
        {"SetSerialNumber", [&] { return library->SetSerialNumber(handle, "1", 1, true); }},
        {"Reset", [&] { return library->Reset(handle); }},
    };
    for (const auto& [name, call] : later) {
        EXPECT_EQ(timed(name, call), CONFIG_DEVICE_IO_FAILED) << name;
    }
    EXPECT_EQ(timed("Close", [&] { return library->Close(handle); }), CONFIG_SUCCESS);
    EXPECT_EQ(chip.Stored(), AS_PLUGGED);
}

}  // namespace
