// The link library's USB trace over the recording fake transport: the line of each kind of request
// and outcome, the call passed through unchanged, enumeration traced when it changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/usblink/libusb/TracingUsbTransport.h"
#include "tests/platform/usblink/libusb/FakeUsbTransport.h"
#include "tests/support/TempDir.h"
#include "tests/support/UntimedTrace.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t TIMEOUT_MS = 100;
constexpr std::uint32_t RX_SIZE = 4096;

// The fake behind the decorator, a trace file and the clock its times come from.
class CTracedTransport {
public:
    // The clock is installed before the decorator is built, so trace times come from it from the
    // start. The decorator takes ownership of the fake; the raw pointer stays usable for arranging
    // and inspecting it while transport lives.
    CTracedTransport() {
        InstallClock(&clock);
        transport = WithUsbTrace(std::unique_ptr<IUsbTransport>(fake),
                                 std::make_shared<CUsbTrace>(dir.File("trace.txt"), err));
    }
    // Members are destroyed after this body in reverse order: transport, and with it the fake,
    // goes before the temporary directory that holds the trace file.
    ~CTracedTransport() { InstallClock(nullptr); }

    // The lines written, each without its time.
    std::vector<std::string> Lines() const { return UntimedTraceLines(dir.File("trace.txt")); }
    // The raw file contents, times included.
    std::string Text() const { return CTempDir::Read(dir.File("trace.txt")); }

    // Starts at 7000000, yet trace times count from the start of the trace, not from this value.
    CVirtualClock clock{7000000};
    CTempDir dir;
    std::ostringstream err;
    // Never deleted through this pointer; the unique_ptr built in the constructor owns it.
    CFakeUsbTransport* fake = new CFakeUsbTransport;  // owned by the decorator
    std::unique_ptr<IUsbTransport> transport;
};

// One control transfer on id 10, the first id the fake hands out. The same buffer serves both
// directions: for IN it is sized to the wanted length and takes the reply, for OUT it holds the
// data. Either way received is its first transferred bytes, so Bytes(1) for the 0x370B read yields
// {0x04}.
UsbResult Send(IUsbTransport& usb, UsbSetup setup, Bytes data, Bytes& received) {
    std::uint16_t transferred = 0;
    const UsbResult result = usb.Control(
        10, setup, data.data(), static_cast<std::uint16_t>(data.size()), TIMEOUT_MS, transferred);
    received.assign(data.begin(), data.begin() + transferred);
    return result;
}

// Reads endpoint 0x81 into a 4096-byte buffer; received keeps only the bytes transferred.
UsbResult Receive(IUsbTransport& usb, Bytes& received) {
    std::uint8_t buffer[RX_SIZE];
    std::uint32_t transferred = 0;
    const UsbResult result = usb.BulkIn(10, 0x81, buffer, RX_SIZE, TIMEOUT_MS, transferred);
    received.assign(buffer, buffer + transferred);
    return result;
}

// "Hi\x7F" as the link sends it.
const Bytes WIRE_HI = {0xB7, 0x96, 0x80};

// Writes the three bytes to endpoint 0x01. received is the prefix the transport accepted, {0xB7}
// when bulkOutAccepts is 1.
UsbResult Transmit(IUsbTransport& usb, Bytes& received) {
    std::uint32_t transferred = 0;
    const UsbResult result = usb.BulkOut(10, 0x01, WIRE_HI.data(), 3, TIMEOUT_MS, transferred);
    received.assign(WIRE_HI.begin(), WIRE_HI.begin() + transferred);
    return result;
}

// One traced call: arrange prepares the fake, act calls through the decorator, and result,
// received and line are what must come back and be written. line is the single trace line with its
// time removed.
struct TraceCase {
    const char* name;
    std::function<void(CFakeUsbTransport&)> arrange;
    // Makes one call; received: the bytes the caller got (IN) or that went (OUT).
    std::function<UsbResult(IUsbTransport&, Bytes& received)> act;
    UsbResult result;
    Bytes received;
    std::string line;
};

// For cases whose fake needs no set-up.
void Nothing(CFakeUsbTransport&) {}

const UsbDeviceInfo DEVICE = CFakeUsbTransport::Cp2104();  // bus 3, ports 1.4

