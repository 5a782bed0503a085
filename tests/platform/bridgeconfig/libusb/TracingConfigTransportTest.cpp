// The configuration library's USB trace over the recording fake bus: the listing, open, the line of
// each kind of control request and outcome, reset and close, every call passed through unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/bridgeconfig/libusb/TracingConfigTransport.h"
#include "platform/clock/Clock.h"
#include "tests/platform/bridgeconfig/libusb/FakeUsbBus.h"
#include "tests/support/TempDir.h"
#include "tests/support/UntimedTrace.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The fake bus behind the decorator and the trace file, on a clock that stands still.
class CTracedBus {
public:
    CTracedBus() {
        InstallClock(&clock);
        transport = WithUsbTrace(std::unique_ptr<IUsbConfigTransport>(bus),
                                 std::make_shared<CUsbTrace>(dir.File("trace.txt"), err));
    }
    ~CTracedBus() { InstallClock(nullptr); }

    // The lines written, each without its time.
    std::vector<std::string> Lines() const { return UntimedTraceLines(dir.File("trace.txt")); }

    CVirtualClock clock;
    CTempDir dir;
    std::ostringstream err;
    CFakeUsbBus* bus = new CFakeUsbBus;  // owned by the decorator
    std::unique_ptr<IUsbConfigTransport> transport;
};

// One request on an open chip; received: what the caller got (IN) or what went (OUT).
int Send(IUsbConfigDevice& device, UsbSetup setup, Bytes data, Bytes& received) {
    std::size_t transferred = 0;
    const int result = device.Control(setup, data, &transferred);
    received.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(transferred));
    return result;
}

struct DeviceCase {
    const char* name;
    std::function<void(FakeChip&)> arrange;
    std::function<int(IUsbConfigDevice&, Bytes& received)> act;
    int result;
    Bytes received;
    std::string line;
};

void AsShipped(FakeChip&) {}

// The serial number "01" as a string descriptor.
const Bytes SERIAL_01 = {0x06, 0x03, 0x30, 0x00, 0x31, 0x00};
const Bytes DEVICE_DESCRIPTOR = {0x12, 0x01, 0x10, 0x01, 0x00, 0x00, 0x00, 0x40, 0xC4,
                                 0x10, 0x60, 0xEA, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01};

int ReadDeviceDescriptor(IUsbConfigDevice& device, Bytes& received) {
    return Send(device, {0x80, 0x06, 0x0100, 0}, Bytes(18), received);
}

int WriteSerial(IUsbConfigDevice& device, Bytes& received) {
    return Send(device, {0x40, 0xFF, 0x3704, 0}, SERIAL_01, received);
}

const DeviceCase DEVICE_CASES[] = {
    {"PartNumber",
     AsShipped,
     [](IUsbConfigDevice& device, Bytes& received) {
         return Send(device, {0xC0, 0xFF, 0x370B, 0}, Bytes(1), received);
     },
     USB_RESULT_OK,
     {0x03},
     "control C0 FF 370B 0000 1 -> ok 03"},
    {"DescriptorRead", AsShipped, ReadDeviceDescriptor, USB_RESULT_OK, DEVICE_DESCRIPTOR,
     "control 80 06 0100 0000 18 -> ok 1201100100000040C41060EA000101020301"},
    {"ShortDescriptorRead",
     [](FakeChip& chip) { chip.shortBy = 16; },
     ReadDeviceDescriptor,
     USB_RESULT_OK,
     {0x12, 0x01},
     "control 80 06 0100 0000 18 -> ok 1201"},
    {"ValueWrite",
     AsShipped,
     [](IUsbConfigDevice& device, Bytes& received) {
         return Send(device, {0x40, 0xFF, 0x3706, 0x0032}, {}, received);
     },
     USB_RESULT_OK,
     {},
     "control 40 FF 3706 0032 0 -> ok"},
    {"StringWrite", AsShipped, WriteSerial, USB_RESULT_OK, SERIAL_01,
     "control 40 FF 3704 0000 6 060330003100 -> ok"},
    {"ShortStringWrite",
     [](FakeChip& chip) { chip.shortBy = 2; },
     WriteSerial,
     USB_RESULT_OK,
     {0x06, 0x03, 0x30, 0x00},
     "control 40 FF 3704 0000 6 060330003100 -> ok sent 4"},
    {"StalledWrite",
     [](FakeChip& chip) { chip.failWith = USB_RESULT_STALLED; },
     WriteSerial,
     USB_RESULT_STALLED,
     {},
     "control 40 FF 3704 0000 6 060330003100 -> stall"},
    {"UnknownRead",
     AsShipped,
     [](IUsbConfigDevice& device, Bytes& received) {
         return Send(device, {0xC0, 0xFF, 0x3708, 0}, Bytes(1), received);
     },
     USB_RESULT_STALLED,
     {},
     "control C0 FF 3708 0000 1 -> stall"},
    {"TimedOut",
     [](FakeChip& chip) { chip.failWith = USB_RESULT_TIMED_OUT; },
     ReadDeviceDescriptor,
     USB_RESULT_TIMED_OUT,
     {},
     "control 80 06 0100 0000 18 -> timeout"},
    {"Unplugged",
     [](FakeChip& chip) { chip.plugged = false; },
     ReadDeviceDescriptor,
     USB_RESULT_GONE,
     {},
     "control 80 06 0100 0000 18 -> gone"},
    {"Reset",
     AsShipped,
     [](IUsbConfigDevice& device, Bytes&) { return device.Reset(); },
     USB_RESULT_OK,
     {},
     "reset -> ok"},
    {"ResetReenumerated",
     [](FakeChip& chip) { chip.resetResult = USB_RESULT_REENUMERATED; },
     [](IUsbConfigDevice& device, Bytes&) { return device.Reset(); },
     USB_RESULT_REENUMERATED,
     {},
     "reset -> reenumerated"},
};

