// Quillon's connection to the dongle through the real USB link library and libusb, against an
// emulated CP210x: a whole CBridgePort session, a dongle unplugged in the middle of one, and the
// hotplug notice of dongles arriving and leaving.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/usblink/UsbBridgeFactory.h"
#include "quillon/link/BridgePort.h"
#include "tests/umockdev/UsbTestbed.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

std::uint8_t Inverted(char c) {
    return static_cast<std::uint8_t>(~static_cast<std::uint8_t>(c));
}

// The link library of the programs, as they start it without a simulator, installed for
// CBridgePort.
class UsbLinkSession : public testing::Test {
protected:
    void SetUp() override { unsetenv("BRAMLET_SIMULATOR"); }
    void TearDown() override {
        InstallUsbBridge(nullptr);
        library.reset();
    }

    IUsbBridgeLibrary& Start() {
        library = CreateUsbBridgeLibrary();
        InstallUsbBridge(library.get());
        return *library;
    }

    CUsbTestbed bus;
    std::unique_ptr<IUsbBridgeLibrary> library;
};

TEST_F(UsbLinkSession, BridgePortSessionReachesTheChip) {
    CEmulatedCp210x& chip = bus.Plug();
    Start();
    ASSERT_EQ(bridgePort.GetDeviceCount(), 1);
    ASSERT_EQ(bridgePort.Open(1), PORT_OK);

    const Cp210xUart open = chip.Uart();
    EXPECT_TRUE(open.enabled);
    EXPECT_EQ(open.baudRate, 57600u);
    EXPECT_EQ(open.lineControl, 0x0800);  // 8N1
    EXPECT_EQ(open.flow, Bytes(16, 0));   // no handshake, DTR and RTS held inactive
    EXPECT_EQ(open.latch, 0xF7);          // GPIO3 low

    char16_t text[PORT_PRODUCT_STRING_SIZE] = {};
    ASSERT_EQ(bridgePort.GetSerialNumber(text), PORT_OK);
    EXPECT_EQ(std::u16string(text), u"0010000001");
    std::fill(std::begin(text), std::end(text), u'\0');
    ASSERT_EQ(bridgePort.GetLinkName(text), PORT_OK);
    EXPECT_EQ(std::u16string(text), u"usb:1-2");

    ASSERT_EQ(bridgePort.WriteText("Hi\x7F"), PORT_OK);
    EXPECT_EQ(chip.ReceivedFromHost(), (Bytes{Inverted('H'), Inverted('i'), 0x80}));
    // Nothing from the target yet: the short poll of the receive queue ends on its time limit.
    std::uint8_t reply[PORT_WORK_BUFFER_SIZE] = {};
    EXPECT_EQ(bridgePort.ReadBytes(reply), PORT_FAILED);
    // The target's reply; the raw zeros before it are line noise the port drops.
    chip.SendToHost({0x00, 0x00, Inverted('O'), Inverted('K')});
    ASSERT_EQ(bridgePort.ReadBytes(reply), 2);
    EXPECT_EQ(Bytes(reply, reply + 2), (Bytes{'O', 'K'}));
    std::uint8_t latch = 0;
    ASSERT_EQ(bridgePort.ReadLatch(&latch), PORT_OK);
    EXPECT_EQ(latch, 0xF7);

    ASSERT_EQ(bridgePort.Close(), PORT_OK);
    const Cp210xUart closed = chip.Uart();
    EXPECT_FALSE(closed.enabled);
    EXPECT_EQ(closed.latch, 0xFB);  // GPIO2 low, GPIO3 high, select 3
    // The count asks the part number on a file of its own, claiming nothing; the kernel's driver
    // is off the interface only while the port is open.
    EXPECT_EQ(chip.Events(), (std::vector<std::string>{"open", "open", "detach 0", "claim 0",
                                                       "release 0", "attach 0"}));

    const std::vector<ReceivedControl> expected = {
        {0xC0, 0xFF, 0x370B, 0, {}},                   // GET_PARTNUM: can it be a Bramlet?
        {0xC0, 0xFF, 0x370B, 0, {}},                   // GET_PARTNUM of the open
        {0x41, 0x00, 0x0001, 0, {}},                   // IFC_ENABLE on
        {0x41, 0x12, 0x000F, 0, {}},                   // PURGE both queues
        {0x41, 0x1E, 0, 0, {0x00, 0xE1, 0x00, 0x00}},  // SET_BAUDRATE 57600
        {0x41, 0x03, 0x0800, 0, {}},                   // SET_LINE_CTL 8N1
        {0x41, 0x13, 0, 0, Bytes(16, 0)},              // SET_FLOW
        {0x40, 0xFF, 0x37E1, 0x0008, {}},              // latch: GPIO3 low
        {0xC0, 0xFF, 0x00C2, 0, {}},                   // read latch
        {0x40, 0xFF, 0x37E1, 0x0004, {}},              // latch: GPIO2 low
        {0x40, 0xFF, 0x37E1, 0x0808, {}},              // latch: GPIO3 high
        {0x40, 0xFF, 0x37E1, 0x0303, {}},              // latch: select 3
        {0x41, 0x12, 0x000F, 0, {}},                   // the port's flush
        {0x41, 0x12, 0x000F, 0, {}},                   // the library's close: PURGE, IFC off
        {0x41, 0x00, 0x0000, 0, {}},
    };
    EXPECT_EQ(chip.VendorControls(), expected);
}

