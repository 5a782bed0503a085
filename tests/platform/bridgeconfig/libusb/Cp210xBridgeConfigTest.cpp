// The CP210x configuration library against the recording fake transport: the bytes each operation
// sends, the part check before any write, the values read back, the refusals, the list order, and
// every failure of the bus mapped to a status.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/bridgeconfig/libusb/Cp210xBridgeConfig.h"
#include "tests/platform/bridgeconfig/libusb/FakeUsbBus.h"

namespace {

using Operation = std::function<int(IBridgeConfigLibrary&, BridgeConfigHandle)>;

// Pairs a call on an open handle with the name that the loops below stream into each failure
// message, so a failed expectation says which operation it came from.
struct NamedOperation {
    const char* name;
    Operation operation;
};

// Compares the four setup fields that the tests check with EXPECT_TRUE: request type, request,
// value and index. A transfer's length and data bytes are checked separately.
bool operator==(const UsbSetup& a, const UsbSetup& b) {
    return a.requestType == b.requestType && a.request == b.request && a.value == b.value &&
           a.index == b.index;
}

// The port configuration the update writes: the bytes 54 CE FF CB 54 CE 00.
constexpr BridgePortConfig FIXED = {0xCE54, 0xCBFF, 0xCE54, 0x00};
// The chip's 13-byte block holding it: mode, reset latch and suspend latch words at 0, 4 and 10,
// the enhanced-function byte at 12.
const std::vector<std::uint8_t> FIXED_BLOCK = {0x54, 0xCE, 0, 0,    0xFF, 0xCB, 0,
                                               0,    0,    0, 0x54, 0xCE, 0x00};

// Calls SetProductString when product is true, otherwise SetSerialNumber, and passes the text's
// size as the length argument.
int SetText(IBridgeConfigLibrary& library, BridgeConfigHandle handle, bool product,
            const std::string& text, bool isAscii = true) {
    // The length travels as one byte, so every text these tests pass is shorter than 256
    // characters; the longest here is 127.
    const auto length = static_cast<std::uint8_t>(text.size());
    return product ? library.SetProductString(handle, text.c_str(), length, isAscii)
                   : library.SetSerialNumber(handle, text.c_str(), length, isAscii);
}

// Every operation on an open chip, with arguments that are valid on their own.
const std::vector<NamedOperation> HANDLE_OPERATIONS = {
    {"GetDeviceVid",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
         std::uint16_t v = 0;
         return l.GetDeviceVid(h, &v);
     }},
    {"GetDevicePid",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
         std::uint16_t v = 0;
         return l.GetDevicePid(h, &v);
     }},
    {"GetDeviceSerialNumber",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
         // The buffers are sized by the library's own constants, so a successful read has room for
         // the longest string it may return.
         std::array<char, CONFIG_SERIAL_NUMBER_SIZE> buffer{};
         std::uint8_t length = 0;
         return l.GetDeviceSerialNumber(h, buffer.data(), &length, true);
     }},
    {"GetDeviceProductString",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
         std::array<char, CONFIG_PRODUCT_STRING_SIZE> buffer{};
         std::uint8_t length = 0;
         return l.GetDeviceProductString(h, buffer.data(), &length, true);
     }},
    {"GetMaxPower",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
         std::uint8_t v = 0;
         return l.GetMaxPower(h, &v);
     }},
    {"GetDeviceVersion",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
         std::uint16_t v = 0;
         return l.GetDeviceVersion(h, &v);
     }},
    {"GetPartNumber",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
         std::uint8_t v = 0;
         return l.GetPartNumber(h, &v);
     }},
    {"SetMaxPower",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetMaxPower(h, 50); }},
    {"SetDeviceVersion",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetDeviceVersion(h, 0x0200); }},
    {"SetProductString",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return SetText(l, h, true, "Bramlet"); }},
    {"SetPortConfig",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetPortConfig(h, &FIXED); }},
    {"SetVid", [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetVid(h, 0x10C4); }},
    {"SetPid", [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetPid(h, 0xEA61); }},
    {"SetSerialNumber", [](IBridgeConfigLibrary& l,
                           BridgeConfigHandle h) { return SetText(l, h, false, "0020000100"); }},
    {"Reset", [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.Reset(h); }},
};

// A fake bus with one chip and the library over it.
struct Rig {
    // The default rig has one chip with FakeChip's defaults. The write tests below need that chip
    // to take writes, as the CP2103 case of PartTest does.
    Rig() : Rig(FakeChip{}) {}
    explicit Rig(FakeChip first) {
        auto owned = std::make_unique<CFakeUsbBus>();
        // The raw bus pointer is taken before the unique_ptr moves into the library. It stays
        // usable because the library owns the bus for as long as the rig lives.
        bus = owned.get();
        // Plug returns a shared pointer to the chip. Through it, tests read the recorded transfers
        // and switch failures on after the library has taken the bus.
        chip = bus->Plug(std::move(first));
        library = std::make_unique<CCp210xBridgeConfig>(std::move(owned));
    }
    // Opens the chip at the index and expects success. If the open fails, the expectation is
    // recorded and the returned handle is still INVALID_CONFIG_HANDLE.
    BridgeConfigHandle Open(std::uint32_t index = 0) {
        BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
        EXPECT_EQ(library->Open(index, &handle), CONFIG_SUCCESS);
        return handle;
    }

    CFakeUsbBus* bus = nullptr;
    std::shared_ptr<FakeChip> chip;
    std::unique_ptr<CCp210xBridgeConfig> library;
};

// The part number request, sent once per handle before the first write.
constexpr UsbSetup GET_PART_NUMBER = {0xC0, 0xFF, 0x370B, 0};

// --- Writes: one vendor request each, value in wIndex or a string descriptor as data ---

struct WriteCase {
    const char* name;
    Operation operation;
    // The setup packet expected for the customisation request. data holds the bytes of the data
    // stage, and is empty when the value travels in wIndex.
    UsbSetup setup;
    std::vector<std::uint8_t> data;
};

class WriteRequestTest : public testing::TestWithParam<WriteCase> {};

