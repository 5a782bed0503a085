// The dongle tool's table of cases: the chips on the bus, a fault, the parameters, and what
// `quillon-cli dongle-update` must answer and leave in every chip. One table, run both through the
// simulator and through real libusb against emulated chips, so that the two cannot drift apart.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

// A chip's USB identity: what it holds in memory, or shows on the bus.
struct ToolIdentity {
    std::uint16_t vid = 0x10C4;
    std::uint16_t pid = 0xEA60;
    std::uint16_t version = 0x0100;  // bcdDevice
    std::uint8_t power = 150;        // bMaxPower, 2 mA units
    std::string product = "CP2103 USB to UART Bridge Controller";
    std::string serial = "0010000001";

    bool operator==(const ToolIdentity&) const = default;
};

inline void PrintTo(const ToolIdentity& id, std::ostream* os) {
    *os << std::hex << id.vid << ":" << id.pid << " v" << id.version << std::dec << " power "
        << int(id.power) << " \"" << id.product << "\" \"" << id.serial << "\"";
}

// A Bramlet as it comes from the factory with an old configuration, and as the sample
// deviceparameters.txt leaves it.
inline const ToolIdentity OLD_BRAMLET;
inline const ToolIdentity UPDATED_BRAMLET = {0x10C4, 0xEA61, 0x0200, 50, "Bramlet", "0020000100"};

// OLD_BRAMLET with the values the sample writes first, up to and without `section`'s.
inline ToolIdentity WrittenUpTo(const std::string& section) {
    ToolIdentity id = OLD_BRAMLET;
    const std::vector<std::pair<std::string, void (*)(ToolIdentity&)>> order = {
        {"power", [](ToolIdentity& i) { i.power = UPDATED_BRAMLET.power; }},
        {"version", [](ToolIdentity& i) { i.version = UPDATED_BRAMLET.version; }},
        {"product", [](ToolIdentity& i) { i.product = UPDATED_BRAMLET.product; }},
        {"pid", [](ToolIdentity& i) { i.pid = UPDATED_BRAMLET.pid; }},
        {"serial", [](ToolIdentity& i) { i.serial = UPDATED_BRAMLET.serial; }},
    };
    for (const auto& [name, write] : order) {
        if (name == section) {
            break;
        }
        write(id);
    }
    return id;
}

// UPDATED_BRAMLET but for one value, which the chip kept.
inline ToolIdentity UpdatedBut(void (*keep)(ToolIdentity&)) {
    ToolIdentity id = UPDATED_BRAMLET;
    keep(id);
    return id;
}

struct ToolChip {
    std::uint8_t part = 0x03;  // CP2103: a Bramlet whose configuration is written
    ToolIdentity identity = OLD_BRAMLET;
    // Whether it holds the port configuration the update asks for (54 CE FF CB 54 CE 00); the
    // libusb library cannot write another.
    bool holdsFixedPort = true;
};

// What becomes of one configuration write: it fails, the chip acknowledges and drops it, or it
// does not answer in time.
enum class ToolFault { NONE, FAILS, DROPPED, UNANSWERED };

struct ToolRow {
    const char* name = "";
    bool onSimulator = true;
    bool onEmulatedChip = true;
    std::vector<ToolChip> chips{};  // in bus order
    // The write the fault hits, by the library operation's name ("SetPid"), and the fault.
    std::string faultyWrite{};
    ToolFault fault = ToolFault::NONE;
    bool comesBack = true;  // after the reset
    bool locked = false;    // every chip's lock byte says that its configuration is locked
    // Value lines of the sample parameters file replaced: {"?EA61", "?EA62"}.
    std::vector<std::pair<std::string, std::string>> parameters{};

    int exitCode = 0;
    std::string toolText{};             // what standard output ends with
    std::vector<std::string> errors{};  // each appears on standard error; none: it is empty
    std::vector<ToolIdentity> after{};  // what each chip holds in memory afterwards, in bus order
    bool reset = false;                 // whether the programmed chip was reset
};

inline void PrintTo(const ToolRow& row, std::ostream* os) {
    *os << row.name;
}

