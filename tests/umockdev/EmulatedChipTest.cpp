// The emulated CP210x through the configuration library's libusb transport: faults a dongle update
// meets, re-enumeration after a port reset, the check against requests no host may send.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bridgeconfig/libusb/LibusbConfigTransport.h"
#include "tests/umockdev/ChipContents.h"
#include "tests/umockdev/UsbTestbed.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr std::uint8_t CP2103 = 0x03;
constexpr std::uint8_t CP2104 = 0x04;
// Port 2, where a chip is plugged in unless its setup says otherwise.
constexpr const char* LOCATION = "1-2";
constexpr std::uint16_t LANGID_US_ENGLISH = 0x0409;
constexpr auto LIST_POLL = 20ms;

// The chip as plugged in.
const Cp210xIdentity PLUGGED;

// One customisation write, and how it changes what the chip holds once kept.
struct Write {
    const char* name;
    std::uint16_t value;
    std::uint16_t index;
    Bytes data;
    void (*change)(Cp210xIdentity&);
};

const Write WRITE_VID = {"VID", 0x3701, 0x1234, {}, [](Cp210xIdentity& id) { id.vid = 0x1234; }};
const Write WRITE_PID = {"PID", 0x3702, 0xEA61, {}, [](Cp210xIdentity& id) { id.pid = 0xEA61; }};
const Write WRITE_PRODUCT = {"product", 0x3703, 0, StringDescriptor("Bramlet"),
                           [](Cp210xIdentity& id) { id.product = "Bramlet"; }};
const Write WRITE_SERIAL = {"serial", 0x3704, 0, StringDescriptor("0020000100"),
                          [](Cp210xIdentity& id) { id.serial = "0020000100"; }};
const Write WRITE_MAX_POWER = {
    "max power", 0x3706, 50, {}, [](Cp210xIdentity& id) { id.maxPower = 50; }};
const Write WRITE_VERSION = {
    "version", 0x3707, 0x0200, {}, [](Cp210xIdentity& id) { id.version = 0x0200; }};
const Write* const WRITES[] = {&WRITE_VID,    &WRITE_PID,       &WRITE_PRODUCT,
                               &WRITE_SERIAL, &WRITE_MAX_POWER, &WRITE_VERSION};

int Send(IUsbConfigDevice& device, const Write& write, std::size_t* transferred) {
    Bytes data = write.data;
    return device.Control({0x40, 0xFF, write.value, write.index}, data, transferred);
}

std::optional<Bytes> ReadDescriptor(IUsbConfigDevice& device, std::uint16_t value,
                                    std::uint16_t index) {
    Bytes bytes(255);
    std::size_t transferred = 0;
    if (device.Control({0x80, 0x06, value, index}, bytes, &transferred) != USB_RESULT_OK) {
        return std::nullopt;
    }
    bytes.resize(transferred);
    return bytes;
}

std::string TextOf(const Bytes& descriptor) {
    std::string text;
    for (std::size_t i = 2; i + 1 < descriptor.size(); i += 2) {
        text.push_back(static_cast<char>(descriptor[i]));
    }
    return text;
}