// A handle's first write costs two transfers: first the one-byte part-number read, then the
// request itself.
TEST_P(WriteRequestTest, ReadsThePartNumberThenSendsOneCustomisationRequest) {
    Rig rig;
    const BridgeConfigHandle handle = rig.Open();
    ASSERT_EQ(GetParam().operation(*rig.library, handle), CONFIG_SUCCESS);
    // Exactly two transfers: no read-back and no second request follows a successful write.
    ASSERT_EQ(rig.chip->transfers.size(), 2u);
    EXPECT_TRUE(rig.chip->transfers[0].setup == GET_PART_NUMBER);
    EXPECT_EQ(rig.chip->transfers[0].length, 1u);
    const FakeTransfer& sent = rig.chip->transfers[1];
    // On a mismatch the four setup fields are printed in hex, to show which one differs.
    EXPECT_TRUE(sent.setup == GetParam().setup)
        << std::hex << int(sent.setup.requestType) << " " << int(sent.setup.request) << " "
        << sent.setup.value << " " << sent.setup.index;
    EXPECT_EQ(sent.length, GetParam().data.size());
    EXPECT_EQ(sent.sent, GetParam().data);
}

// Texts are sent as standard USB string descriptors: a length byte, the descriptor type 3, then
// each character as a little-endian UTF-16 unit. So "Bramlet" (7 characters) gives 2 + 14 = 16
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteRequestTest,
    testing::Values(
        WriteCase{"Vid",
                  [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetVid(h, 0x10C4); },
                  {0x40, 0xFF, 0x3701, 0x10C4},
                  {}},
        WriteCase{"Pid",
                  [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetPid(h, 0xEA61); },
                  {0x40, 0xFF, 0x3702, 0xEA61},
                  {}},
        WriteCase{
            "MaxPower",
            [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetMaxPower(h, 50); },
            {0x40, 0xFF, 0x3706, 50},
            {}},
        WriteCase{
            "MaxPowerAtTheUsbLimit",
            [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetMaxPower(h, 250); },
            {0x40, 0xFF, 0x3706, 250},
            {}},
        WriteCase{"DeviceVersion",
                  [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
                      return l.SetDeviceVersion(h, 0x010A);
                  },
                  {0x40, 0xFF, 0x3707, 0x010A},
                  {}},
        WriteCase{"ProductString",
                  [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
                      return SetText(l, h, true, "Bramlet");
                  },
                  {0x40, 0xFF, 0x3703, 0},
                  {16, 3, 'B', 0, 'r', 0, 'a', 0, 'm', 0, 'l', 0, 'e', 0, 't', 0}},
        WriteCase{"ProductStringHighByteIsLatin1",
                  [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
                      // Each byte of the text becomes one UTF-16 unit with a zero high byte. So
                      // 0xE9 is sent as E9 00, and the two characters make a 6-byte descriptor.
                      return SetText(l, h, true, "K\xE9");
                  },
                  {0x40, 0xFF, 0x3703, 0},
                  {6, 3, 'K', 0, 0xE9, 0}},
        WriteCase{"SerialNumber",
                  [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
                      // Ten characters give 2 + 20 = 22 bytes. The empty serial in the next case
                      // sends just the two header bytes.
                      return SetText(l, h, false, "0020000100");
                  },
                  {0x40, 0xFF, 0x3704, 0},
                  {22, 3,   '0', 0,   '0', 0,   '2', 0,   '0', 0,   '0',
                   0,  '0', 0,   '0', 0,   '1', 0,   '0', 0,   '0', 0}},
        WriteCase{
            "EmptySerialNumber",
            [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return SetText(l, h, false, ""); },
            {0x40, 0xFF, 0x3704, 0},
            {2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// 126 product characters make 2 + 252 = 254 bytes, and 63 serial characters make 2 + 126 = 128. In
// each case the length byte equals the bytes sent, and one character more is refused in
// RefusalTest.
TEST(TextLimitTest, LongestTextsFillTheDescriptorsExactly) {
    Rig rig;
    const BridgeConfigHandle handle = rig.Open();
    ASSERT_EQ(SetText(*rig.library, handle, true, std::string(126, 'p')), CONFIG_SUCCESS);
    ASSERT_EQ(SetText(*rig.library, handle, false, std::string(63, 's')), CONFIG_SUCCESS);
    // Three transfers for two writes show that the part number is read once per handle, not before
    // every write.
    ASSERT_EQ(rig.chip->transfers.size(), 3u);  // the part number first
    EXPECT_EQ(rig.chip->transfers[1].sent.size(), 254u);
    EXPECT_EQ(rig.chip->transfers[1].sent[0], 254);
    EXPECT_EQ(rig.chip->transfers[2].sent.size(), 128u);
    EXPECT_EQ(rig.chip->transfers[2].sent[0], 128);
}

// --- Parts: only rewritable ones with known requests get a write ---

// Every operation that sends a customisation request.
const std::vector<NamedOperation> WRITE_OPERATIONS = {
    {"SetVid", [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetVid(h, 0x10C4); }},
    {"SetPid", [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetPid(h, 0xEA61); }},
    {"SetMaxPower",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetMaxPower(h, 50); }},
    {"SetDeviceVersion",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetDeviceVersion(h, 0x0200); }},
    {"SetProductString",
     [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return SetText(l, h, true, "Bramlet"); }},
    {"SetSerialNumber", [](IBridgeConfigLibrary& l,
                           BridgeConfigHandle h) { return SetText(l, h, false, "0020000100"); }},
};

// A part number, and whether every write in WRITE_OPERATIONS should go through for it.
struct PartCase {
    const char* name;
    std::uint8_t part;
    bool written;
};

// Test names show the case, not its bytes.
void PrintTo(const PartCase& c, std::ostream* os) {
    *os << c.name;
}

class PartTest : public testing::TestWithParam<PartCase> {};

// Of the parts that can be a Bramlet, only the CP2103 is written.
TEST_P(PartTest, PartNumberDecidesWhetherAnythingIsWritten) {
    // The designated initialiser sets only the part. Location, strings and the rest keep
    // FakeChip's defaults.
    Rig rig(FakeChip{.partNumber = GetParam().part});
    const BridgeConfigHandle handle = rig.Open();
    for (const NamedOperation& operation : WRITE_OPERATIONS) {
        EXPECT_EQ(operation.operation(*rig.library, handle),
                  GetParam().written ? CONFIG_SUCCESS : CONFIG_FUNCTION_NOT_SUPPORTED)
            << operation.name;
    }
    std::uint8_t part = 0;
    // GetPartNumber returns the value read before the writes. Since the transfer count below
    // equals 1 + writes, this call sends no request of its own.
    EXPECT_EQ(rig.library->GetPartNumber(handle, &part), CONFIG_SUCCESS);
    EXPECT_EQ(part, GetParam().part);
    // The part number is asked once, before anything else; then either every write or none.
    ASSERT_FALSE(rig.chip->transfers.empty());
    EXPECT_TRUE(rig.chip->transfers[0].setup == GET_PART_NUMBER);
    // Writes are counted by the vendor host-to-device request type 0x40. The part-number read uses
    // 0xC0, so it is not counted.
    const auto writes = std::count_if(
        rig.chip->transfers.begin(), rig.chip->transfers.end(),
        [](const FakeTransfer& transfer) { return transfer.setup.requestType == 0x40; });
    // std::ssize gives a signed size, matching the difference type that count_if returns.
    EXPECT_EQ(writes, GetParam().written ? std::ssize(WRITE_OPERATIONS) : 0);
    EXPECT_EQ(rig.chip->transfers.size(), 1u + writes);
}

// For the refused parts nothing but the part-number read reaches the chip, so their total is one
// transfer.
INSTANTIATE_TEST_SUITE_P(Parts, PartTest,
                         testing::Values(PartCase{"Cp2103", 0x03, true},
                                         PartCase{"Cp2104OneTimeProgrammable", 0x04, false},
                                         PartCase{"Cp2102nQfn28WholeBlockOnly", 0x20, false},
                                         PartCase{"Cp2102nQfn24WholeBlockOnly", 0x21, false},
                                         PartCase{"Cp2102nQfn20WholeBlockOnly", 0x22, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A bridge that cannot be a Bramlet is not a device: it is not counted, cannot be opened by any
// index, and is only named by the survey.
TEST(NotABramlet, IsOnlySurveyed) {
    for (const std::uint8_t part : {0x01, 0x02, 0x05, 0x08, 0xFF}) {
        // SCOPED_TRACE gets the part as an int, because a uint8_t would stream as a character.
        SCOPED_TRACE(static_cast<int>(part));
        Rig rig(FakeChip{.location = "1-3", .partNumber = part});
        std::uint32_t count = 99;
        EXPECT_EQ(rig.library->GetNumDevices(&count), CONFIG_SUCCESS);
        EXPECT_EQ(count, 0u);
        BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
        EXPECT_EQ(rig.library->Open(0, &handle), CONFIG_DEVICE_NOT_FOUND);
        std::vector<BridgeSighting> bridges;
        ASSERT_EQ(rig.library->SurveyBridges(&bridges), CONFIG_SUCCESS);
        ASSERT_EQ(bridges.size(), 1u);
        EXPECT_EQ(bridges[0].location, "1-3");
        EXPECT_EQ(bridges[0].partNumber, part);
        // The count, the refused Open and the survey all work without opening the chip or sending
        // it any request.
        EXPECT_TRUE(rig.bus->opened.empty());
        EXPECT_TRUE(rig.chip->transfers.empty());
    }
}

// A CP2102 board beside a Bramlet, before or after it on the bus: the Bramlet keeps index 0 and
// the board is never opened.
TEST(NotABramlet, BesideABramletLeavesTheIndicesToIt) {
    // The board's location sorts once before the Bramlet at 1-5 and once after it. The Bramlet
    // keeps index 0 either way.
    for (const char* boardAt : {"1-1", "1-9"}) {
        SCOPED_TRACE(boardAt);
        auto owned = std::make_unique<CFakeUsbBus>();
        CFakeUsbBus& bus = *owned;
        const auto board = bus.Plug(FakeChip{.location = boardAt, .partNumber = 0x02});
        bus.Plug(FakeChip{.location = "1-5"});
        // The library is built after both chips are plugged and owns the bus from here on; bus
        // stays a reference to it.
        CCp210xBridgeConfig library(std::move(owned));
        std::uint32_t count = 0;
        ASSERT_EQ(library.GetNumDevices(&count), CONFIG_SUCCESS);
        EXPECT_EQ(count, 1u);
        char place[CONFIG_PRODUCT_STRING_SIZE] = {};
        ASSERT_EQ(library.GetProductString(0, place, CONFIG_RETURN_FULL_PATH), CONFIG_SUCCESS);
        EXPECT_STREQ(place, "1-5");
        BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
        ASSERT_EQ(library.Open(0, &handle), CONFIG_SUCCESS);
        // A write through index 0 reaches only the chip at 1-5: the bus records that place as the
        // one opened, and the board gets no transfer.
        EXPECT_EQ(library.SetPid(handle, 0xEA61), CONFIG_SUCCESS);
        EXPECT_EQ(bus.opened, std::vector<std::string>{"1-5"});
        EXPECT_TRUE(board->transfers.empty());
        std::vector<BridgeSighting> bridges;
        ASSERT_EQ(library.SurveyBridges(&bridges), CONFIG_SUCCESS);
        ASSERT_EQ(bridges.size(), 2u);
        // The survey's order is not checked, so the sighting that is not at 1-5 is picked out by
        // its location.
        EXPECT_EQ(NotBramletText(bridges[bridges[0].location == "1-5" ? 1 : 0]),
                  std::string("CP2102 at ") + boardAt + ": no GPIO, not a Bramlet");
    }
}

// --- Refusals: nothing reaches the chip ---

struct RefusalCase {
    const char* name;
    Operation operation;
    int status;
};

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

// Every refusal comes before the part-number read, so an empty transfer list proves that no
// request of any kind was sent.
TEST_P(RefusalTest, RefusesWithoutTouchingTheChip) {
    Rig rig;
    const BridgeConfigHandle handle = rig.Open();
    EXPECT_EQ(GetParam().operation(*rig.library, handle), GetParam().status);
    EXPECT_TRUE(rig.chip->transfers.empty());
}

// 250 is the highest power accepted (WriteRequestTest sends it), so 251 is the first one refused.
// In the USB descriptor's units of 2 mA, that is just over 500 mA.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    testing::Values(
        RefusalCase{"VidZero",
                    [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetVid(h, 0); },
                    CONFIG_INVALID_PARAMETER},
        RefusalCase{"PidZero",
                    [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetPid(h, 0); },
                    CONFIG_INVALID_PARAMETER},
        RefusalCase{
            "PowerAbove500mA",
            [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.SetMaxPower(h, 251); },
            CONFIG_INVALID_PARAMETER},
        RefusalCase{"ProductStringTooLong",
                    [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
                        return SetText(l, h, true, std::string(127, 'p'));
                    },
                    CONFIG_INVALID_PARAMETER},
        RefusalCase{"SerialNumberTooLong",
                    [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
                        return SetText(l, h, false, std::string(64, 's'));
                    },
                    CONFIG_INVALID_PARAMETER},
        RefusalCase{"Utf16Text",
                    [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
                        // isAscii false marks the text as UTF-16, which the library refuses.
                        return SetText(l, h, true, "Br", false);
                    },
                    CONFIG_INVALID_PARAMETER},
        RefusalCase{"MissingText",
                    [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
                        // A null text with a nonzero length is refused before anything is read
                        // from it.
                        return l.SetSerialNumber(h, nullptr, 3, true);
                    },
                    CONFIG_INVALID_PARAMETER},
        RefusalCase{"MissingPortConfig",
                    [](IBridgeConfigLibrary& l, BridgeConfigHandle h) {
                        return l.SetPortConfig(h, nullptr);
                    },
                    CONFIG_INVALID_PARAMETER},
        RefusalCase{"InvalidHandle",
                    [](IBridgeConfigLibrary& l, BridgeConfigHandle) {
                        return l.SetVid(INVALID_CONFIG_HANDLE, 0x10C4);
                    },
                    CONFIG_INVALID_HANDLE},
        RefusalCase{"HandleNeverOpened",
                    [](IBridgeConfigLibrary& l, BridgeConfigHandle h) { return l.Reset(h + 1); },
                    CONFIG_INVALID_HANDLE}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Read-backs: standard descriptor reads only, never the vendor IN requests that can corrupt
// the stored VID and PID ---

struct ReadCase {
    // value is the number the getter should return; setup and length describe the single standard
    // request it should send.
    const char* name;
    std::function<int(IBridgeConfigLibrary&, BridgeConfigHandle, std::uint32_t*)> read;
    std::uint32_t value;
    UsbSetup setup;
    std::size_t length;
};

class ReadBackTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadBackTest, ReadsTheDescriptorTheChipEnumeratedWith) {
    Rig rig(FakeChip{.vid = 0x1234, .pid = 0xABCD, .version = 0x010A, .maxPower = 44});
    const BridgeConfigHandle handle = rig.Open();
    std::uint32_t value = 0;
    ASSERT_EQ(GetParam().read(*rig.library, handle, &value), CONFIG_SUCCESS);
    EXPECT_EQ(value, GetParam().value);
    // Each read costs one transfer. Unlike the writes, no part-number read comes first.
    ASSERT_EQ(rig.chip->transfers.size(), 1u);
    EXPECT_TRUE(rig.chip->transfers[0].setup == GetParam().setup);
    EXPECT_EQ(rig.chip->transfers[0].length, GetParam().length);
}

// Adapts a getter of T, 16 or 8 bits wide, to the uint32_t out-parameter that ReadCase holds, so
// one case type covers all four getters. The value is copied out whatever the status.
template <typename T, int (IBridgeConfigLibrary::*Get)(BridgeConfigHandle, T*)>
int ReadValue(IBridgeConfigLibrary& library, BridgeConfigHandle handle, std::uint32_t* value) {
    T read = 0;
    const int status = (library.*Get)(handle, &read);
    *value = read;
    return status;
}

// VID, PID and version come from the 18-byte device descriptor (GET_DESCRIPTOR, type 1), so all
// three send the same request. Power comes from the 9-byte configuration descriptor (type 2).
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackTest,
    testing::Values(ReadCase{"Vid",
                             ReadValue<std::uint16_t, &IBridgeConfigLibrary::GetDeviceVid>,
                             0x1234,
                             {0x80, 0x06, 0x0100, 0},
                             18},
                    ReadCase{"Pid",
                             ReadValue<std::uint16_t, &IBridgeConfigLibrary::GetDevicePid>,
                             0xABCD,
                             {0x80, 0x06, 0x0100, 0},
                             18},
                    ReadCase{"Version",
                             ReadValue<std::uint16_t, &IBridgeConfigLibrary::GetDeviceVersion>,
                             0x010A,
                             {0x80, 0x06, 0x0100, 0},
                             18},
                    ReadCase{"MaxPower",
                             ReadValue<std::uint8_t, &IBridgeConfigLibrary::GetMaxPower>,
                             44,
                             {0x80, 0x06, 0x0200, 0},
                             9}),
    [](const auto& info) { return std::string(info.param.name); });

// A string of the open chip, read from its descriptor as the chip enumerated it: the serial
// number (string 3, at most 63 bytes) or the product string (string 2, at most 255 bytes).
struct StringCase {
    const char* name;
    bool product;
    std::u16string stored;
    std::string read;
};

class StringReadBackTest : public testing::TestWithParam<StringCase> {};

TEST_P(StringReadBackTest, ReadsTheStringAsBytes) {
    const StringCase& c = GetParam();
    Rig rig(c.product ? FakeChip{.product = c.stored} : FakeChip{.serial = c.stored});
    const BridgeConfigHandle handle = rig.Open();
    // For the product the room is one less than CONFIG_PRODUCT_STRING_SIZE; for the serial it is
    // CONFIG_SERIAL_NUMBER_SIZE itself. The element past the room holds a sentinel.
    const std::size_t room = c.product ? CONFIG_PRODUCT_STRING_SIZE - 1 : CONFIG_SERIAL_NUMBER_SIZE;
    std::vector<char> buffer(room + 1);
    buffer.back() = '#';  // must stay: the caller's buffer holds only room bytes
    std::uint8_t length = 0;
    const int status =
        c.product ? rig.library->GetDeviceProductString(handle, buffer.data(), &length, true)
                  : rig.library->GetDeviceSerialNumber(handle, buffer.data(), &length, true);
    ASSERT_EQ(status, CONFIG_SUCCESS);
    // length reports the bytes written, with no terminator counted, so the text is compared by
    // that length.
    EXPECT_EQ(std::string(buffer.data(), length), c.read);
    EXPECT_EQ(buffer.back(), '#');
    // Only the second transfer, the string request, is checked; the first is not examined here.
    ASSERT_EQ(rig.chip->transfers.size(), 2u);
    const std::uint16_t string = c.product ? 0x0302 : 0x0303;
    // A standard GET_DESCRIPTOR for string index 2 or 3, with language 0x0409 (US English).
    EXPECT_TRUE(rig.chip->transfers[1].setup == (UsbSetup{0x80, 0x06, string, 0x0409}));
}

// Characters up to 0xFF become single Latin-1 bytes, and any above become '?': u"00é€1" reads as
// 0, 0, E9, '?', 1. A 70-character serial comes back cut to 63 bytes, while 126 product characters
// come back whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringReadBackTest,
    testing::Values(StringCase{"Serial", false, u"0020001234", "0020001234"},
                    StringCase{"SerialBeyondLatin1", false, u"00\u00E9\u20AC1", "00\xE9?1"},
                    StringCase{"SerialCutToTheBuffer", false, std::u16string(70, u'7'),
                               std::string(63, '7')},
                    StringCase{"Product", true, u"Bramlet", "Bramlet"},
                    StringCase{"ProductBeyondLatin1", true, u"Br\u00E4m\u20AC", "Br\xE4m?"},
                    StringCase{"ProductOfTheLongestDescriptor", true, std::u16string(126, u'p'),
                               std::string(126, 'p')}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The device list ---

struct ListCase {
    // kind picks what GetProductString returns for a listed chip: the description, the serial
    // number or the full path. text is null for the cases that fail.
    const char* name;
    std::uint32_t index;
    std::uint32_t kind;
    int status;
    const char* text;
};

class DeviceListTest : public testing::TestWithParam<ListCase> {};

TEST_P(DeviceListTest, ProductStringOfAListedChip) {
    Rig rig(FakeChip{.location = "1-1", .product = u"First", .serial = u"0010000001"});
    rig.bus->Plug(FakeChip{.location = "1-2", .product = u"Second", .serial = u"0010000002"});
    // The third chip has no strings at all, so asking it for a description fails with an I/O
    // status.
    rig.bus->Plug(FakeChip{.location = "2-1", .product = std::nullopt, .serial = std::nullopt});
    std::array<char, CONFIG_PRODUCT_STRING_SIZE> buffer{};
    // The buffer is filled with '#' so a failure can be checked to leave it untouched.
    buffer.fill('#');
    EXPECT_EQ(rig.library->GetProductString(GetParam().index, buffer.data(), GetParam().kind),
              GetParam().status);
    if (GetParam().status == CONFIG_SUCCESS) {
        EXPECT_STREQ(buffer.data(), GetParam().text);
    } else {
        EXPECT_EQ(buffer[0], '#');  // out-parameters are written only on success
    }
}

// Index 3 is one past the three chips, and kind 3 is refused as a parameter.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceListTest,
    testing::Values(
        ListCase{"Description", 1, CONFIG_RETURN_DESCRIPTION, CONFIG_SUCCESS, "Second"},
        ListCase{"SerialNumber", 0, CONFIG_RETURN_SERIAL_NUMBER, CONFIG_SUCCESS, "0010000001"},
        ListCase{"FullPath", 1, CONFIG_RETURN_FULL_PATH, CONFIG_SUCCESS, "1-2"},
        ListCase{"StringsUnreadable", 2, CONFIG_RETURN_DESCRIPTION, CONFIG_DEVICE_IO_FAILED,
                 nullptr},
        ListCase{"IndexBeyondList", 3, CONFIG_RETURN_DESCRIPTION, CONFIG_DEVICE_NOT_FOUND, nullptr},
        ListCase{"UnknownKind", 0, 3, CONFIG_INVALID_PARAMETER, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChipListTest, OpensTheChipAtTheIndexAndTalksOnlyToIt) {
    Rig rig(FakeChip{.location = "1-1"});
    const auto second = rig.bus->Plug(FakeChip{.location = "1-2"});
    std::uint32_t count = 0;
    ASSERT_EQ(rig.library->GetNumDevices(&count), CONFIG_SUCCESS);
    EXPECT_EQ(count, 2u);
    BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
    // With two chips, index 2 is past the end, and the handle stays invalid.
    EXPECT_EQ(rig.library->Open(2, &handle), CONFIG_DEVICE_NOT_FOUND);
    EXPECT_EQ(handle, INVALID_CONFIG_HANDLE);
    handle = rig.Open(1);
    EXPECT_NE(handle, INVALID_CONFIG_HANDLE);
    EXPECT_EQ(rig.library->SetVid(handle, 0x10C4), CONFIG_SUCCESS);
    // Only the chip at the index is opened; the count before it opened nothing.
    EXPECT_EQ(rig.bus->opened, std::vector<std::string>{"1-2"});
    // The second chip got the part-number read and the VID write; the first chip got nothing.
    EXPECT_EQ(second->transfers.size(), 2u);
    EXPECT_TRUE(rig.chip->transfers.empty());
    EXPECT_EQ(rig.library->Close(handle), CONFIG_SUCCESS);
    // A handle closes once; closing it again is refused.
    EXPECT_EQ(rig.library->Close(handle), CONFIG_INVALID_HANDLE);
}

// The list sorts by bus number, then by each port number along the path, all compared as numbers.
// So 1-2 precedes 1-2.3, which precedes 1-10, and 2-1 precedes 10-1, where text order would put
// 1-10 and 10-1 earlier.
TEST(ChipListTest, ListsByNumericBusAndPortPathAsTheUsbLinkLibraryCounts) {
    Rig rig(FakeChip{.location = "1-10"});
    for (const char* location : {"2-1", "1-2.3", "10-1", "1-2", "1-1"}) {
        rig.bus->Plug(FakeChip{.location = location});
    }
    std::vector<std::string> listed;
    std::array<char, CONFIG_PRODUCT_STRING_SIZE> path{};
    // The loop reads paths until GetProductString stops succeeding, which here happens at index 6
    // with six chips.
    for (std::uint32_t index = 0;
         rig.library->GetProductString(index, path.data(), CONFIG_RETURN_FULL_PATH) ==
         CONFIG_SUCCESS;
         ++index) {
        listed.emplace_back(path.data());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"1-1", "1-2", "1-2.3", "1-10", "2-1", "10-1"}));
    // The last device, the one Bramlet Update programs, is the one the list names last.
    rig.Open(5);
    EXPECT_EQ(rig.bus->opened, std::vector<std::string>{"10-1"});
}

struct BusFailureCase {
    const char* name;
    int listResult;
    int openResult;
    int openStatus;
};

class BusFailureTest : public testing::TestWithParam<BusFailureCase> {};

TEST_P(BusFailureTest, OpenFailsAndLeavesTheHandle) {
    Rig rig;
    rig.bus->listResult = GetParam().listResult;
    rig.bus->openResult = GetParam().openResult;
    BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
    EXPECT_EQ(rig.library->Open(0, &handle), GetParam().openStatus);
    // Whatever the bus failure during Open, the caller's handle is left as it was.
    EXPECT_EQ(handle, INVALID_CONFIG_HANDLE);
}

// Only a chip gone before the open maps to device-not-found. A failed listing, denied access and a
// busy interface all map to an I/O failure.
INSTANTIATE_TEST_SUITE_P(Cases, BusFailureTest,
                         testing::Values(BusFailureCase{"ListFails", USB_RESULT_FAILED,
                                                        USB_RESULT_OK, CONFIG_DEVICE_IO_FAILED},
                                         BusFailureCase{"NoPermission", USB_RESULT_OK,
                                                        USB_RESULT_ACCESS_DENIED,
                                                        CONFIG_DEVICE_IO_FAILED},
                                         BusFailureCase{"UnpluggedBeforeOpen", USB_RESULT_OK,
                                                        USB_RESULT_GONE, CONFIG_DEVICE_NOT_FOUND},
                                         BusFailureCase{"InterfaceHeldElsewhere", USB_RESULT_OK,
                                                        USB_RESULT_BUSY, CONFIG_DEVICE_IO_FAILED}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- One claim per dongle, held across the chip's resets ---

// A program whose interface claim is refused says that the chip is in use, and by whom when it
// can see the holder; any other failure is no such claim.
TEST(ClaimTest, RefusedInterfaceIsInUse) {
    // OpenRefusedInUse reflects the most recent Open: it is set after the busy refusal and cleared
    // after the denied one.
    Rig rig;
    BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
    rig.bus->openResult = USB_RESULT_BUSY;
    EXPECT_EQ(rig.library->Open(0, &handle), CONFIG_DEVICE_IO_FAILED);
    EXPECT_EQ(rig.library->OpenRefusedInUse(), "in use by another program");
    rig.bus->openResult = USB_RESULT_ACCESS_DENIED;
    EXPECT_EQ(rig.library->Open(0, &handle), CONFIG_DEVICE_IO_FAILED);
    EXPECT_EQ(rig.library->OpenRefusedInUse(), std::nullopt);
}

// Kept to a place, the library reaches no other dongle by index and takes no claim of one, so
// another program can still claim it.
TEST(ClaimTest, KeptToAPlaceNoOtherDongleIsClaimed) {
    // Two separate fake buses each have a chip at 1-2. Whether the second library can hold its
    // dongle shows whether the first library took a claim on that place.
    Rig rig(FakeChip{.location = "1-2"});
    rig.bus->Plug(FakeChip{.location = "1-3"});
    auto otherBus = std::make_unique<CFakeUsbBus>();
    otherBus->Plug(FakeChip{.location = "1-2"});
    CCp210xBridgeConfig other(std::move(otherBus));
    // Kept to 1-3, the library still counts indices over the whole list: index 0, at 1-2, is
    // refused as not found, and index 1, at 1-3, is held.
    rig.library->KeepToPlace("1-3");
    BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
    EXPECT_EQ(rig.library->HoldDongle(0), CONFIG_DEVICE_NOT_FOUND);
    EXPECT_EQ(rig.library->Open(0, &handle), CONFIG_DEVICE_NOT_FOUND);
    EXPECT_EQ(handle, INVALID_CONFIG_HANDLE);
    // A refused hold leaves no place held.
    EXPECT_EQ(rig.library->HeldPlace(), std::nullopt);
    EXPECT_EQ(other.HoldDongle(0), CONFIG_SUCCESS) << "the dongle at 1-2 stays free";
    other.ReleaseDongle();

    ASSERT_EQ(rig.library->HoldDongle(1), CONFIG_SUCCESS);
    EXPECT_EQ(rig.library->HeldPlace(), "1-3");
    rig.library->ReleaseDongle();
}

// Two libraries on one bus stand for two programs: the one holding the dongle keeps it through
// its Closes and Opens (as across a reset); the other opens it only once it is let go.
TEST(ClaimTest, HeldDongleIsRefusedToEveryOtherProgramUntilReleased) {
    // Both buses have one chip at FakeChip's default location, so the two libraries reach the same
    // place.
    Rig rig;
    auto otherBus = std::make_unique<CFakeUsbBus>();
    otherBus->Plug(FakeChip{});
    CCp210xBridgeConfig other(std::move(otherBus));

    ASSERT_EQ(rig.library->HoldDongle(0), CONFIG_SUCCESS);
    BridgeConfigHandle handle = rig.Open();
    // Closing the handle does not let go of the claim that HoldDongle took.
    EXPECT_EQ(rig.library->Close(handle), CONFIG_SUCCESS);
    BridgeConfigHandle refused = INVALID_CONFIG_HANDLE;
    EXPECT_EQ(other.Open(0, &refused), CONFIG_DEVICE_IO_FAILED);
    EXPECT_TRUE(other.OpenRefusedInUse().has_value());
    EXPECT_EQ(other.HoldDongle(0), CONFIG_DEVICE_IO_FAILED);
    handle = rig.Open();  // the holder opens it again, as after a reset
    EXPECT_EQ(rig.library->Close(handle), CONFIG_SUCCESS);

    // Only ReleaseDongle lets the other library open the dongle.
    rig.library->ReleaseDongle();
    BridgeConfigHandle opened = INVALID_CONFIG_HANDLE;
    EXPECT_EQ(other.Open(0, &opened), CONFIG_SUCCESS);
    EXPECT_EQ(other.OpenRefusedInUse(), std::nullopt);
    EXPECT_EQ(other.Close(opened), CONFIG_SUCCESS);
}

// An open handle holds the claim too, until it is closed.
TEST(ClaimTest, OpenHandleHoldsTheDongle) {
    Rig rig;
    auto otherBus = std::make_unique<CFakeUsbBus>();
    otherBus->Plug(FakeChip{});
    CCp210xBridgeConfig other(std::move(otherBus));
    // Without HoldDongle, the open handle alone refuses another library's hold until Close ends
    // it.
    const BridgeConfigHandle handle = rig.Open();
    EXPECT_EQ(other.HoldDongle(0), CONFIG_DEVICE_IO_FAILED);
    EXPECT_EQ(rig.library->Close(handle), CONFIG_SUCCESS);
    EXPECT_EQ(other.HoldDongle(0), CONFIG_SUCCESS);
    other.ReleaseDongle();
}

// --- The lock byte: read, never written ---

TEST(LockByteTest, IsReadWithTheVendorRequest) {
    // The byte is returned as read, whatever its value, from one vendor IN request with no
    // part-number read before it.
    for (const std::uint8_t lock : {std::uint8_t{0xFF}, std::uint8_t{0xF0}}) {
        Rig rig(FakeChip{.lockByte = lock});
        const BridgeConfigHandle handle = rig.Open();
        std::uint8_t read = 0;
        EXPECT_EQ(rig.library->GetLockByte(handle, &read), CONFIG_SUCCESS);
        EXPECT_EQ(read, lock);
        ASSERT_EQ(rig.chip->transfers.size(), 1u);
        // 0xC0 is a vendor device-to-host request; a write would show as 0x40.
        EXPECT_TRUE(rig.chip->transfers[0].setup == (UsbSetup{0xC0, 0xFF, 0x370A, 0}));
    }
}

TEST(ChipListTest, CountFailsWhenTheBusCannotBeListed) {
    Rig rig;
    rig.bus->listResult = USB_RESULT_FAILED;
    std::uint32_t count = 7;
    EXPECT_EQ(rig.library->GetNumDevices(&count), CONFIG_DEVICE_IO_FAILED);
    // A failed count leaves the out-parameter as it was, here 7.
    EXPECT_EQ(count, 7u);
}

// --- Every operation on an open chip when the chip or the bus fails ---

struct TransportFailureCase {
    const char* name;
    int result;
    int status;
};

class TransportFailureTest : public testing::TestWithParam<TransportFailureCase> {};

TEST_P(TransportFailureTest, EveryOperationReportsTheFailure) {
    for (const NamedOperation& operation : HANDLE_OPERATIONS) {
        // Each operation gets a fresh rig, so an earlier failure cannot leave state behind for the
        // next one.
        Rig rig;
        const BridgeConfigHandle handle = rig.Open();
        // failWith makes the chip's transfers fail and resetResult makes the port reset fail, so
        // Reset reports the same status as the transfer operations.
        rig.chip->failWith = GetParam().result;
        rig.chip->resetResult = GetParam().result;
        EXPECT_EQ(operation.operation(*rig.library, handle), GetParam().status) << operation.name;
    }
}

// A stall maps to command-failed and a timeout to timed-out. Any other host failure, denied
// access, or a chip gone mid-operation maps to an I/O failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransportFailureTest,
    testing::Values(TransportFailureCase{"Stalled", USB_RESULT_STALLED, CONFIG_COMMAND_FAILED},
                    TransportFailureCase{"TimedOut", USB_RESULT_TIMED_OUT, CONFIG_TIMED_OUT},
                    TransportFailureCase{"HostFailure", USB_RESULT_FAILED, CONFIG_DEVICE_IO_FAILED},
                    TransportFailureCase{"AccessDenied", USB_RESULT_ACCESS_DENIED,
                                         CONFIG_DEVICE_IO_FAILED},
                    TransportFailureCase{"Gone", USB_RESULT_GONE, CONFIG_DEVICE_IO_FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnplugTest, EveryOperationFailsAndCloseStillReleasesTheHandle) {
    for (const NamedOperation& operation : HANDLE_OPERATIONS) {
        Rig rig;
        const BridgeConfigHandle handle = rig.Open();
        // The chip is unplugged after the open, while the handle is still held.
        rig.chip->plugged = false;
        EXPECT_EQ(operation.operation(*rig.library, handle), CONFIG_DEVICE_IO_FAILED)
            << operation.name;
        std::uint32_t count = 9;
        EXPECT_EQ(rig.library->GetNumDevices(&count), CONFIG_SUCCESS);
        // The unplugged chip also drops out of the list at once, so the count is 0.
        EXPECT_EQ(count, 0u);
        // Close still succeeds on the dead handle, so the caller can release it.
        EXPECT_EQ(rig.library->Close(handle), CONFIG_SUCCESS) << operation.name;
    }
}

TEST(ShortTransferTest, TransfersThatMoveTooFewBytesFail) {
    // The operations left out (SetVid, SetPid, SetMaxPower, SetDeviceVersion and Reset) send their
    // value in the setup packet, with no data stage of their own.
    const std::vector<const char*> withData = {
        "GetDeviceVid",  "GetDevicePid",     "GetDeviceSerialNumber", "GetDeviceProductString",
        "GetMaxPower",   "GetDeviceVersion", "GetPartNumber",         "SetProductString",
        "SetPortConfig", "SetSerialNumber"};
    for (const NamedOperation& operation : HANDLE_OPERATIONS) {
        if (std::find(withData.begin(), withData.end(), std::string(operation.name)) ==
            withData.end()) {
            continue;
        }
        // With FIXED_BLOCK and the default part, SetPortConfig would succeed, so any failure here
        // comes from the transfer being one byte short.
        Rig rig(FakeChip{.portConfig = FIXED_BLOCK});
        const BridgeConfigHandle handle = rig.Open();
        rig.chip->shortBy = 1;
        EXPECT_EQ(operation.operation(*rig.library, handle), CONFIG_DEVICE_IO_FAILED)
            << operation.name;
    }
}

// --- Port configuration: read and checked, never written ---

TEST(PortConfig, IsReadFromTheBlockAndNeverWritten) {
    // The words are little-endian at offsets 0, 4 and 10, and byte 12 stands alone. So bytes 00 12
    // at 10 and 11 give 0x1200, and byte 12 gives 0x01.
    Rig rig(FakeChip{.portConfig = {0x54, 0xCE, 0, 0, 0xFF, 0xCB, 0, 0, 0, 0, 0x00, 0x12, 0x01}});
    const BridgeConfigHandle handle = rig.Open();
    BridgePortConfig held;
    ASSERT_EQ(rig.library->GetPortConfig(handle, &held), CONFIG_SUCCESS);
    EXPECT_EQ(held, (BridgePortConfig{0xCE54, 0xCBFF, 0x1200, 0x01}));
    // Unlike the simulator, this library reports that it does not write the port configuration.
    EXPECT_FALSE(rig.library->WritesPortConfig());
}

struct PortConfigCase {
    const char* name;
    std::uint8_t part;
    std::vector<std::uint8_t> block;
    int status;
};

class PortConfigTest : public testing::TestWithParam<PortConfigCase> {};

// SetPortConfig succeeds only when the block the chip already holds matches FIXED. Either way,
// every transfer is an IN request, 0xC0.
TEST_P(PortConfigTest, SucceedsOnlyWhenTheChipAlreadyHoldsIt) {
    Rig rig(FakeChip{.partNumber = GetParam().part, .portConfig = GetParam().block});
    const BridgeConfigHandle handle = rig.Open();
    EXPECT_EQ(rig.library->SetPortConfig(handle, &FIXED), GetParam().status);
    for (const FakeTransfer& transfer : rig.chip->transfers) {
        EXPECT_EQ(transfer.setup.requestType, 0xC0) << "port configuration must not be written";
    }
}

// A copy of FIXED_BLOCK with one byte replaced.
std::vector<std::uint8_t> Changed(std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> block = FIXED_BLOCK;
    block[at] = value;
    return block;
}

// Each Changed case alters one field: byte 1 makes the mode 0x0054, byte 4 the reset latch 0xCBCB,
// byte 10 the suspend latch 0xCE55, and byte 12 the enhanced byte 0x01. A CP2102N is refused even
// when holding FIXED_BLOCK, and a 12-byte block is an I/O failure rather than a mismatch.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortConfigTest,
    testing::Values(
        PortConfigCase{"Cp2104Holding", 0x04, FIXED_BLOCK, CONFIG_SUCCESS},
        PortConfigCase{"Cp2103Holding", 0x03, FIXED_BLOCK, CONFIG_SUCCESS},
        PortConfigCase{"OtherMode", 0x04, Changed(1, 0x00), CONFIG_FUNCTION_NOT_SUPPORTED},
        PortConfigCase{"OtherResetLatch", 0x04, Changed(4, 0xCB), CONFIG_FUNCTION_NOT_SUPPORTED},
        PortConfigCase{"OtherSuspendLatch", 0x04, Changed(10, 0x55), CONFIG_FUNCTION_NOT_SUPPORTED},
        PortConfigCase{"OtherEnhancedFunctions", 0x04, Changed(12, 0x01),
                       CONFIG_FUNCTION_NOT_SUPPORTED},
        PortConfigCase{"Cp2102nLayoutUnknown", 0x20, FIXED_BLOCK, CONFIG_FUNCTION_NOT_SUPPORTED},
        PortConfigCase{"BlockTooShort", 0x04,
                       std::vector<std::uint8_t>(FIXED_BLOCK.begin(), FIXED_BLOCK.end() - 1),
                       CONFIG_DEVICE_IO_FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Reset ---

struct ResetCase {
    const char* name;
    int result;
    int status;
    int afterwards;  // status of a read on the same handle after the reset
};

class ResetTest : public testing::TestWithParam<ResetCase> {};

TEST_P(ResetTest, ResetsThePortAndKeepsTheHandleForClose) {
    Rig rig;
    const BridgeConfigHandle handle = rig.Open();
    rig.chip->resetResult = GetParam().result;
    EXPECT_EQ(rig.library->Reset(handle), GetParam().status);
    // The port is reset once whatever the result, and in every case the handle stays valid for
    // Close.
    EXPECT_EQ(rig.chip->resets, 1);
    std::uint16_t vid = 0;
    EXPECT_EQ(rig.library->GetDeviceVid(handle, &vid), GetParam().afterwards);
    EXPECT_EQ(rig.library->Close(handle), CONFIG_SUCCESS);
}

// A chip that comes back as a new device still counts as a successful reset, but the old handle
// then fails its reads. A refused or failed reset leaves the handle readable.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResetTest,
    testing::Values(ResetCase{"SameDescriptors", USB_RESULT_OK, CONFIG_SUCCESS, CONFIG_SUCCESS},
                    ResetCase{"CameBackAsNewDevice", USB_RESULT_REENUMERATED, CONFIG_SUCCESS,
                              CONFIG_DEVICE_IO_FAILED},
                    ResetCase{"Refused", USB_RESULT_STALLED, CONFIG_COMMAND_FAILED, CONFIG_SUCCESS},
                    ResetCase{"HostFailure", USB_RESULT_FAILED, CONFIG_DEVICE_IO_FAILED,
                              CONFIG_SUCCESS}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
