// The control requests each bridge operation puts on the bus, byte for byte, per part number.
#include <functional>

#include "tests/platform/usblink/libusb/Cp210xBridgeFixture.h"

namespace {

using Action = std::function<int(IUsbBridgeLibrary&, BridgeHandle)>;

// One row of the table: the part number opened, the call made on the handle, the status it must
// return, and every control request it must put on the bus, in order. An empty list means the call
// is rejected before any transfer.
struct RequestCase {
    const char* name;
    std::uint8_t part;
    Action action;
    int status;
    std::vector<RecordedControl> requests;
};

// Builds the record of a host-to-device request. The length is taken from the data, so a request
// without a data stage records length 0, which matches what the fake stores for OUT transfers.
RecordedControl Out(std::uint8_t type, std::uint8_t request, std::uint16_t value,
                    std::uint16_t index, std::vector<std::uint8_t> data = {}) {
    const auto length = static_cast<std::uint16_t>(data.size());
    return {{type, request, value, index}, std::move(data), length};
}
// IN requests are recorded with request 0xFF and no data, because the fake keeps only the setup
// and the requested length for them.
RecordedControl In(std::uint8_t type, std::uint16_t value, std::uint16_t index,
                   std::uint16_t length) {
    return {{type, 0xFF, value, index}, {}, length};
}

// Each of these factories binds its arguments by copy into an Action. The table can then hold
// calls with their parameters and run them later on whatever handle the row opens.
Action Flush(std::uint8_t transmit, std::uint8_t receive) {
    return
        [=](IUsbBridgeLibrary& l, BridgeHandle h) { return l.FlushBuffers(h, transmit, receive); };
}
Action Baud(std::uint32_t rate) {
    return [=](IUsbBridgeLibrary& l, BridgeHandle h) { return l.SetBaudRate(h, rate); };
}
Action Line(std::uint16_t control) {
    return [=](IUsbBridgeLibrary& l, BridgeHandle h) { return l.SetLineControl(h, control); };
}
Action Flow(std::uint8_t cts, std::uint8_t rts, std::uint8_t dtr, std::uint8_t dsr,
            std::uint8_t dcd, bool xonXoff) {
    return [=](IUsbBridgeLibrary& l, BridgeHandle h) {
        return l.SetFlowControl(h, cts, rts, dtr, dsr, dcd, xonXoff);
    };
}
Action Latch(std::uint8_t mask, std::uint8_t value) {
    return [=](IUsbBridgeLibrary& l, BridgeHandle h) { return l.WriteLatch(h, mask, value); };
}
// ReadLatch and Close already have the Action signature, so tables hold them directly. The latch
// value read here is dropped; only the status is checked.
int ReadLatch(IUsbBridgeLibrary& l, BridgeHandle h) {
    std::uint8_t latch = 0;
    return l.ReadLatch(h, &latch);
}
int Close(IUsbBridgeLibrary& l, BridgeHandle h) {
    return l.Close(h);
}

// Builds the flow-control data stage: four 32-bit little-endian words with only the low byte set,
// the limit filling both the third and fourth. The rows expect RTS code 2 to put 0x80 and code 3
// to put 0xC0 into the replace byte, XON/XOFF to add 0x03 there with a limit of 128, and DTR code
// 1 to give handshake 0x01.
std::vector<std::uint8_t> Flow16(std::uint8_t handshake, std::uint8_t replace, std::uint8_t limit) {
    return {handshake, 0, 0, 0, replace, 0, 0, 0, limit, 0, 0, 0, limit, 0, 0, 0};
}

// Flush codes combine: transmit 0x05 and receive 0x0A give 0x0F for both, and nothing to flush
// sends nothing. The baud data is the rate little-endian: 57600 = 0xE100 gives 00 E1 00 00, and
// 3000000 = 0x2DC6C0 gives C0 C6 2D 00. Line control goes out unchanged as the value; its high
// byte is the data bits and the low byte's nibbles are parity and stop code, so 0x0722 is 7E2.
const RequestCase REQUEST_CASES[] = {
    {"close purges both queues then disables the UART",
     0x04,
     Close,
     BRIDGE_SUCCESS,
     {Out(0x41, 0x12, 0x000F, 0), Out(0x41, 0x00, 0, 0)}},
    {"flush both", 0x04, Flush(1, 1), BRIDGE_SUCCESS, {Out(0x41, 0x12, 0x000F, 0)}},
    {"flush transmit", 0x04, Flush(1, 0), BRIDGE_SUCCESS, {Out(0x41, 0x12, 0x0005, 0)}},
    {"flush receive", 0x04, Flush(0, 1), BRIDGE_SUCCESS, {Out(0x41, 0x12, 0x000A, 0)}},
    {"flush nothing", 0x04, Flush(0, 0), BRIDGE_SUCCESS, {}},
    {"baud 57600",
     0x04,
     Baud(57600),
     BRIDGE_SUCCESS,
     {Out(0x41, 0x1E, 0, 0, {0x00, 0xE1, 0x00, 0x00})}},
    {"baud 3M on a CP2102N",
     0x20,
     Baud(3000000),
     BRIDGE_SUCCESS,
     {Out(0x41, 0x1E, 0, 0, {0xC0, 0xC6, 0x2D, 0x00})}},
    {"baud 3M beyond a CP2104", 0x04, Baud(3000000), BRIDGE_INVALID_BAUDRATE, {}},
    {"baud 0", 0x04, Baud(0), BRIDGE_INVALID_BAUDRATE, {}},
    {"line 8N1", 0x04, Line(0x0800), BRIDGE_SUCCESS, {Out(0x41, 0x03, 0x0800, 0)}},
    {"line 7E2", 0x04, Line(0x0722), BRIDGE_SUCCESS, {Out(0x41, 0x03, 0x0722, 0)}},
    {"line 9 data bits", 0x04, Line(0x0900), BRIDGE_INVALID_PARAMETER, {}},
    {"line parity 5", 0x04, Line(0x0850), BRIDGE_INVALID_PARAMETER, {}},
    {"line stop code 3", 0x04, Line(0x0803), BRIDGE_INVALID_PARAMETER, {}},
    {"no flow control: sixteen zero bytes",
     0x04,
     Flow(0, 0, 0, 0, 0, false),
     BRIDGE_SUCCESS,
     {Out(0x41, 0x13, 0, 0, Flow16(0x00, 0x00, 0))}},
    {"every handshake and XON/XOFF",
     0x04,
     Flow(1, 2, 2, 1, 1, true),
     BRIDGE_SUCCESS,
     {Out(0x41, 0x13, 0, 0, Flow16(0x3A, 0x83, 128))}},
    {"DTR held active, RTS transmit-active",
     0x04,
     Flow(0, 3, 1, 0, 0, false),
     BRIDGE_SUCCESS,
     {Out(0x41, 0x13, 0, 0, Flow16(0x01, 0xC0, 0))}},
    {"CTS code out of range", 0x04, Flow(2, 0, 0, 0, 0, false), BRIDGE_INVALID_PARAMETER, {}},
    {"RTS code out of range", 0x04, Flow(0, 4, 0, 0, 0, false), BRIDGE_INVALID_PARAMETER, {}},
    {"DTR code out of range", 0x04, Flow(0, 0, 3, 0, 0, false), BRIDGE_INVALID_PARAMETER, {}},
};

// Each row opens a fresh handle with OpenPart and closes it afterwards. The expected lists hold
// only the action's own requests. SCOPED_TRACE names the failing row.
TEST_F(Cp210xBridgeTest, EachOperationSendsItsRequest) {
    for (const RequestCase& c : REQUEST_CASES) {
        SCOPED_TRACE(c.name);
        const BridgeHandle handle = OpenPart(c.part);
        EXPECT_EQ(c.action(library, handle), c.status);
        EXPECT_EQ(usb->controls, c.requests);
        library.Close(handle);
    }
}

// Opens device 0 directly rather than through OpenPart, so every request of the open is seen.
// First comes the one-byte IN at value 0x370B, which the fake answers with its default 0x04, then
// OUT request 0x00 with value 1. Interface 0 must be the one claimed.
TEST_F(Cp210xBridgeTest, OpenReadsThePartNumberThenEnablesTheUart) {
    BridgeHandle handle = NO_BRIDGE_HANDLE;
    ASSERT_EQ(library.Open(0, &handle), BRIDGE_SUCCESS);
    EXPECT_NE(handle, NO_BRIDGE_HANDLE);
    EXPECT_EQ(usb->claimedInterface, 0);
    EXPECT_EQ(usb->controls,
              (std::vector<RecordedControl>{In(0xC0, 0x370B, 0, 1), Out(0x41, 0x00, 1, 0)}));
}

// The latch requests of the parts a Bramlet is built on.
TEST_F(Cp210xBridgeTest, LatchRequestsFollowThePartNumber) {
    struct LatchCase {
        std::uint8_t part;
        Action action;
        std::vector<RecordedControl> requests;
    };
    // Latch writes put the mask in the index's low byte and value & mask in its high byte. Mask
    // 0x04 with value 0xFF gives 0x0404; mask 0x03 with value 0x01 gives 0x0103. Reads are the
    // same one-byte IN at value 0x00C2 for every part listed.
    const LatchCase cases[] = {
        {0x03, Latch(0x08, 0x00), {Out(0x40, 0xFF, 0x37E1, 0x0008)}},
        {0x04, Latch(0x03, 0x01), {Out(0x40, 0xFF, 0x37E1, 0x0103)}},
        {0x04, Latch(0x04, 0xFF), {Out(0x40, 0xFF, 0x37E1, 0x0404)}},
        {0x22, Latch(0x08, 0x08), {Out(0x40, 0xFF, 0x37E1, 0x0808)}},
        {0x03, ReadLatch, {In(0xC0, 0x00C2, 0, 1)}},
        {0x04, ReadLatch, {In(0xC0, 0x00C2, 0, 1)}},
        {0x20, ReadLatch, {In(0xC0, 0x00C2, 0, 1)}},
    };
    for (const LatchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "part " << int{c.part});
        // Set before each OpenPart. The fake copies at most the requested length, so a one-byte
        // read of this two-byte reply gets only 0x5A.
        usb->inReplies[0x00C2] = {0x5A, 0x01};
        const BridgeHandle handle = OpenPart(c.part);
        EXPECT_EQ(c.action(library, handle), BRIDGE_SUCCESS);
        EXPECT_EQ(usb->controls, c.requests);
        library.Close(handle);
    }
}