inline const std::string TOOL_SUCCESS =
    "\tUpdate to version 2 successfull :>\n\tPlease reconnect the Bramlet to PC\n";
inline const std::string TOOL_FAILURE = "\tUpdate to version 2 unsuccessfull :<\n";
inline const std::string TOOL_NOT_FOUND = "Device not found.\n";
inline const std::string TOOL_INVALID = "";  // a refused file: only standard error speaks

constexpr int EXIT_TOOL_UPDATED = 0;
constexpr int EXIT_TOOL_FAILED = 1;
constexpr int EXIT_TOOL_REFUSED = 2;
constexpr int EXIT_TOOL_NO_DONGLE = 3;

inline const std::string FOREIGN_IDS = "is not an identity the programs and the udev rule look for";
inline const std::string NOTHING_AFTER_IT = "nothing written after it, no reset";
inline const std::string SERIAL_HELD_BACK =
    "\t[Serial Number] 0020000100 not written: it marks the dongle as current, and the values "
    "before it are not all confirmed\n";

inline ToolChip Part(std::uint8_t part) {
    return {part, OLD_BRAMLET, true};
}

// clang-format off
inline const std::vector<ToolRow> TOOL_ROWS = {
    // --- The part decides: only a Bramlet is touched, only a CP2103 is written ---
    {.name = "Cp2103", .chips = {Part(0x03)},
     .exitCode = EXIT_TOOL_UPDATED, .toolText = TOOL_SUCCESS, .after = {UPDATED_BRAMLET}, .reset = true},
    {.name = "Cp2101", .chips = {Part(0x01)},
     .exitCode = EXIT_TOOL_NO_DONGLE, .toolText = TOOL_NOT_FOUND,
     .errors = {"CP2101 at ", ": no GPIO, not a Bramlet"}, .after = {OLD_BRAMLET}},
    {.name = "Cp2102", .chips = {Part(0x02)},
     .exitCode = EXIT_TOOL_NO_DONGLE, .toolText = TOOL_NOT_FOUND,
     .errors = {"CP2102 at ", ": no GPIO, not a Bramlet"}, .after = {OLD_BRAMLET}},
    {.name = "Cp2104", .chips = {Part(0x04)},
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\tCP2104 (part number 0x04) not written: its configuration memory is one-time "
                "programmable\n"},
     .after = {OLD_BRAMLET}},
    {.name = "Cp2102n", .chips = {Part(0x20)},
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\tCP2102N (part number 0x20) not written: it takes its configuration only as one "
                "checksummed block, not value by value\n"},
     .after = {OLD_BRAMLET}},
    {.name = "UnknownPart", .chips = {Part(0x7F)},
     .exitCode = EXIT_TOOL_NO_DONGLE, .toolText = TOOL_NOT_FOUND,
     .errors = {"CP210x bridge at ", ": unknown part number 0x7F, not a Bramlet"},
     .after = {OLD_BRAMLET}},
    // A CP2102 USB-serial board beside the Bramlet, before or after it on the bus.
    {.name = "Cp2102BoardBeforeABramlet", .chips = {Part(0x02), Part(0x03)},
     .exitCode = EXIT_TOOL_UPDATED, .toolText = TOOL_SUCCESS,
     .after = {OLD_BRAMLET, UPDATED_BRAMLET}, .reset = true},
    {.name = "Cp2102BoardAfterABramlet", .chips = {Part(0x03), Part(0x02)},
     .exitCode = EXIT_TOOL_UPDATED, .toolText = TOOL_SUCCESS,
     .after = {UPDATED_BRAMLET, OLD_BRAMLET}, .reset = true},

    // --- Identifiers the programs could not find again are refused before anything opens ---
    {.name = "ForeignVid", .chips = {Part(0x03)}, .parameters = {{"?10C4", "?1234"}},
     .exitCode = EXIT_TOOL_REFUSED, .toolText = TOOL_INVALID,
     .errors = {"[VID] [PID] 1234:EA61 " + FOREIGN_IDS}, .after = {OLD_BRAMLET}},
    {.name = "UnknownPid", .chips = {Part(0x03)}, .parameters = {{"?EA61", "?EA62"}},
     .exitCode = EXIT_TOOL_REFUSED, .toolText = TOOL_INVALID,
     .errors = {"[VID] [PID] 10C4:EA62 " + FOREIGN_IDS}, .after = {OLD_BRAMLET}},

    // --- All or nothing: after a failed write nothing more, no reset; what was written named ---
    // No chip is known to refuse a power setting it cannot take: a failed one stops the run.
    {.name = "PowerWriteFails", .chips = {Part(0x03)},
     .faultyWrite = "SetMaxPower", .fault = ToolFault::FAILS,
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\t[Bus Power] 50: write failed: the chip refused the request (status 8, "
                "COMMAND_FAILED); nothing written after it, no reset\n",
                "\tNothing was written before the failure\n",
                "Not written: [Device Version] 2.0, [Product String] Bramlet, [PID] EA61, "
                "[Serial Number] 0020000100\n"},
     .after = {OLD_BRAMLET}},
    // A write not answered in time may have been stored: the next read tells.
    {.name = "VersionWriteUnanswered", .onEmulatedChip = false, .chips = {Part(0x03)},
     .faultyWrite = "SetDeviceVersion", .fault = ToolFault::UNANSWERED,
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\t[Device Version] 2.0: the chip did not answer in time (status 10, TIMED_OUT), "
                "so it may have been stored: the next read of the dongle tells; nothing written "
                "after it, no reset\n",
                "Not written: [Product String] Bramlet, [PID] EA61, [Serial Number] 0020000100\n"},
     .after = {WrittenUpTo("version")}},
    {.name = "VersionWriteFails", .chips = {Part(0x03)},
     .faultyWrite = "SetDeviceVersion", .fault = ToolFault::FAILS,
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\t[Device Version] 2.0: write failed", NOTHING_AFTER_IT,
                "Written before the failure, the dongle shows them from its next start: "
                "[Bus Power] 50\n",
                "Not written: [Product String] Bramlet, [PID] EA61, [Serial Number] 0020000100\n"},
     .after = {WrittenUpTo("version")}},
    {.name = "ProductWriteFails", .chips = {Part(0x03)},
     .faultyWrite = "SetProductString", .fault = ToolFault::FAILS,
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\t[Product String] Bramlet: write failed", NOTHING_AFTER_IT,
                "start: [Bus Power] 50, [Device Version] 2.0\n",
                "Not written: [PID] EA61, [Serial Number] 0020000100\n"},
     .after = {WrittenUpTo("product")}},
    // The simulator writes the port configuration; this build's libusb library never does.
    {.name = "PortWriteFails", .onEmulatedChip = false, .chips = {{0x03, OLD_BRAMLET, false}},
     .faultyWrite = "SetPortConfig", .fault = ToolFault::FAILS,
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\t[Port] 54CEFFCB54CE00: write failed", NOTHING_AFTER_IT,
                "start: [Bus Power] 50, [Device Version] 2.0, [Product String] Bramlet\n"},
     .after = {WrittenUpTo("pid")}},
    {.name = "PidWriteFails", .chips = {Part(0x03)},
     .faultyWrite = "SetPid", .fault = ToolFault::FAILS,
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\t[PID] EA61: write failed", NOTHING_AFTER_IT,
                "start: [Bus Power] 50, [Device Version] 2.0, [Product String] Bramlet\n",
                "Not written: [Serial Number] 0020000100\n"},
     .after = {WrittenUpTo("pid")}},
    // The serial number goes alone, after the rest was reset and read back.
    {.name = "SerialWriteFails", .chips = {Part(0x03)},
     .faultyWrite = "SetSerialNumber", .fault = ToolFault::FAILS,
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\t[Serial Number] 0020000100: write failed", NOTHING_AFTER_IT,
                "Written and read back before the failure: [Bus Power] 50, [Device Version] 2.0, "
                "[Product String] Bramlet, [PID] EA61\n"},
     .after = {WrittenUpTo("serial")}, .reset = true},

    // --- Success only when read back ---
    {.name = "PidWriteDropped", .chips = {Part(0x03)},
     .faultyWrite = "SetPid", .fault = ToolFault::DROPPED,
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\t[PID] reads back EA60 after the reset, not EA61\n", SERIAL_HELD_BACK},
     .after = {UpdatedBut([](ToolIdentity& id) {
         id.pid = OLD_BRAMLET.pid;
         id.serial = OLD_BRAMLET.serial;
     })},
     .reset = true},
    {.name = "SerialWriteDropped", .chips = {Part(0x03)},
     .faultyWrite = "SetSerialNumber", .fault = ToolFault::DROPPED,
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\t[Serial Number] reads back 0010000001 after the reset, not 0020000100\n"},
     .after = {UpdatedBut([](ToolIdentity& id) { id.serial = OLD_BRAMLET.serial; })},
     .reset = true},
    // The emulated chip leaves the bus at its reset and never enumerates again.
    {.name = "ChipDoesNotComeBack", .onSimulator = false, .chips = {Part(0x03)},
     .comesBack = false,
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\tThe dongle did not come back at 1-2 within 5 s of its reset; written, not "
                "confirmed: [Bus Power] 50, [Device Version] 2.0, [Product String] Bramlet, "
                "[PID] EA61\n",
                SERIAL_HELD_BACK},
     .after = {WrittenUpTo("serial")}, .reset = true},
    // A locked chip takes no configuration: refused before the first write.
    {.name = "LockedChip", .chips = {Part(0x03)}, .locked = true,
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\tCP2103 configuration is locked (lock byte 0xF0, unlocked reads 0xFF): a locked "
                "chip takes no new configuration; nothing written\n"},
     .after = {OLD_BRAMLET}},
    // Only the product string changes: the chip does not enumerate again after its reset, and
    // the new text is read from it live.
    {.name = "ProductOnlyChange",
     .chips = {{0x03, UpdatedBut([](ToolIdentity& id) { id.product = "Old Bramlet"; }), true}},
     .exitCode = EXIT_TOOL_UPDATED, .toolText = TOOL_SUCCESS, .after = {UPDATED_BRAMLET},
     .reset = true},
    // Everything held already: nothing written, no reset.
    {.name = "AlreadyCurrent", .chips = {{0x03, UPDATED_BRAMLET, true}},
     .exitCode = EXIT_TOOL_UPDATED, .toolText = TOOL_SUCCESS, .after = {UPDATED_BRAMLET}},
    // A port configuration this build cannot write stops the run before the first write.
    {.name = "PortBlockDiffers", .onSimulator = false, .chips = {{0x03, OLD_BRAMLET, false}},
     .exitCode = EXIT_TOOL_FAILED, .toolText = TOOL_FAILURE,
     .errors = {"\t[Port] the bridge holds 00000000000000, the update asks for 54CEFFCB54CE00: "
                "this build does not write a port configuration"},
     .after = {OLD_BRAMLET}},
};
// clang-format on