// As the cases show, a device is named bus-ports, so 3-1.4. Control lines give request type,
// request, value and index in hex, then the length; OUT data comes before the arrow and IN data
// after the outcome. A latch line first shows the index's low byte, then its high byte, so 0x040C
// prints 0C 04. tx and rx lines give the bytes as escaped text, transferred over asked, then hex,
// with "-" for none.
const TraceCase CASES[] = {
    {"OpenClaims",
     Nothing,
     [](IUsbTransport& usb, Bytes&) {
         UsbDeviceId id = 0;
         return usb.Open(DEVICE, 0, id);
     },
     UsbResult::OK,
     {},
     "open 3-1.4 claim 0 -> ok"},
    {"OpenBusy",
     [](CFakeUsbTransport& fake) { fake.openResult = UsbResult::BUSY; },
     [](IUsbTransport& usb, Bytes&) {
         UsbDeviceId id = 0;
         return usb.Open(DEVICE, 0, id);
     },
     UsbResult::BUSY,
     {},
     "open 3-1.4 claim 0 -> busy"},
    {"InRequest",
     Nothing,
     [](IUsbTransport& usb, Bytes& received) {
         return Send(usb, {0xC0, 0xFF, 0x370B, 0}, Bytes(1), received);
     },
     UsbResult::OK,
     {0x04},
     "control C0 FF 370B 0000 1 -> ok 04"},
    {"OutRequestWithData",
     Nothing,
     [](IUsbTransport& usb, Bytes& received) {
         return Send(usb, {0x41, 0x1E, 0, 0}, {0x00, 0xE1, 0x00, 0x00}, received);
     },
     UsbResult::OK,
     {0x00, 0xE1, 0x00, 0x00},
     "control 41 1E 0000 0000 4 00E10000 -> ok"},
    {"StalledRequest",
     [](CFakeUsbTransport& fake) { fake.controlResults.push_back(UsbResult::STALL); },
     [](IUsbTransport& usb, Bytes& received) {
         return Send(usb, {0xC0, 0xFF, 0x00C2, 0}, Bytes(1), received);
     },
     UsbResult::STALL,
     {},
     "control C0 FF 00C2 0000 1 -> stall"},
    {"LatchWrite",
     Nothing,
     [](IUsbTransport& usb, Bytes& received) {
         return Send(usb, {0x40, 0xFF, 0x37E1, 0x0008}, {}, received);
     },
     UsbResult::OK,
     {},
     "latch 08 00 40 FF 37E1 0008 0 -> ok"},
    {"LatchWriteUnplugged",
     [](CFakeUsbTransport& fake) { fake.Unplug(); },
     [](IUsbTransport& usb, Bytes& received) {
         // The fake is unplugged, so the write returns NO_DEVICE, traced as gone, while mask 0x0C
         // and value 0x04 are still read from the index.
         return Send(usb, {0x40, 0xFF, 0x37E1, 0x040C}, {}, received);
     },
     UsbResult::NO_DEVICE,
     {},
     "latch 0C 04 40 FF 37E1 040C 0 -> gone"},
    {"Purge",
     Nothing,
     [](IUsbTransport& usb, Bytes& received) {
         return Send(usb, {0x41, 0x12, 0x000F, 0}, {}, received);
     },
     UsbResult::OK,
     {},
     "flush 41 12 000F 0000 0 -> ok"},
    {"BulkOut", Nothing, Transmit, UsbResult::OK, WIRE_HI, "tx Hi\\x7F -> ok 3/3 B79680"},
    {"BulkOutShort",
     [](CFakeUsbTransport& fake) { fake.bulkOutAccepts = 1; },
     Transmit,
     UsbResult::OK,
     {0xB7},
     "tx Hi\\x7F -> ok 1/3 B79680"},
    {"BulkOutTimedOut",
     [](CFakeUsbTransport& fake) {
         // Nothing is accepted and the write times out; the line still lists all three bytes
         // offered, with 0/3 transferred.
         fake.bulkOutAccepts = 0;
         fake.bulkOutResult = UsbResult::TIMEOUT;
     },
     Transmit,
     UsbResult::TIMEOUT,
     {},
     "tx Hi\\x7F -> timeout 0/3 B79680"},
    // A raw 0x00 on the wire, then "[ok]\n".
    {"BulkIn",
     [](CFakeUsbTransport& fake) {
         // Six bytes arrive in one read into the 4096-byte buffer, hence 6/4096.
         fake.bulkIn.push_back({UsbResult::OK, {0x00, 0xA4, 0x90, 0x94, 0xA2, 0xF5}});
     },
     Receive,
     UsbResult::OK,
     {0x00, 0xA4, 0x90, 0x94, 0xA2, 0xF5},
     "rx \\xFF[ok]\\n -> ok 6/4096 00A49094A2F5"},
    {"BulkInNothing", Nothing, Receive, UsbResult::TIMEOUT, {}, "rx -> timeout 0/4096 -"},
    {"BulkInUnplugged",
     [](CFakeUsbTransport& fake) { fake.Unplug(); },
     Receive,
     UsbResult::NO_DEVICE,
     {},
     "rx -> gone 0/4096 -"},
    {"QuestionUnclaimed",
     Nothing,
     [](IUsbTransport& usb, Bytes& received) {
         std::uint8_t part = 0;
         std::uint16_t transferred = 0;
         const UsbResult result = usb.ControlInUnclaimed(DEVICE, {0xC0, 0xFF, 0x370B, 0}, &part, 1,
                                                         TIMEOUT_MS, transferred);
         received.assign(&part, &part + transferred);
         return result;
     },
     UsbResult::OK,
     {0x04},
     "ask 3-1.4 C0 FF 370B 0000 1 -> ok 04"},
    {"QuestionWithoutPermission",
     [](CFakeUsbTransport& fake) { fake.questionResult = UsbResult::ACCESS; },
     [](IUsbTransport& usb, Bytes&) {
         std::uint8_t part = 0;
         std::uint16_t transferred = 0;
         return usb.ControlInUnclaimed(DEVICE, {0xC0, 0xFF, 0x370B, 0}, &part, 1, TIMEOUT_MS,
                                       transferred);
     },
     UsbResult::ACCESS,
     {},
     "ask 3-1.4 C0 FF 370B 0000 1 -> access"},
    {"String",
     [](CFakeUsbTransport& fake) { fake.strings[2] = u"Bramlet Caf\u00e9"; },
     [](IUsbTransport& usb, Bytes&) {
         // The é is written as its UTF-8 bytes, escaped as \xC3\xA9.
         std::u16string text;
         return usb.ReadString(DEVICE, 2, text);
     },
     UsbResult::OK,
     {},
     "string 3-1.4 2 -> ok Bramlet Caf\\xC3\\xA9"},
    {"StringFailed",
     [](CFakeUsbTransport& fake) { fake.stringResult = UsbResult::FAILED; },
     [](IUsbTransport& usb, Bytes&) {
         std::u16string text;
         return usb.ReadString(DEVICE, 3, text);
     },
     UsbResult::FAILED,
     {},
     "string 3-1.4 3 -> failed"},
    {"Close",
     Nothing,
     [](IUsbTransport& usb, Bytes&) {
         // Close returns nothing; OK is returned only to fit the table, and the line is just
         // "close".
         usb.Close(10);
         return UsbResult::OK;
     },
     UsbResult::OK,
     {},
     "close"},
};