// For each part, the single reply byte must come back unchanged as the latch value.
TEST_F(Cp210xBridgeTest, ReadLatchGivesGpio0To7) {
    const std::pair<std::uint8_t, std::vector<std::uint8_t>> cases[] = {
        {0x03, {0x0B}}, {0x04, {0xF4}}, {0x21, {0x5A}}};
    for (const auto& [part, reply] : cases) {
        usb->inReplies[0x00C2] = reply;
        const BridgeHandle handle = OpenPart(part);
        std::uint8_t latch = 0;
        ASSERT_EQ(library.ReadLatch(handle, &latch), BRIDGE_SUCCESS);
        EXPECT_EQ(latch, reply.front());
        library.Close(handle);
    }
}

// Older CP2101-3 firmware may refuse SET_BAUDRATE; those parts take the legacy divisor.
TEST_F(Cp210xBridgeTest, RefusedBaudRateFallsBackToTheDivisorOnOlderPartsOnly) {
    // Part 0x03 must follow a stalled baud request with the divisor request and succeed. Part 0x04
    // must report the stall as BRIDGE_DEVICE_IO_FAILED with no second request.
    const std::pair<std::uint8_t, int> cases[] = {{0x03, BRIDGE_SUCCESS},
                                                  {0x04, BRIDGE_DEVICE_IO_FAILED}};
    for (const auto& [part, status] : cases) {
        const BridgeHandle handle = OpenPart(part);
        // Queued after OpenPart, so only the first transfer of SetBaudRate stalls. The fake
        // answers OK afterwards, which lets the divisor request succeed.
        usb->controlResults = {UsbResult::STALL};
        EXPECT_EQ(library.SetBaudRate(handle, 57600), status);
        std::vector<RecordedControl> expected{Out(0x41, 0x1E, 0, 0, {0x00, 0xE1, 0x00, 0x00})};
        if (status == BRIDGE_SUCCESS) {
            expected.push_back(Out(0x41, 0x01, 64, 0));  // 3686400 / 57600
        }
        EXPECT_EQ(usb->controls, expected);
        library.Close(handle);
    }
}

}  // namespace