// The kernel gives an interface to one file at a time, so a second program cannot take a dongle
// that is open; it asks the part number, which takes nothing from the first, and sends nothing
// else.
TEST_F(UsbLinkSession, SecondProgramCannotOpenAnOpenDongle) {
    const CEmulatedCp210x& chip = bus.Plug();
    IUsbBridgeLibrary& first = Start();
    BridgeHandle handle = NO_BRIDGE_HANDLE;
    ASSERT_EQ(first.Open(0, &handle), BRIDGE_SUCCESS);
    std::vector<ReceivedControl> received = chip.Controls();

    const auto second = CreateUsbBridgeLibrary();
    BridgeHandle secondHandle = NO_BRIDGE_HANDLE;
    EXPECT_EQ(second->Open(0, &secondHandle), BRIDGE_DEVICE_IO_FAILED);
    received.push_back({0xC0, 0xFF, 0x370B, 0, {}});
    EXPECT_EQ(chip.Controls(), received);
    EXPECT_TRUE(chip.Uart().enabled) << "the first program's port stays as it was";
    EXPECT_EQ(first.Close(handle), BRIDGE_SUCCESS);
    EXPECT_EQ(second->Open(0, &secondHandle), BRIDGE_SUCCESS);
    EXPECT_EQ(second->Close(secondHandle), BRIDGE_SUCCESS);
}

// A removal noticed only through the waits would stall each call until its wait ends: the port's
// own reads and writes wait 65535 ms, every other call at most a control transfer's 1 s. Each call
// is checked against its own wait; a margin below them would fail a slow, loaded run.
constexpr auto PORT_WAIT = std::chrono::milliseconds(65535);
constexpr auto LINK_CONTROL_WAIT = std::chrono::seconds(1);