// A fresh traced transport per case, so each trace file holds only that case's line. The first two
// expectations check that the decorator hands back the call's result and bytes untouched.
TEST(TracingUsbTransport, OneLinePerRequestWithItsOutcome) {
    for (const TraceCase& c : CASES) {
        SCOPED_TRACE(c.name);
        CTracedTransport traced;
        c.arrange(*traced.fake);
        Bytes received;
        EXPECT_EQ(c.act(*traced.transport, received), c.result) << "passed through";
        EXPECT_EQ(received, c.received) << "passed through";
        EXPECT_EQ(traced.Lines(), std::vector<std::string>{c.line});
    }
}

// Checks through the fake's own records, not the trace, that the 16 control bytes and the 3 bulk
// bytes arrive exactly as given.
TEST(TracingUsbTransport, OutDataReachesTheTransportUnchanged) {
    CTracedTransport traced;
    Bytes received;
    Send(*traced.transport, {0x41, 0x13, 0, 0}, Bytes(16, 0x5A), received);
    Transmit(*traced.transport, received);
    ASSERT_EQ(traced.fake->controls.size(), 1u);
    EXPECT_EQ(traced.fake->controls[0].data, Bytes(16, 0x5A));
    EXPECT_EQ(traced.fake->written, WIRE_HI);
}

// Times are clock time since the trace began, in whole thousands of clock units, truncated. After
// 999 the rx line says 0; after 2499 the close line says 2.
TEST(TracingUsbTransport, TimesCountFromTheTraceStart) {
    CTracedTransport traced;
    Bytes received;
    traced.clock.Advance(999);
    Receive(*traced.transport, received);
    traced.clock.Advance(1500);
    traced.transport->Close(10);
    EXPECT_EQ(traced.Text(), "0 rx -> timeout 0/4096 -\n2 close\n");
}

// Quillon counts the dongles every 100 ms: an unchanged bus adds nothing.
TEST(TracingUsbTransport, EnumerationTracedWhenItChanges) {
    // A second device on bus 1, address 12, ports 2, product 0xEA61, so one enumeration finds two.
    CTracedTransport traced;
    UsbDeviceInfo other = CFakeUsbTransport::Cp2104();
    other.bus = 1;
    other.address = 12;
    other.ports = {2};
    other.pid = 0xEA61;
    traced.fake->devices.push_back(other);
    std::vector<UsbDeviceInfo> devices;
    // Three identical results give one enumerate line plus its two device lines. Each device line
    // shows bus-ports, vendor:product and a path built from bus and address, so 1 and 12 give
    // /dev/bus/usb/001/012.
    for (int count = 0; count < 3; ++count) {
        EXPECT_EQ(traced.transport->Enumerate(devices), UsbResult::OK);
    }
    EXPECT_EQ(devices.size(), 2u);
    // After Unplug the fake returns OK with no devices; the first such call is traced and the
    // repeat is not. A change of result alone, to FAILED with still zero devices, is traced again.
    traced.fake->Unplug();
    traced.transport->Enumerate(devices);
    traced.transport->Enumerate(devices);
    traced.fake->enumerateResult = UsbResult::FAILED;
    traced.transport->Enumerate(devices);
    EXPECT_EQ(traced.Lines(), (std::vector<std::string>{
                                  "enumerate -> ok 2",
                                  "device 3-1.4 10C4:EA60 /dev/bus/usb/003/007",
                                  "device 1-2 10C4:EA61 /dev/bus/usb/001/012",
                                  "enumerate -> ok 0",
                                  "enumerate -> failed 0",
                              }));
}

}  // namespace