// Each request between the chip's open and its close.
TEST(TracingConfigTransport, OneLinePerRequestWithItsOutcome) {
    for (const DeviceCase& c : DEVICE_CASES) {
        SCOPED_TRACE(c.name);
        CTracedBus traced;
        const std::shared_ptr<FakeChip> chip = traced.bus->Plug();
        std::unique_ptr<IUsbConfigDevice> device;
        ASSERT_EQ(traced.transport->Open("1-1", &device), USB_RESULT_OK);
        c.arrange(*chip);
        Bytes received;
        EXPECT_EQ(c.act(*device, received), c.result) << "passed through";
        EXPECT_EQ(received, c.received) << "passed through";
        device.reset();
        EXPECT_EQ(traced.Lines(), (std::vector<std::string>{"open 1-1 -> ok", c.line, "close"}));
    }
}

TEST(TracingConfigTransport, RequestsReachTheChipUnchanged) {
    CTracedBus traced;
    const std::shared_ptr<FakeChip> chip = traced.bus->Plug();
    std::unique_ptr<IUsbConfigDevice> device;
    traced.transport->Open("1-1", &device);
    Bytes received;
    WriteSerial(*device, received);
    device->Reset();
    ASSERT_EQ(chip->transfers.size(), 1u);
    EXPECT_EQ(chip->transfers[0].setup.value, 0x3704);
    EXPECT_EQ(chip->transfers[0].sent, SERIAL_01);
    EXPECT_EQ(chip->resets, 1);
}

TEST(TracingConfigTransport, OpenOfAChipNotThere) {
    CTracedBus traced;
    traced.bus->Plug();
    std::unique_ptr<IUsbConfigDevice> device;
    EXPECT_EQ(traced.transport->Open("1-9", &device), USB_RESULT_GONE);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(traced.Lines(), std::vector<std::string>{"open 1-9 -> gone"});
}

// The listing carries what Bramlet Update decides by: identities, strings, part numbers.
TEST(TracingConfigTransport, ListingNamesEveryChipWithWhatWasRead) {
    CTracedBus traced;
    traced.bus->Plug();
    traced.bus->Plug({.location = "1-3",
                      .pid = 0xEA61,
                      .product = u"CP2102 USB to UART",
                      .serial = std::nullopt,
                      .partNumber = 0x02});
    std::vector<UsbBridgeEntry> bridges;
    EXPECT_EQ(traced.transport->ListBridges(&bridges), USB_RESULT_OK);
    EXPECT_EQ(bridges.size(), 2u) << "passed through";
    traced.bus->listResult = USB_RESULT_FAILED;
    EXPECT_EQ(traced.transport->ListBridges(&bridges), USB_RESULT_FAILED);
    EXPECT_EQ(traced.Lines(),
              (std::vector<std::string>{
                  "list -> ok 2",
                  "bridge 1-1 10C4:EA60 part=03 product=Bramlet serial=0020001234",
                  "bridge 1-3 10C4:EA61 part=02 product=CP2102\\x20USB\\x20to\\x20UART",
                  "list -> failed 0",
              }));
}

}  // namespace
