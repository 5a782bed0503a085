// The reprogramming sequence recorded through a fake library: calls, waits, part check, held
// values, the serial number held back, the outcome, the report of each value and the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bridgeupdate/ReprogramBridge.h"
#include "platform/clock/Clock.h"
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
CRecordingBridgeConfig::HeldValues HoldingEverything() {
    CRecordingBridgeConfig::HeldValues held;
    held.vid = 0x10C4;
    held.pid = 0xEA61;
    held.serial = "0020001";
    held.power = 44;
    held.version = 0x010A;
    held.product = "Bramlet\xE9";
    return held;
}

class ReprogramBridgeTest : public testing::Test {
protected:
    ReprogramBridgeTest() { InstallClock(&clock); }
    ~ReprogramBridgeTest() override { InstallClock(nullptr); }

    ReprogramReport Run() { return ReprogramBridge(Parameters(), library, out, err); }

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

    CVirtualClock clock{5'000'000};
    CRecordingBridgeConfig library;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(ReprogramBridgeTest, CallsInOrderWithConvertedValues) {
    library.numDevices = 3;
    EXPECT_EQ(Run().outcome, ReprogramOutcome::UPDATED);
    const std::vector<std::string> expected = {
        "GetNumDevices",
        "Open 2",
        "GetPartNumber h",
        "GetDeviceVid h",
        "GetDevicePid h",
        "GetDeviceSerialNumber h 1",
        "GetMaxPower h",
        "GetDeviceVersion h",
        "GetProductString 2 1",
        "SetMaxPower h 44",
        "SetDeviceVersion h 010A",
        "SetProductString h \"Bramlet\xE9\" 8 1",
        "SetPortConfig h 54 CE FF CB 54 CE 00",
        "SetVid h 10C4",
        "SetPid h EA61",
        "SetSerialNumber h \"0020001\" 7 1",
        "Reset h",
        "Close h",
    };
    EXPECT_EQ(library.CallTexts(), expected);
    EXPECT_EQ(out.str(), SUCCESS_TEXT);
    EXPECT_EQ(err.str(), "");
}

TEST_F(ReprogramBridgeTest, ChipGetsTimeBeforeReset) {
    Run();
    ASSERT_EQ(library.calls.size(), 18u);
    EXPECT_EQ(library.calls[16].atMillis - library.calls[15].atMillis, 100);
    EXPECT_EQ(library.calls[15].atMillis, library.calls[0].atMillis);
}

// --- Whether the chip may be written is settled before the first write ---

struct PartCase {
    const char* name;
    std::uint8_t partNumber;
    std::map<std::string, int> statusOf;
    // Empty when the chip is written; else the reason on the error output, and the only calls.
    std::string reason;
    std::vector<std::string> calls;
};

// Test names show the case, not its bytes.
void PrintTo(const PartCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> PART_REFUSED_CALLS = {"GetNumDevices", "Open 0", "GetPartNumber h",
                                                     "Close h"};
const std::string ONE_TIME = "not written: its configuration memory is one-time programmable\n";
const std::string UNCONFIRMED =
    "not written: its per-field configuration requests are unconfirmed\n";

const PartCase PART_CASES[] = {
    {"Cp2101", 0x01, {}, "", {}},
    {"Cp2102", 0x02, {}, "", {}},
    {"Cp2103", 0x03, {}, "", {}},
    {"Cp2104", 0x04, {}, "\tCP2104 (part number 0x04) " + ONE_TIME, PART_REFUSED_CALLS},
    {"Cp2105", 0x05, {}, "\tCP2105 (part number 0x05) " + ONE_TIME, PART_REFUSED_CALLS},
    {"Cp2108", 0x08, {}, "\tCP2108 (part number 0x08) " + UNCONFIRMED, PART_REFUSED_CALLS},
    {"Cp2102nQfn28", 0x20, {}, "\tCP2102N (part number 0x20) " + UNCONFIRMED, PART_REFUSED_CALLS},
    {"Cp2102nQfn24", 0x21, {}, "\tCP2102N (part number 0x21) " + UNCONFIRMED, PART_REFUSED_CALLS},
    {"Cp2102nQfn20", 0x22, {}, "\tCP2102N (part number 0x22) " + UNCONFIRMED, PART_REFUSED_CALLS},
    {"UnknownPart",
     0x42,
     {},
     "\tunknown part (part number 0x42) not written: its configuration memory and requests are "
     "unknown\n",
     PART_REFUSED_CALLS},
    {"PartNumberUnreadable",
     0x03,
     {{"GetPartNumber", CONFIG_DEVICE_IO_FAILED}},
     "\tBridge part number not read (status 0x03): nothing written\n",
     PART_REFUSED_CALLS},
    {"NotOpened",
     0x03,
     {{"Open", CONFIG_DEVICE_NOT_FOUND}},
     "\tBridge not opened (status 0xFF): nothing written\n",
     {"GetNumDevices", "Open 0"}},
};

class PartCheckTest : public ReprogramBridgeTest, public testing::WithParamInterface<PartCase> {};

TEST_P(PartCheckTest, WritesOnlyPartsWhoseConfigurationIsRewritable) {
    const PartCase& c = GetParam();
    library.held.partNumber = c.partNumber;
    library.statusOf = c.statusOf;
    const ReprogramReport report = Run();
    EXPECT_EQ(err.str(), c.reason);
    if (c.reason.empty()) {
        EXPECT_EQ(library.calls.size(), 18u);
        EXPECT_EQ(out.str(), SUCCESS_TEXT);
        EXPECT_EQ(report.outcome, ReprogramOutcome::UPDATED);
    } else {
        EXPECT_EQ(library.CallTexts(), c.calls);
        EXPECT_EQ(out.str(), FAILURE_TEXT);
        EXPECT_EQ(report.outcome, ReprogramOutcome::NOT_UPDATED);
        EXPECT_TRUE(report.values.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, PartCheckTest, testing::ValuesIn(PART_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A value the chip already holds is not written again ---

TEST_F(ReprogramBridgeTest, ChipHoldingEverythingIsOnlyCheckedAndReset) {
    library.held = HoldingEverything();
    EXPECT_EQ(Run().outcome, ReprogramOutcome::UPDATED);
    // The port configuration cannot be read back; the library answers for it.
    EXPECT_EQ(Changes(), (std::vector<std::string>{"SetPortConfig", "Reset"}));
    EXPECT_EQ(library.CallTexts().back(), "Close h");
    EXPECT_EQ(out.str(), SUCCESS_TEXT);
}

struct FieldCase {
    const char* name;
    const char* read;
    const char* write;
    void (*differ)(CRecordingBridgeConfig::HeldValues& held);
    bool beforePortConfig;  // where the write stands in the sequence
};

// Test names show the case, not its bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

const FieldCase FIELD_CASES[] = {
    {"Vid", "GetDeviceVid", "SetVid", [](auto& held) { held.vid = 0x10C5; }, false},
    {"Pid", "GetDevicePid", "SetPid", [](auto& held) { held.pid = 0xEA60; }, false},
    {"Serial", "GetDeviceSerialNumber", "SetSerialNumber",
     [](auto& held) { held.serial = "00200010"; }, false},
    {"Power", "GetMaxPower", "SetMaxPower", [](auto& held) { held.power = 50; }, true},
    {"Version", "GetDeviceVersion", "SetDeviceVersion", [](auto& held) { held.version = 0x0100; },
     true},
    {"Product", "GetProductString", "SetProductString",
     [](auto& held) { held.product = "Bramlet"; }, true},
};

// The changes of a run that writes only the value of c.
std::vector<std::string> ChangesWriting(const FieldCase& c) {
    return c.beforePortConfig ? std::vector<std::string>{c.write, "SetPortConfig", "Reset"}
                              : std::vector<std::string>{"SetPortConfig", c.write, "Reset"};
}

class HeldValueTest : public ReprogramBridgeTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(HeldValueTest, OnlyTheValueThatDiffersIsWritten) {
    library.held = HoldingEverything();
    GetParam().differ(library.held);
    Run();
    EXPECT_EQ(Changes(), ChangesWriting(GetParam()));
    EXPECT_EQ(out.str(), SUCCESS_TEXT);
}

TEST_P(HeldValueTest, ValueWhoseReadBackFailedIsWritten) {
    library.held = HoldingEverything();
    library.statusOf[GetParam().read] = CONFIG_DEVICE_IO_FAILED;
    Run();
    EXPECT_EQ(Changes(), ChangesWriting(GetParam()));
    EXPECT_EQ(out.str(), FAILURE_TEXT);
}

INSTANTIATE_TEST_SUITE_P(Fields, HeldValueTest, testing::ValuesIn(FIELD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Outcomes, and the serial number held back after a failed write ---

struct OutcomeCase {
    const char* name;
    std::uint32_t numDevices;
    std::map<std::string, int> statusOf;
    std::string report;
    ReprogramOutcome outcome;
    bool serialWritten;
};

constexpr ReprogramOutcome UPDATED = ReprogramOutcome::UPDATED;
constexpr ReprogramOutcome NOT_UPDATED = ReprogramOutcome::NOT_UPDATED;
constexpr ReprogramOutcome NO_DEVICE = ReprogramOutcome::NO_DEVICE;

// Test names show the case, not its bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

const OutcomeCase OUTCOME_CASES[] = {
    {"AllSucceed", 1, {}, SUCCESS_TEXT, UPDATED, true},
    // A single failure with a small status code is still a failure.
    {"ReadBackFails", 1, {{"GetDeviceVersion", 3}}, FAILURE_TEXT, NOT_UPDATED, true},
    {"CodesAddingUpToThree",
     1,
     {{"GetDevicePid", 1}, {"Close", 2}},
     FAILURE_TEXT,
     NOT_UPDATED,
     true},
    {"ResetFails", 1, {{"Reset", CONFIG_DEVICE_IO_FAILED}}, FAILURE_TEXT, NOT_UPDATED, true},
    {"SerialWriteFails", 1, {{"SetSerialNumber", 2}}, FAILURE_TEXT, NOT_UPDATED, true},
    {"OnlyPowerSettingFails",
     1,
     {{"SetMaxPower", CONFIG_FUNCTION_NOT_SUPPORTED}},
     SUCCESS_TEXT,
     UPDATED,
     true},
    // Any counted write that fails keeps the old serial number, so Quillon offers the update
    // again.
    {"VersionWriteFails", 1, {{"SetDeviceVersion", 3}}, FAILURE_TEXT, NOT_UPDATED, false},
    {"ProductWriteFails", 1, {{"SetProductString", 2}}, FAILURE_TEXT, NOT_UPDATED, false},
    {"PortConfigNotTaken",
     1,
     {{"SetPortConfig", CONFIG_FUNCTION_NOT_SUPPORTED}},
     FAILURE_TEXT,
     NOT_UPDATED,
     false},
    {"VidWriteFailsWithCodeOne", 1, {{"SetVid", 1}}, FAILURE_TEXT, NOT_UPDATED, false},
    {"PidWriteFails", 1, {{"SetPid", CONFIG_COMMAND_FAILED}}, FAILURE_TEXT, NOT_UPDATED, false},
    {"NoDevice", 0, {}, NOT_FOUND_TEXT, NO_DEVICE, false},
    {"CountFails",
     2,
     {{"GetNumDevices", CONFIG_DEVICE_NOT_FOUND}},
     NOT_FOUND_TEXT,
     NO_DEVICE,
     false},
};

class ReprogramOutcomeTest : public ReprogramBridgeTest,
                             public testing::WithParamInterface<OutcomeCase> {};

TEST_P(ReprogramOutcomeTest, ReportsOutcome) {
    const OutcomeCase& c = GetParam();
    library.numDevices = c.numDevices;
    library.statusOf = c.statusOf;
    EXPECT_EQ(Run().outcome, c.outcome);
    EXPECT_EQ(out.str(), c.report);
    const std::vector<std::string> changes = Changes();
    EXPECT_EQ(std::count(changes.begin(), changes.end(), "SetSerialNumber"),
              c.serialWritten ? 1 : 0);
    if (c.outcome != NO_DEVICE) {
        // The serial number, when written, is the last write; the chip is reset either way.
        EXPECT_EQ(changes.back(), "Reset");
        EXPECT_EQ(changes[changes.size() - 2], c.serialWritten ? "SetSerialNumber" : "SetPid");
        EXPECT_EQ(library.CallTexts().back(), "Close h");
    } else {
        EXPECT_EQ(library.calls.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, ReprogramOutcomeTest, testing::ValuesIn(OUTCOME_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The report of each value, for quillon-cli ---

// A value's report as "section wanted held action status"; "-" for a value not read back.
std::vector<std::string> ValueLines(const ReprogramReport& report) {
    static const char* const ACTIONS[] = {"held", "written", "failed", "held-back"};
    std::vector<std::string> lines;
    for (const ValueReport& value : report.values) {
        lines.push_back(std::string(SectionName(value.section)) + " " + value.wanted + " " +
                        value.held.value_or("-") + " " + ACTIONS[static_cast<int>(value.action)] +
                        " " + std::to_string(value.status));
    }
    return lines;
}

TEST_F(ReprogramBridgeTest, ReportsEachValueInTheFilesNotationWithWhatTheChipHeld) {
    library.held = HoldingEverything();
    library.held.pid = 0xEA60;
    library.statusOf["GetDeviceVersion"] = CONFIG_DEVICE_IO_FAILED;
    const std::vector<std::string> expected = {
        "[Bus Power] 44 44 held 0",
        "[Device Version] 1.10 - written 0",
        "[Product String] Bramlet\xE9 Bramlet\xE9 held 0",
        "[Port] 54CEFFCB54CE00 - written 0",
        "[VID] 10C4 10C4 held 0",
        "[PID] EA61 EA60 written 0",
        "[Serial Number] 0020001 0020001 held 0",
    };
    EXPECT_EQ(ValueLines(Run()), expected);
}

TEST_F(ReprogramBridgeTest, ReportsTheFailedWriteAndTheSerialNumberHeldBack) {
    library.held.serial = "0010001";
    library.statusOf["SetVid"] = CONFIG_DEVICE_IO_FAILED;
    const std::vector<std::string> lines = ValueLines(Run());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], "[VID] 10C4 0000 failed 3");
    EXPECT_EQ(lines[5], "[PID] EA61 0000 written 0");
    EXPECT_EQ(lines[6], "[Serial Number] 0020001 0010001 held-back 0");
}

TEST_F(ReprogramBridgeTest, ProgramsTheChosenDevice) {
    library.numDevices = 3;
    const ReprogramReport report = ReprogramBridge(Parameters(), library, out, err, 0);
    EXPECT_EQ(report.deviceIndex, 0u);
    EXPECT_EQ(library.CallTexts()[1], "Open 0");
    EXPECT_EQ(report.outcome, ReprogramOutcome::UPDATED);
}

TEST_F(ReprogramBridgeTest, ChosenDeviceBeyondTheListIsNotFound) {
    library.numDevices = 3;
    EXPECT_EQ(ReprogramBridge(Parameters(), library, out, err, 3).outcome,
              ReprogramOutcome::NO_DEVICE);
    EXPECT_EQ(library.CallTexts(), std::vector<std::string>{"GetNumDevices"});
    EXPECT_EQ(out.str(), NOT_FOUND_TEXT);
}

}  // namespace