TEST_F(UsbLinkSession, UnplugDuringReadFailsEveryLaterCallAtOnce) {
    CEmulatedCp210x& chip = bus.Plug();
    IUsbBridgeLibrary& usb = Start();
    ASSERT_EQ(bridgePort.Open(1), PORT_OK);
    const BridgeHandle handle = bridgePort.GetHandle();
    const auto timed = [](const char* name, Clock::duration wait,
                          const std::function<int()>& call) {
        const Clock::time_point start = Clock::now();
        const int result = call();
        EXPECT_LT(Clock::now() - start, wait) << name;
        return result;
    };

    chip.UnplugDuringBulkIn();
    std::uint8_t buffer[64];
    std::uint32_t count = 0;
    EXPECT_EQ(
        timed("Read", PORT_WAIT, [&] { return usb.Read(handle, buffer, sizeof buffer, &count); }),
        BRIDGE_DEVICE_IO_FAILED);
    bus.Unplug(chip);

    std::uint8_t latch = 0;
    std::uint32_t queued = 0;
    std::uint32_t status = 0;
    const std::vector<std::tuple<const char*, Clock::duration, std::function<int()>>> later = {
        {"Read", PORT_WAIT, [&] { return usb.Read(handle, buffer, sizeof buffer, &count); }},
        {"Write", PORT_WAIT, [&] { return usb.Write(handle, buffer, sizeof buffer, &count); }},
        {"CheckRxQueue", LINK_CONTROL_WAIT,
         [&] { return usb.CheckRxQueue(handle, &queued, &status); }},
        {"FlushBuffers", LINK_CONTROL_WAIT, [&] { return usb.FlushBuffers(handle, 1, 1); }},
        {"SetBaudRate", LINK_CONTROL_WAIT, [&] { return usb.SetBaudRate(handle, 57600); }},
        {"ReadLatch", LINK_CONTROL_WAIT, [&] { return usb.ReadLatch(handle, &latch); }},
        {"WriteLatch", LINK_CONTROL_WAIT, [&] { return usb.WriteLatch(handle, 0x08, 0x08); }},
    };
    for (const auto& [name, wait, call] : later) {
        EXPECT_EQ(timed(name, wait, call), BRIDGE_DEVICE_IO_FAILED) << name;
    }
    EXPECT_EQ(timed("Close", LINK_CONTROL_WAIT, [&] { return bridgePort.Close(); }), PORT_FAILED);
    EXPECT_EQ(bridgePort.GetDeviceCount(), 0);
}

// libusb hotplug: a chip plugged in or taken off wakes a waiter long before its time limit, and
// the bus is then as the notice said; with no change the wait lasts its whole time.
TEST_F(UsbLinkSession, AChipArrivingOrLeavingWakesTheWaiterThroughHotplug) {
    // Far beyond a notice's delay even in a loaded sanitizer run: a wait this long was not woken.
    constexpr int LONG_WAIT_MS = 20000;
    constexpr int QUIET_WAIT_MS = 300;
    IUsbBridgeLibrary& usb = Start();
    ASSERT_GE(usb.BridgeChangeFd(), 0);
    const auto waitTimed = [&](int timeoutMs) {
        const Clock::time_point start = Clock::now();
        const bool changed = usb.WaitForBridgeChange(timeoutMs);
        return std::make_pair(changed, Clock::now() - start);
    };

    const auto [quiet, quietWaited] = waitTimed(QUIET_WAIT_MS);
    EXPECT_FALSE(quiet);
    EXPECT_GE(quietWaited, std::chrono::milliseconds(QUIET_WAIT_MS));

    CEmulatedCp210x* chip = nullptr;
    const struct {
        const char* name;
        std::function<void()> change;
        std::uint32_t devices;  // after the notice
    } changes[] = {
        {"plugged in", [&] { chip = &bus.Plug(); }, 1},
        {"taken off", [&] { bus.Unplug(*chip); }, 0},
    };
    for (const auto& each : changes) {
        SCOPED_TRACE(each.name);
        each.change();
        // The descriptor wakes a caller that sleeps on it with others, as the station does.
        pollfd notice = {usb.BridgeChangeFd(), POLLIN, 0};
        EXPECT_EQ(poll(&notice, 1, LONG_WAIT_MS), 1);
        const auto [changed, waited] = waitTimed(LONG_WAIT_MS);
        EXPECT_TRUE(changed);
        EXPECT_LT(waited, std::chrono::milliseconds(LONG_WAIT_MS / 2));
        std::uint32_t count = 99;
        ASSERT_EQ(usb.GetNumDevices(&count), BRIDGE_SUCCESS);
        EXPECT_EQ(count, each.devices);
    }
}

}  // namespace