std::uint16_t Le16(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// What the chip answers now, read as Bramlet Update proves what it kept: the device and
// configuration descriptors, the product and serial strings. Nothing when a read fails.
std::optional<Cp210xIdentity> ReadLive(IUsbConfigDevice& device) {
    const std::optional<Bytes> descriptor = ReadDescriptor(device, 0x0100, 0);
    const std::optional<Bytes> config = ReadDescriptor(device, 0x0200, 0);
    const std::optional<Bytes> product = ReadDescriptor(device, 0x0302, LANGID_US_ENGLISH);
    const std::optional<Bytes> serial = ReadDescriptor(device, 0x0303, LANGID_US_ENGLISH);
    if (!descriptor || !config || !product || !serial || descriptor->size() < 18 ||
        config->size() < 9) {
        return std::nullopt;
    }
    Cp210xIdentity identity;
    identity.vid = Le16(*descriptor, 8);
    identity.pid = Le16(*descriptor, 10);
    identity.version = Le16(*descriptor, 12);
    identity.maxPower = (*config)[8];
    identity.product = TextOf(*product);
    identity.serial = TextOf(*serial);
    return identity;
}

// The search after a reset, as Bramlet Update makes it: lists the bridges, opens the one listed
// at the location and reads what it answers, until that is what is expected or the time is up.
bool FoundAgain(IUsbConfigTransport& transport, const Cp210xIdentity& expected,
                std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        std::vector<UsbBridgeEntry> bridges;
        const bool listed =
            transport.ListBridges(&bridges) == USB_RESULT_OK &&
            std::any_of(bridges.begin(), bridges.end(), [&](const UsbBridgeEntry& bridge) {
                return bridge.location == LOCATION && bridge.vid == expected.vid &&
                       bridge.pid == expected.pid;
            });
        std::unique_ptr<IUsbConfigDevice> device;
        if (listed && transport.Open(LOCATION, &device) == USB_RESULT_OK &&
            ReadLive(*device) == expected) {
            return true;
        }
        std::this_thread::sleep_for(LIST_POLL);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

Cp210xSetup SetupOfPart(std::uint8_t partNumber) {
    Cp210xSetup setup;
    setup.partNumber = partNumber;
    return setup;
}

class EmulatedChip : public testing::Test {
protected:
    // The transport, started with the chip plugged in, and the chip opened through it.
    void Start() {
        transport = CreateLibusbConfigTransport();
        ASSERT_NE(transport, nullptr);
        ASSERT_EQ(transport->Open(LOCATION, &device), USB_RESULT_OK);
    }
    void Stop() {
        device.reset();
        transport.reset();
    }

    CUsbTestbed bus;  // goes last: the transport is closed before it
    std::unique_ptr<IUsbConfigTransport> transport;
    std::unique_ptr<IUsbConfigDevice> device;
};

struct FaultCase {
    const char* name;
    std::uint8_t part;
    // Puts the fault on the write with this wValue; none for a fault of the part.
    void (*fault)(Cp210xSetup&, std::uint16_t value);
    int faultedResult;
    bool faultedKept;
    int othersResult;  // of the writes without the fault
    bool othersKept;
};

void SilentOn(Cp210xSetup& setup, std::uint16_t value) {
    setup.silentWrites = {value};
}
void StalledOn(Cp210xSetup& setup, std::uint16_t value) {
    setup.stalledWrites = {value};
}

const FaultCase FAULT_CASES[] = {
    // name, part, fault, faulted write's result and kept, other writes' result and kept
    {"CP2103 keeps every write", CP2103, nullptr, USB_RESULT_OK, true, USB_RESULT_OK, true},
    {"silent write", CP2103, SilentOn, USB_RESULT_OK, false, USB_RESULT_OK, true},
    {"stalled write", CP2103, StalledOn, USB_RESULT_STALLED, false, USB_RESULT_OK, true},
    {"programmed CP2104", CP2104, nullptr, USB_RESULT_STALLED, false, USB_RESULT_STALLED, false},
};

// Every write in turn carries the fault while the others are sent beside it; nothing written
// shows before the chip re-reads its memory at a reset.
TEST_F(EmulatedChip, CustomisationWritesMeetTheirFaults) {
    for (const FaultCase& fault : FAULT_CASES) {
        for (const Write* faulted : WRITES) {
            SCOPED_TRACE(std::string(fault.name) + ", fault on the " + faulted->name);
            Cp210xSetup setup = SetupOfPart(fault.part);
            if (fault.fault != nullptr) {
                fault.fault(setup, faulted->value);
            }
            CEmulatedCp210x& chip = bus.Plug(setup);
            ASSERT_NO_FATAL_FAILURE(Start());

            Cp210xIdentity expected = PLUGGED;
            for (const Write* write : WRITES) {
                const bool isFaulted = write == faulted;
                std::size_t transferred = 0;
                const int result = Send(*device, *write, &transferred);
                EXPECT_EQ(result, isFaulted ? fault.faultedResult : fault.othersResult)
                    << write->name;
                if (result == USB_RESULT_OK) {
                    EXPECT_EQ(transferred, write->data.size()) << write->name;
                }
                if (isFaulted ? fault.faultedKept : fault.othersKept) {
                    write->change(expected);
                }
            }
            EXPECT_EQ(chip.Stored(), expected);
            EXPECT_EQ(ReadLive(*device), PLUGGED);

            Stop();
            bus.Unplug(chip);
        }
    }
}

struct ResetCase {
    const char* name;
    const Write* write;  // before the reset; none for a chip that holds what it shows
    bool reenumerates;
};

// The kernel compares the device and configuration descriptors and, of the strings, only the
// serial number.
const ResetCase RESET_CASES[] = {
    {"nothing written", nullptr, false},
    {"product", &WRITE_PRODUCT, false},
    {"PID", &WRITE_PID, true},
    {"serial", &WRITE_SERIAL, true},
    {"version", &WRITE_VERSION, true},
    {"max power", &WRITE_MAX_POWER, true},
};

TEST_F(EmulatedChip, PortResetReenumeratesOnChangedDescriptors) {
    for (const ResetCase& reset : RESET_CASES) {
        SCOPED_TRACE(reset.name);
        CEmulatedCp210x& chip = bus.Plug(SetupOfPart(CP2103));
        ASSERT_NO_FATAL_FAILURE(Start());
        const std::string node = bus.NodeOf(chip);
        std::size_t transferred = 0;
        if (reset.write != nullptr) {
            ASSERT_EQ(Send(*device, *reset.write, &transferred), USB_RESULT_OK);
        }

        if (reset.reenumerates) {
            EXPECT_EQ(device->Reset(), USB_RESULT_REENUMERATED);
            // The old handle now reaches a device gone.
            Bytes descriptor(18);
            EXPECT_EQ(device->Control({0x80, 0x06, 0x0100, 0}, descriptor, &transferred),
                      USB_RESULT_GONE);
            device.reset();
            EXPECT_TRUE(FoundAgain(*transport, chip.Stored(), 3s));
            ASSERT_TRUE(bus.WaitUntilBack(chip, 0ms));
            EXPECT_NE(bus.NodeOf(chip), node);
        } else {
            // The same device stays; it answers with the product string it now holds.
            EXPECT_EQ(device->Reset(), USB_RESULT_OK);
            EXPECT_EQ(ReadLive(*device), chip.Stored());
            EXPECT_EQ(bus.NodeOf(chip), node);
        }
        EXPECT_EQ(chip.Enumerated(), chip.Stored());

        Stop();
        bus.Unplug(chip);
    }
}

TEST_F(EmulatedChip, ChipThatDoesNotComeBackIsNotListedAgain) {
    Cp210xSetup setup = SetupOfPart(CP2103);
    setup.returnsAfterReset = false;
    CEmulatedCp210x& chip = bus.Plug(setup);
    ASSERT_NO_FATAL_FAILURE(Start());
    std::size_t transferred = 0;
    ASSERT_EQ(Send(*device, WRITE_PID, &transferred), USB_RESULT_OK);

    EXPECT_EQ(device->Reset(), USB_RESULT_REENUMERATED);
    device.reset();
    EXPECT_FALSE(FoundAgain(*transport, chip.Stored(), 1500ms));
    std::vector<UsbBridgeEntry> bridges;
    ASSERT_EQ(transport->ListBridges(&bridges), USB_RESULT_OK);
    EXPECT_TRUE(bridges.empty());
    EXPECT_FALSE(bus.IsPlugged(chip));
    EXPECT_FALSE(bus.WaitUntilBack(chip, 0ms));
}

// Reading the lock byte is harmless: an unlocked chip answers 0xFF.
TEST_F(EmulatedChip, LockByteReadsUnlocked) {
    const CEmulatedCp210x& chip = bus.Plug(SetupOfPart(CP2103));
    ASSERT_NO_FATAL_FAILURE(Start());
    Bytes lock(1);
    std::size_t transferred = 0;
    ASSERT_EQ(device->Control({0xC0, 0xFF, 0x370A, 0}, lock, &transferred), USB_RESULT_OK);
    EXPECT_EQ(transferred, 1u);
    EXPECT_EQ(lock, Bytes{0xFF});
    EXPECT_TRUE(chip.NeverSendReceived().empty());
}

struct NeverSendCase {
    const char* name;
    UsbSetup setup;
    Bytes data;
    const char* reported;
};

const NeverSendCase NEVER_SEND_CASES[] = {
    {"lock byte", {0x40, 0xFF, 0x370A, 0x00F0}, {}, "wValue 0x370a wIndex 0x00f0"},
    {"lock byte to the interface", {0x41, 0xFF, 0x370A, 0}, {0xF0}, "wValue 0x370a"},
    {"whole EEPROM", {0x40, 0xFF, 0x3709, 0}, Bytes(64, 0xFF), "wValue 0x3709"},
};

// Every testbed checks its chips as it goes; here the check must fail the test once per request
// sent, and the chip stalls the request.
TEST(EmulatedChipNeverSend, TestbedFailsTheTestThatSentIt) {
    for (const NeverSendCase& request : NEVER_SEND_CASES) {
        SCOPED_TRACE(request.name);
        auto bus = std::make_unique<CUsbTestbed>();
        CEmulatedCp210x& chip = bus->Plug(SetupOfPart(CP2103));
        {
            const std::unique_ptr<IUsbConfigTransport> transport = CreateLibusbConfigTransport();
            ASSERT_NE(transport, nullptr);
            std::unique_ptr<IUsbConfigDevice> device;
            ASSERT_EQ(transport->Open(LOCATION, &device), USB_RESULT_OK);
            Bytes data = request.data;
            std::size_t transferred = 0;
            EXPECT_EQ(device->Control(request.setup, data, &transferred), USB_RESULT_STALLED);
        }
        EXPECT_EQ(chip.NeverSendReceived().size(), 1u);
        EXPECT_EQ(chip.Stored(), PLUGGED);
        EXPECT_NONFATAL_FAILURE(bus.reset(), request.reported);
    }
}

}  // namespace