// The rows a backend runs: those whose flag `on` is set.
inline std::vector<ToolRow> ToolRowsWhere(bool ToolRow::*on) {
    std::vector<ToolRow> rows;
    std::copy_if(TOOL_ROWS.begin(), TOOL_ROWS.end(), std::back_inserter(rows),
                 [on](const ToolRow& row) { return row.*on; });
    return rows;
}

// The parameters file of a row: the sample file with the row's value lines replaced.
inline std::string ToolParameters(const ToolRow& row, const std::string& samplePath) {
    std::string text = CTempDir::Read(samplePath);
    for (const auto& [from, to] : row.parameters) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    return text;
}

// What dongle-update answered: its exit code, the end of standard output, and each text the row
// names on standard error (nothing there when it names none).
inline void ExpectToolAnswer(const ToolRow& row, const ProgramRun& run) {
    EXPECT_EQ(run.exitStatus, row.exitCode) << run.output << run.errors;
    if (row.toolText.empty()) {
        EXPECT_EQ(run.output, "");
    } else {
        EXPECT_TRUE(run.output.ends_with(row.toolText)) << run.output;
    }
    for (const std::string& error : row.errors) {
        EXPECT_NE(run.errors.find(error), std::string::npos) << error << "\nin:\n" << run.errors;
    }
    if (row.errors.empty()) {
        EXPECT_EQ(run.errors, "");
    }
}
