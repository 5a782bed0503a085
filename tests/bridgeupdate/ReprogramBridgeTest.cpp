// The reprogramming sequence recorded through a fake library: calls, waits, the dongle's claim,
// every check before the first write, held values, all or nothing, two phases with the serial
// number last, the chip read again after each reset, the outcome, the report of each value and
// the reasons on the error output.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridgeupdate/ReprogramBridge.h"
#include "platform/clock/Clock.h"
#include "tests/bridgeupdate/CaseTerms.h"
#include "tests/bridgeupdate/RecordingBridgeConfig.h"

namespace {

const std::string SUCCESS_TEXT =
    "\tUpdate to version 2 successfull :>\n\tPlease reconnect the Bramlet to PC\n";
const std::string FAILURE_TEXT = "\tUpdate to version 2 unsuccessfull :<\n";
const std::string NOT_FOUND_TEXT = "Device not found.\n";

DeviceParameters Parameters() {
    DeviceParameters parameters;
    parameters.values = {u"0x10C4", u"EA61", u"Bramlet\u00E9", u"0020001",
                         u"300",    u"1.10", u"ignored"};
    parameters.present.fill(true);
    return parameters;
}

// A chip that already holds everything Parameters() asks for.
CRecordingBridgeConfig::ChipValues HoldingEverything() {
    CRecordingBridgeConfig::ChipValues held;
    held.vid = 0x10C4;
    held.pid = 0xEA61;
    held.serial = "0020001";
    held.power = 44;
    held.version = 0x010A;
    held.product = "Bramlet\xE9";
    held.port = FIXED_PORT_CONFIG;
    return held;
}

// The reads of everything a run may write, on the open chip.
std::vector<std::string> Reads() {
    return {"GetDeviceVid h", "GetDevicePid h",     "GetDeviceSerialNumber h 1",
            "GetMaxPower h",  "GetDeviceVersion h", "GetDeviceProductString h 1",
            "GetPortConfig h"};
}

// The listing of count devices that picks the one a run writes.
std::vector<std::string> Listing(std::uint32_t count) {
    std::vector<std::string> calls = {"GetNumDevices", "SurveyBridges"};
    for (std::uint32_t index = 0; index < count; ++index) {
        for (const char* kind : {" 2", " 0", " 1"}) {
            calls.push_back("GetProductString " + std::to_string(index) + kind);
        }
    }
    return calls;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> joined;
    for (const std::vector<std::string>& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

class ReprogramBridgeTest : public testing::Test {
protected:
    ReprogramBridgeTest() { InstallClock(&clock); }
    ~ReprogramBridgeTest() override { InstallClock(nullptr); }

    ReprogramReport Run() {
        return ReprogramBridge(Parameters(), library, out, err, announced, choice);
    }

    // The names of the calls that change the chip, in order.
    std::vector<std::string> Changes() const {
        std::vector<std::string> names;
        for (const std::string& call : library.CallTexts()) {
            const std::string name = call.substr(0, call.find(' '));
            if (name.rfind("Set", 0) == 0 || name == "Reset") {
                names.push_back(name);
            }
        }
        return names;
    }

    bool ErrorsHold(const std::string& text) const {
        return err.str().find(text) != std::string::npos;
    }

    CVirtualClock clock{5'000'000};
    CRecordingBridgeConfig library;
    std::ostringstream out;
    std::ostringstream err;
    std::ostringstream announced;
    DongleChoice choice;
};

// Found again at its place after a reset, and read.
std::vector<std::string> FoundAgainAndRead() {
    return Joined({{"SurveyBridges", "Open 2"}, Reads(), {"Close h"}});
}

TEST_F(ReprogramBridgeTest, ChecksWritesResetsAndReadsTheChipAgain) {
    library.numDevices = 3;
    choice.index = 2;
    EXPECT_EQ(Run().outcome, ReprogramOutcome::UPDATED);
    const std::vector<std::string> expected = Joined({
        Listing(3),
        {"GetProductString 2 2", "HoldDongle 2", "Open 2", "GetPartNumber h", "GetLockByte h"},
        Reads(),
        // Everything but the serial number, then the chip is reset and read back.
        {
            "SetMaxPower h 44",
            "SetDeviceVersion h 010A",
            "SetProductString h \"Bramlet\xE9\" 8 1",
            "SetPortConfig h 54 CE FF CB 54 CE 00",
            "SetVid h 10C4",
            "SetPid h EA61",
            "Reset h",
            "Close h",
        },
        FoundAgainAndRead(),
        // Only then the serial number, the mark that the dongle is current.
        {"Open 2", "SetSerialNumber h \"0020001\" 7 1", "Reset h", "Close h"},
        FoundAgainAndRead(),
        {"ReleaseDongle"},
    });
    EXPECT_EQ(library.CallTexts(), expected);
    EXPECT_EQ(out.str(), SUCCESS_TEXT);
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(announced.str().starts_with("\tDongle at 1-3: CP2103, serial ")) << announced.str();
}

TEST_F(ReprogramBridgeTest, ChipGetsTimeBeforeReset) {
    Run();
    const auto reset = std::find_if(library.calls.begin(), library.calls.end(),
                                    [](const auto& call) { return call.text == "Reset h"; });
    ASSERT_NE(reset, library.calls.end());
    EXPECT_EQ(reset->atMillis - (reset - 1)->atMillis, 100);
    EXPECT_EQ((reset - 1)->atMillis, library.calls.front().atMillis);
}

// --- Whether the chip may be written is settled before the first write ---

struct RefusalCase {
    const char* name;
    std::uint8_t partNumber;
    std::uint8_t lockByte;
    std::map<std::string, int> statusOf;
    std::string reason;  // on the error output
    std::vector<std::string> calls;
};

// Test names show the case, not its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> OPENED =
    Joined({Listing(1), {"GetProductString 0 2", "HoldDongle 0", "Open 0", "GetPartNumber h"}});
const std::vector<std::string> CLOSED = {"Close h", "ReleaseDongle"};
const std::vector<std::string> PART_REFUSED_CALLS = Joined({OPENED, CLOSED});
const std::vector<std::string> LOCK_CHECKED = Joined({OPENED, {"GetLockByte h"}});
const std::string ONE_TIME = "not written: its configuration memory is one-time programmable\n";
const std::string NOT_BRAMLET = "not written: it is not a Bramlet\n";
const std::string WHOLE_BLOCK =
    "not written: it takes its configuration only as one checksummed block, not value by value\n";

const RefusalCase REFUSAL_CASES[] = {
    {"Cp2101", 0x01, 0xFF, {}, "\tCP2101 (part number 0x01) " + NOT_BRAMLET, PART_REFUSED_CALLS},
    {"Cp2102", 0x02, 0xFF, {}, "\tCP2102 (part number 0x02) " + NOT_BRAMLET, PART_REFUSED_CALLS},
    {"Cp2104", 0x04, 0xFF, {}, "\tCP2104 (part number 0x04) " + ONE_TIME, PART_REFUSED_CALLS},
    {"Cp2105", 0x05, 0xFF, {}, "\tCP2105 (part number 0x05) " + ONE_TIME, PART_REFUSED_CALLS},
    {"Cp2108",
     0x08,
     0xFF,
     {},
     "\tCP2108 (part number 0x08) not written: its per-field configuration requests are "
     "unconfirmed\n",
     PART_REFUSED_CALLS},
    {"Cp2102nQfn28",
     0x20,
     0xFF,
     {},
     "\tCP2102N (part number 0x20) " + WHOLE_BLOCK,
     PART_REFUSED_CALLS},
    {"Cp2102nQfn20",
     0x22,
     0xFF,
     {},
     "\tCP2102N (part number 0x22) " + WHOLE_BLOCK,
     PART_REFUSED_CALLS},
    {"UnknownPart",
     0x42,
     0xFF,
     {},
     "\tunknown part (part number 0x42) not written: its configuration memory and requests are "
     "unknown\n",
     PART_REFUSED_CALLS},
    {"PartNumberUnreadable",
     0x03,
     0xFF,
     {{"GetPartNumber", CONFIG_DEVICE_IO_FAILED}},
     "\tBridge part number not read: the USB transfer failed (status 3, DEVICE_IO_FAILED); "
     "nothing written\n",
     PART_REFUSED_CALLS},
    // A chip whose place is not known could not be found again after its reset.
    {"PlaceUnreadable",
     0x03,
     0xFF,
     {{"GetProductString", CONFIG_DEVICE_IO_FAILED}},
     "\tBridge place on the bus not read: the USB transfer failed (status 3, DEVICE_IO_FAILED); "
     "nothing written\n",
     Joined({Listing(1), {"GetProductString 0 2"}})},
    // A locked chip takes no configuration; one whose lock cannot be read is not trusted.
    {"Locked",
     0x03,
     0xF0,
     {},
     "\tCP2103 configuration is locked (lock byte 0xF0, unlocked reads 0xFF): a locked chip "
     "takes no new configuration; nothing written\n",
     Joined({LOCK_CHECKED, CLOSED})},
    {"LockUnreadable",
     0x03,
     0xFF,
     {{"GetLockByte", CONFIG_TIMED_OUT}},
     "\tBridge lock byte not read: the chip did not answer in time (status 10, TIMED_OUT); "
     "nothing written\n",
     Joined({LOCK_CHECKED, CLOSED})},
    // A chip that cannot be read cannot be compared with what the file asks for.
    {"VersionUnreadable",
     0x03,
     0xFF,
     {{"GetDeviceVersion", CONFIG_DEVICE_IO_FAILED}},
     "\t[Device Version] not read from the bridge: the USB transfer failed (status 3, "
     "DEVICE_IO_FAILED); nothing written\n",
     Joined({LOCK_CHECKED,
             {"GetDeviceVid h", "GetDevicePid h", "GetDeviceSerialNumber h 1", "GetMaxPower h",
              "GetDeviceVersion h"},
             CLOSED})},
    {"PortConfigUnreadable",
     0x03,
     0xFF,
     {{"GetPortConfig", CONFIG_FUNCTION_NOT_SUPPORTED}},
     "\t[Port] not read from the bridge: the chip does not support it (status 4, "
     "FUNCTION_NOT_SUPPORTED); nothing written\n",
     Joined({LOCK_CHECKED, Reads(), CLOSED})},
};

class RefusalTest : public ReprogramBridgeTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ChipIsLeftUntouched) {
    const RefusalCase& c = GetParam();
    library.held.partNumber = c.partNumber;
    library.held.lockByte = c.lockByte;
    library.statusOf = c.statusOf;
    const ReprogramReport report = Run();
    EXPECT_EQ(err.str(), c.reason);
    EXPECT_EQ(library.CallTexts(), c.calls);
    EXPECT_EQ(out.str(), FAILURE_TEXT);
    EXPECT_EQ(report.outcome, ReprogramOutcome::NOT_UPDATED);
    EXPECT_TRUE(report.values.empty());
}

INSTANTIATE_TEST_SUITE_P(Checks, RefusalTest, testing::ValuesIn(REFUSAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the library cannot write a port configuration, one that differs stops the run before
// any write; one the chip holds already needs no write.
TEST_F(ReprogramBridgeTest, PortConfigurationTheLibraryCannotWriteIsCheckedFirst) {
    library.writesPortConfig = false;
    library.held.port = {0x0000, 0x00FF, 0x0000, 0x01};
    EXPECT_EQ(Run().outcome, ReprogramOutcome::NOT_UPDATED);
    EXPECT_EQ(Changes(), std::vector<std::string>{});
    EXPECT_EQ(err.str(),
              "\t[Port] the bridge holds 0000FF00000001, the update asks for 54CEFFCB54CE00: this "
              "build does not write a port configuration, as the chip's format for it is "
              "unconfirmed; nothing written\n");

    err.str("");
    library.calls.clear();
    library.held.port = FIXED_PORT_CONFIG;
    EXPECT_EQ(Run().outcome, ReprogramOutcome::UPDATED);
    EXPECT_EQ(Changes(),
              (std::vector<std::string>{"SetMaxPower", "SetDeviceVersion", "SetProductString",
                                        "SetVid", "SetPid", "Reset", "SetSerialNumber", "Reset"}));
    EXPECT_EQ(err.str(), "");
}

// --- A value the chip already holds is not written again ---

TEST_F(ReprogramBridgeTest, ChipHoldingEverythingIsOnlyRead) {
    library.held = HoldingEverything();
    EXPECT_EQ(Run().outcome, ReprogramOutcome::UPDATED);
    EXPECT_EQ(Changes(), std::vector<std::string>{});
    EXPECT_EQ(library.CallTexts(), Joined({OPENED, {"GetLockByte h"}, Reads(), CLOSED}));
    EXPECT_EQ(out.str(), SUCCESS_TEXT);
}

struct FieldCase {
    const char* name;
    const char* write;
    void (*differ)(CRecordingBridgeConfig::ChipValues& held);
};

// Test names show the case, not its bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

const FieldCase FIELD_CASES[] = {
    {"Vid", "SetVid", [](auto& held) { held.vid = 0x10C5; }},
    {"Pid", "SetPid", [](auto& held) { held.pid = 0xEA60; }},
    {"Serial", "SetSerialNumber", [](auto& held) { held.serial = "00200010"; }},
    {"Power", "SetMaxPower", [](auto& held) { held.power = 50; }},
    {"Version", "SetDeviceVersion", [](auto& held) { held.version = 0x0100; }},
    {"Product", "SetProductString", [](auto& held) { held.product = "Bramlet"; }},
    {"Port", "SetPortConfig", [](auto& held) { held.port.resetLatch = 0xFFFF; }},
};

class HeldValueTest : public ReprogramBridgeTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(HeldValueTest, OnlyTheValueThatDiffersIsWrittenAndConfirmed) {
    library.held = HoldingEverything();
    GetParam().differ(library.held);
    EXPECT_EQ(Run().outcome, ReprogramOutcome::UPDATED);
    EXPECT_EQ(Changes(), (std::vector<std::string>{GetParam().write, "Reset"}));
    EXPECT_EQ(out.str(), SUCCESS_TEXT);
}

// A write the chip acknowledges but drops is caught when the chip is read again.
TEST_P(HeldValueTest, DroppedWriteIsNotTakenForSuccess) {
    library.held = HoldingEverything();
    GetParam().differ(library.held);
    library.silent = {GetParam().write};
    const ReprogramReport report = Run();
    EXPECT_EQ(report.outcome, ReprogramOutcome::NOT_UPDATED);
    EXPECT_EQ(out.str(), FAILURE_TEXT);
    EXPECT_TRUE(ErrorsHold(" after the reset, not ")) << err.str();
}

INSTANTIATE_TEST_SUITE_P(Fields, HeldValueTest, testing::ValuesIn(FIELD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Outcomes: all or nothing, and success only when read back ---

struct OutcomeCase {
    const char* name;
    std::uint32_t numDevices;
    std::map<std::string, int> statusOf;
    std::string report;
    ReprogramOutcome outcome;
    std::vector<std::string> changes;
};

// Test names show the case, not its bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> ALL_CHANGES = {
    "SetMaxPower",   "SetDeviceVersion", "SetProductString",
    "SetPortConfig", "SetVid",           "SetPid",
    "Reset",         "SetSerialNumber",  "Reset"};

// The changes of a run whose writes stop after the first `count`.
std::vector<std::string> FirstWrites(std::size_t count) {
    return {ALL_CHANGES.begin(), ALL_CHANGES.begin() + static_cast<std::ptrdiff_t>(count)};
}

const OutcomeCase OUTCOME_CASES[] = {
    {"AllSucceed", 1, {}, SUCCESS_TEXT, UPDATED, ALL_CHANGES},
    // No chip is known to refuse a power setting it does not support, so a refused one stops the
    // run like any other write.
    {"PowerWriteFails",
     1,
     {{"SetMaxPower", CONFIG_FUNCTION_NOT_SUPPORTED}},
     FAILURE_TEXT,
     NOT_UPDATED,
     FirstWrites(1)},
    // After the first failed write nothing more is written and there is no reset.
    {"VersionWriteFails", 1, {{"SetDeviceVersion", 3}}, FAILURE_TEXT, NOT_UPDATED, FirstWrites(2)},
    {"ProductWriteFails", 1, {{"SetProductString", 2}}, FAILURE_TEXT, NOT_UPDATED, FirstWrites(3)},
    {"PortConfigNotTaken",
     1,
     {{"SetPortConfig", CONFIG_FUNCTION_NOT_SUPPORTED}},
     FAILURE_TEXT,
     NOT_UPDATED,
     FirstWrites(4)},
    {"VidWriteFailsWithCodeOne", 1, {{"SetVid", 1}}, FAILURE_TEXT, NOT_UPDATED, FirstWrites(5)},
    // A write not answered in time may have been stored: the run stops all the same.
    {"VidWriteTimesOut",
     1,
     {{"SetVid", CONFIG_TIMED_OUT}},
     FAILURE_TEXT,
     NOT_UPDATED,
     FirstWrites(5)},
    {"PidWriteFails",
     1,
     {{"SetPid", CONFIG_COMMAND_FAILED}},
     FAILURE_TEXT,
     NOT_UPDATED,
     FirstWrites(6)},
    {"SerialWriteFails", 1, {{"SetSerialNumber", 2}}, FAILURE_TEXT, NOT_UPDATED, FirstWrites(8)},
    // A first phase that is not confirmed keeps the serial number from being written.
    {"ResetFails",
     1,
     {{"Reset", CONFIG_DEVICE_IO_FAILED}},
     FAILURE_TEXT,
     NOT_UPDATED,
     FirstWrites(7)},
    {"CloseFails",
     1,
     {{"Close", CONFIG_INVALID_HANDLE}},
     FAILURE_TEXT,
     NOT_UPDATED,
     FirstWrites(7)},
    {"NoDevice", 0, {}, NOT_FOUND_TEXT, NO_DEVICE, {}},
    {"CountFails", 2, {{"GetNumDevices", CONFIG_DEVICE_NOT_FOUND}}, NOT_FOUND_TEXT, NO_DEVICE, {}},
};

class ReprogramOutcomeTest : public ReprogramBridgeTest,
                             public testing::WithParamInterface<OutcomeCase> {};

TEST_P(ReprogramOutcomeTest, ReportsOutcome) {
    const OutcomeCase& c = GetParam();
    library.numDevices = c.numDevices;
    library.statusOf = c.statusOf;
    EXPECT_EQ(Run().outcome, c.outcome);
    EXPECT_EQ(out.str(), c.report);
    EXPECT_EQ(Changes(), c.changes);
    if (c.outcome != NO_DEVICE) {
        const std::vector<std::string> calls = library.CallTexts();
        EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()), CLOSED);
    } else {
        EXPECT_EQ(library.CallTexts().front(), "GetNumDevices");
        EXPECT_EQ(Changes(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, ReprogramOutcomeTest, testing::ValuesIn(OUTCOME_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReprogramBridgeTest, FailedWriteNamesWhatTheDongleHolds) {
    library.statusOf["SetPortConfig"] = CONFIG_COMMAND_FAILED;
    Run();
    EXPECT_EQ(err.str(),
              "\t[Port] 54CEFFCB54CE00: write failed: the chip refused the request (status 8, "
              "COMMAND_FAILED); nothing written after it, no reset\n"
              "\tWritten before the failure, the dongle shows them from its next start: [Bus "
              "Power] 44, [Device Version] 1.10, [Product String] Bramlet\xE9\n"
              "\tNot written: [VID] 10C4, [PID] EA61, [Serial Number] 0020001\n");
}

TEST_F(ReprogramBridgeTest, FailedFirstWriteSaysNothingWasWritten) {
    library.held = HoldingEverything();
    library.held.version = 0x0100;
    library.held.serial = "0010001";
    library.statusOf["SetDeviceVersion"] = CONFIG_DEVICE_IO_FAILED;
    Run();
    EXPECT_EQ(err.str(),
              "\t[Device Version] 1.10: write failed: the USB transfer failed (status 3, "
              "DEVICE_IO_FAILED); nothing written after it, no reset\n"
              "\tNothing was written before the failure\n"
              "\tNot written: [Serial Number] 0020001\n");
}

TEST_F(ReprogramBridgeTest, UnansweredWriteMayHaveBeenStored) {
    library.held = HoldingEverything();
    library.held.vid = 0x10C5;
    library.held.serial = "0010001";
    library.statusOf["SetVid"] = CONFIG_TIMED_OUT;
    const ReprogramReport report = Run();
    EXPECT_EQ(err.str(),
              "\t[VID] 10C4: the chip did not answer in time (status 10, TIMED_OUT), so it may "
              "have been stored: the next read of the dongle tells; nothing written after it, no "
              "reset\n"
              "\tNothing was written before the failure\n"
              "\tNot written: [Serial Number] 0020001\n");
    ASSERT_EQ(report.values.size(), 7u);
    EXPECT_EQ(report.values[4].action, ValueAction::MAY_BE_STORED);
}

// The serial number marks the dongle as current: a value the chip dropped in the first phase
// keeps it from being written at all.
TEST_F(ReprogramBridgeTest, SerialIsWrittenOnlyOnceTheOtherValuesReadBack) {
    library.held.serial = "0010001";
    library.silent = {"SetProductString"};
    EXPECT_EQ(Run().outcome, ReprogramOutcome::NOT_UPDATED);
    EXPECT_EQ(Changes(), FirstWrites(7));
    EXPECT_EQ(err.str(),
              "\t[Product String] reads back  after the reset, not Bramlet\xE9\n"
              "\t[Serial Number] 0020001 not written: it marks the dongle as current, and the "
              "values before it are not all confirmed\n");
    EXPECT_EQ(library.held.serial, "0010001");
}

// After a reset the dongle is the chip at its place: when two are listed there, neither is.
TEST_F(ReprogramBridgeTest, TwoChipsAtThePlaceConfirmNothing) {
    library.numDevices = 2;
    library.placeOf = {{0, "1-2"}};
    choice.index = 0;
    EXPECT_EQ(Run().outcome, ReprogramOutcome::NOT_UPDATED);
    EXPECT_EQ(Changes(), FirstWrites(7));
    EXPECT_TRUE(
        ErrorsHold("\tMore than one chip is listed at 1-2 after the reset, so none of them "
                   "is known to be the dongle; written, not confirmed: [Bus Power] 44"))
        << err.str();
}

// The library counts dongles by index, and another dongle's reset shifts the indexes between the
// listing and the open: a chip opened at another place is closed unread and unwritten, and the
// dongle looked for again until the wait after a reset is over.
TEST_F(ReprogramBridgeTest, ChipOpenedAtAnotherPlaceIsNeverWritten) {
    library.opensElsewhere = "1-7";
    const std::int64_t start = clock.NowMillis();
    EXPECT_EQ(Run().outcome, ReprogramOutcome::NOT_UPDATED);
    EXPECT_EQ(Changes(), std::vector<std::string>{});
    EXPECT_GE(clock.NowMillis() - start, 5000);
    EXPECT_EQ(err.str(), "\tThe dongle at 1-1 is at 1-7 now: the bus changed, nothing written\n");
    for (const std::string& call : library.CallTexts()) {
        EXPECT_FALSE(call.starts_with("Get") && call.ends_with(" h")) << "read: " << call;
    }
}

// --- One program writes a dongle at a time ---

struct InUseCase {
    const char* name;
    const char* refused;  // the operation another program's claim refuses
    std::vector<std::string> calls;
};

// Test names show the case, not its calls.
void PrintTo(const InUseCase& c, std::ostream* os) {
    *os << c.name;
}

const InUseCase IN_USE_CASES[] = {
    {"HeldBeforeTheRun", "HoldDongle",
     Joined({Listing(1), {"GetProductString 0 2", "HoldDongle 0", "GetProductString 0 2"}})},
    {"TakenBeforeTheOpen", "Open",
     Joined({Listing(1),
             {"GetProductString 0 2", "HoldDongle 0", "Open 0", "GetProductString 0 2",
              "ReleaseDongle"}})},
};

class InUseTest : public ReprogramBridgeTest, public testing::WithParamInterface<InUseCase> {};

TEST_P(InUseTest, DongleInUseIsLeftUntouched) {
    library.statusOf[GetParam().refused] = CONFIG_DEVICE_IO_FAILED;
    library.inUse = "in use by quillon (process 4242)";
    const ReprogramReport report = Run();
    EXPECT_EQ(report.outcome, ReprogramOutcome::IN_USE);
    EXPECT_EQ(library.CallTexts(), GetParam().calls);
    EXPECT_EQ(out.str(), FAILURE_TEXT);
    EXPECT_EQ(err.str(),
              "\tThe dongle at 1-1 is in use by quillon (process 4242): nothing written\n");
}

INSTANTIATE_TEST_SUITE_P(Claims, InUseTest, testing::ValuesIn(IN_USE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReprogramBridgeTest, ChipThatDoesNotComeBackIsLookedForFiveSeconds) {
    library.comesBack = false;
    const std::int64_t start = clock.NowMillis();
    EXPECT_EQ(Run().outcome, ReprogramOutcome::NOT_UPDATED);
    EXPECT_EQ(out.str(), FAILURE_TEXT);
    EXPECT_GE(clock.NowMillis() - start, 5000 + 100);
    EXPECT_EQ(err.str(),
              "\tThe dongle did not come back at 1-1 within 5 s of its reset; written, not "
              "confirmed: [Bus Power] 44, [Device Version] 1.10, [Product String] Bramlet\xE9, "
              "[Port] 54CEFFCB54CE00, [VID] 10C4, [PID] EA61\n"
              "\t[Serial Number] 0020001 not written: it marks the dongle as current, and the "
              "values before it are not all confirmed\n");
}

// A dongle listed at its place that the library finds no device for when it claims or opens it
// there: the bus moving under the run (the library keeps to the dongle's place, so an index that
// named another dongle finds none). It is looked for again until the wait is over; a dongle
// reached in time is updated, one never reached is left untouched with the reason.
struct UnreachedCase {
    const char* name;
    const char* operation;
    int notFoundTimes;  // -1: every time
    ReprogramOutcome outcome;
    const char* errors;
};

class UnreachedTest : public ReprogramBridgeTest,
                      public testing::WithParamInterface<UnreachedCase> {};

TEST_P(UnreachedTest, IsLookedForUntilTheWaitIsOver) {
    const UnreachedCase& c = GetParam();
    library.statusOf[c.operation] = CONFIG_DEVICE_NOT_FOUND;
    if (c.notFoundTimes >= 0) {
        library.failingTimes[c.operation] = c.notFoundTimes;
    }
    const std::int64_t start = clock.NowMillis();
    EXPECT_EQ(Run().outcome, c.outcome);
    EXPECT_EQ(err.str(), c.errors);
    if (c.notFoundTimes < 0) {
        EXPECT_GE(clock.NowMillis() - start, 5000);
        EXPECT_EQ(Changes(), std::vector<std::string>{});
        EXPECT_EQ(library.HeldPlace(), std::nullopt);  // nothing kept from another program
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreachedTest,
    testing::Values(
        UnreachedCase{"ClaimedOnTheThirdTry", "HoldDongle", 2, ReprogramOutcome::UPDATED, ""},
        UnreachedCase{"OpenedOnTheThirdTry", "Open", 2, ReprogramOutcome::UPDATED, ""},
        UnreachedCase{"NeverClaimed", "HoldDongle", -1, ReprogramOutcome::NOT_UPDATED,
                      "\tThe dongle at 1-1 was not claimed: the dongle disappeared (status 255, "
                      "DEVICE_NOT_FOUND); nothing written\n"},
        UnreachedCase{"NeverOpened", "Open", -1, ReprogramOutcome::NOT_UPDATED,
                      "\tBridge not opened: the dongle disappeared (status 255, "
                      "DEVICE_NOT_FOUND); nothing written\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// After the first phase's reset the dongle is opened again for its serial number. An open that
// finds no device is the bus moving under it (another dongle leaving at its reset): the dongle is
// looked for again until the wait after a reset is over, and only then given up, unmarked.
struct ReopenCase {
    const char* name;
    int notFoundTimes;  // opens after the reset that find no device; -1: every one
    ReprogramOutcome outcome;
    const char* serial;  // the serial number the chip shows afterwards
    const char* errors;
};

class ReopenTest : public ReprogramBridgeTest, public testing::WithParamInterface<ReopenCase> {};

TEST_P(ReopenTest, NotFoundIsLookedForAgainUntilTheWaitIsOver) {
    const ReopenCase& c = GetParam();
    library.held = HoldingEverything();
    library.held.pid = 0xEA60;
    library.held.serial = "0010001";
    library.statusAfterReset["Open"] = CONFIG_DEVICE_NOT_FOUND;
    if (c.notFoundTimes >= 0) {
        library.failingTimes["Open"] = c.notFoundTimes;
    }
    const std::int64_t start = clock.NowMillis();
    EXPECT_EQ(Run().outcome, c.outcome);
    if (c.notFoundTimes < 0) {
        EXPECT_GE(clock.NowMillis() - start, 5000);
    }
    EXPECT_EQ(library.held.serial, c.serial);
    EXPECT_EQ(err.str(), c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReopenTest,
    testing::Values(ReopenCase{"NotFoundTwiceThenOpened", 2, ReprogramOutcome::UPDATED, "0020001",
                               ""},
                    ReopenCase{"NeverFound", -1, ReprogramOutcome::NOT_UPDATED, "0010001",
                               "\tThe dongle came back at 1-1 but could not be read: the dongle "
                               "disappeared (status 255, DEVICE_NOT_FOUND); written, not "
                               "confirmed: [PID] EA61\n\t[Serial Number] 0020001 not written: it "
                               "marks the dongle as current, and the values before it are not "
                               "all confirmed\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReprogramBridgeTest, ChipThatComesBackButCannotBeReadIsNotConfirmed) {
    library.held = HoldingEverything();
    library.held.pid = 0xEA60;
    library.statusAfterReset["GetDeviceSerialNumber"] = CONFIG_DEVICE_IO_FAILED;
    EXPECT_EQ(Run().outcome, ReprogramOutcome::NOT_UPDATED);
    EXPECT_EQ(out.str(), FAILURE_TEXT);
    EXPECT_EQ(err.str(),
              "\tThe dongle came back at 1-1 but could not be read: the USB transfer failed "
              "(status 3, DEVICE_IO_FAILED); written, not confirmed: [PID] EA61\n");
}

// --- The report of each value, for quillon-cli ---

// A value's report as "section wanted held action status readBack"; "-" for nothing.
std::vector<std::string> ValueLines(const ReprogramReport& report) {
    static const char* const ACTIONS[] = {"held", "written", "failed", "may-be-stored",
                                          "held-back"};
    std::vector<std::string> lines;
    for (const ValueReport& value : report.values) {
        lines.push_back(std::string(SectionName(value.section)) + " " + value.wanted + " " +
                        value.held.value_or("-") + " " + ACTIONS[static_cast<int>(value.action)] +
                        " " + std::to_string(value.status) + " " + value.readBack.value_or("-"));
    }
    return lines;
}

TEST_F(ReprogramBridgeTest, ReportsEachValueWithWhatTheChipHeldAndReadsBack) {
    library.held = HoldingEverything();
    library.held.pid = 0xEA60;
    const std::vector<std::string> expected = {
        "[Bus Power] 44 44 held 0 44",
        "[Device Version] 1.10 1.10 held 0 1.10",
        "[Product String] Bramlet\xE9 Bramlet\xE9 held 0 Bramlet\xE9",
        "[Port] 54CEFFCB54CE00 54CEFFCB54CE00 held 0 54CEFFCB54CE00",
        "[VID] 10C4 10C4 held 0 10C4",
        "[PID] EA61 EA60 written 0 EA61",
        "[Serial Number] 0020001 0020001 held 0 0020001",
    };
    EXPECT_EQ(ValueLines(Run()), expected);
}

TEST_F(ReprogramBridgeTest, ReportsTheFailedWriteAndTheValuesHeldBack) {
    library.held.serial = "0010001";
    library.statusOf["SetVid"] = CONFIG_DEVICE_IO_FAILED;
    const std::vector<std::string> lines = ValueLines(Run());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3], "[Port] 54CEFFCB54CE00 00000000000000 written 0 -");
    EXPECT_EQ(lines[4], "[VID] 10C4 0000 failed 3 -");
    EXPECT_EQ(lines[5], "[PID] EA61 0000 held-back 0 -");
    EXPECT_EQ(lines[6], "[Serial Number] 0020001 0010001 held-back 0 -");
}

TEST_F(ReprogramBridgeTest, NoDeviceNamesTheBridgesThatAreNotABramlet) {
    library.numDevices = 0;
    library.others = {{"1-3", 0x10C4, 0xEA60, 0x02}, {"1-4", 0x10C4, 0xEA60, std::nullopt}};
    EXPECT_EQ(Run().outcome, ReprogramOutcome::NO_DEVICE);
    EXPECT_EQ(out.str(), NOT_FOUND_TEXT);
    EXPECT_EQ(err.str(),
              "\tCP2102 at 1-3: no GPIO, not a Bramlet\n"
              "\tCP210x bridge at 1-4: part number not read, not a Bramlet\n");
}

// A bridge whose part cannot be read while another program holds its place (writing or
// resetting it) is a dongle in use, not a missing one: named with its holder, nothing touched.
TEST_F(ReprogramBridgeTest, UnreadBridgeAnotherProgramHoldsIsInUse) {
    library.numDevices = 0;
    library.others = {{"1-3", 0x10C4, 0xEA60, 0x02}, {"1-4", 0x10C4, 0xEA60, std::nullopt}};
    library.heldByOther = {"1-4", "in use by quillon (process 4242)"};
    EXPECT_EQ(Run().outcome, ReprogramOutcome::IN_USE);
    EXPECT_EQ(out.str(), FAILURE_TEXT);
    EXPECT_EQ(err.str(),
              "\tThe dongle at 1-4 is in use by quillon (process 4242): nothing written\n");
    EXPECT_EQ(Changes(), std::vector<std::string>{});
}

// --- Which device: the one named, or the only one; never a guess among several ---

struct ChoiceCase {
    const char* name;
    std::uint32_t numDevices;
    DongleChoice choice;
    ReprogramOutcome outcome;
    std::optional<std::string> opened;  // the Open call; nothing when none is opened
    std::string report;
    std::string errors;  // what err holds, in full
};

const ChoiceCase CHOICE_CASES[] = {
    {"OnlyOne", 1, {}, UPDATED, "Open 0", SUCCESS_TEXT, ""},
    {"ByIndex", 3, {0, std::nullopt}, UPDATED, "Open 0", SUCCESS_TEXT, ""},
    {"ByPlace", 3, {std::nullopt, "1-2"}, UPDATED, "Open 1", SUCCESS_TEXT, ""},
    {"IndexBeyondTheList", 3, {3, std::nullopt}, NO_DEVICE, std::nullopt, NOT_FOUND_TEXT, ""},
    {"PlaceGone",
     3,
     {std::nullopt, "1-9"},
     NO_DEVICE,
     std::nullopt,
     NOT_FOUND_TEXT,
     "\tNo dongle at 1-9: nothing written\n"},
    {"SeveralNoneNamed",
     2,
     {},
     ReprogramOutcome::CHOICE_NEEDED,
     std::nullopt,
     FAILURE_TEXT,
     "\tMore than one dongle could be meant: nothing written. The dongles:\n"
     "\t  1-1: CP2103, serial Bramlet, product Bramlet\n"
     "\t  1-2: CP2103, serial Bramlet, product Bramlet\n"
     "\tName one with quillon-cli dongle-update --device N (as quillon-cli list numbers them) or "
     "--path PLACE\n"},
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class ReprogramChoiceTest : public ReprogramBridgeTest,
                            public testing::WithParamInterface<ChoiceCase> {};

TEST_P(ReprogramChoiceTest, OpensOnlyTheDeviceNamed) {
    const ChoiceCase& c = GetParam();
    library.numDevices = c.numDevices;
    library.held.product = "Bramlet";
    choice = c.choice;
    const ReprogramReport report = Run();
    EXPECT_EQ(report.outcome, c.outcome);
    std::vector<std::string> opens;
    for (const std::string& call : library.CallTexts()) {
        if (call.starts_with("Open")) {
            opens.push_back(call);
        }
    }
    // The device opened is opened again only to read it after its reset.
    if (c.opened) {
        ASSERT_FALSE(opens.empty());
        EXPECT_EQ(opens.front(), *c.opened);
        EXPECT_TRUE(announced.str().starts_with("\tDongle at 1-")) << announced.str();
    } else {
        EXPECT_EQ(opens, std::vector<std::string>{});
        EXPECT_EQ(Changes(), std::vector<std::string>{});
        EXPECT_EQ(announced.str(), "");
    }
    EXPECT_EQ(out.str(), c.report);
    EXPECT_EQ(err.str(), c.errors);
    if (c.outcome == ReprogramOutcome::CHOICE_NEEDED) {
        EXPECT_EQ(report.candidates.size(), c.numDevices);
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, ReprogramChoiceTest, testing::ValuesIn(CHOICE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
