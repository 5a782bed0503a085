// The dongle tool's table of cases: the chips on the bus, a fault, the parameters, and what
// `quillon-cli dongle-update` must answer and leave in every chip. One table, run both through the
// simulator and through real libusb against emulated chips, so that the two cannot drift apart.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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

// What becomes of one configuration write: it fails, or the chip acknowledges and drops it.
enum class ToolFault { NONE, FAILS, DROPPED };

struct ToolRow {
    const char* name;
    bool onSimulator;
    bool onEmulatedChip;
    std::vector<ToolChip> chips;  // in bus order
    // The write the fault hits, by the library operation's name ("SetPid"), and the fault.
    std::string faultyWrite;
    ToolFault fault = ToolFault::NONE;
    bool comesBack = true;  // after the reset
    // Value lines of the sample parameters file replaced: {"?EA61", "?EA62"}.
    std::vector<std::pair<std::string, std::string>> parameters;

    int exitCode;
    std::string toolText;             // what standard output ends with
    std::vector<std::string> errors;  // each appears on standard error; none: it is empty
    std::vector<ToolIdentity> after;  // what each chip holds in memory afterwards, in bus order
    bool reset;                       // whether the programmed chip was reset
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

inline const std::string FOREIGN_IDS =
    "is not an identity the programs and the udev rule look for";
inline const std::string NOTHING_AFTER_IT = "nothing written after it, no reset";

inline ToolChip Part(std::uint8_t part) {
    return {part, OLD_BRAMLET, true};
}

inline const std::vector<ToolRow> TOOL_ROWS = {
    // --- The part decides: only a Bramlet is touched, only a CP2103 is written ---
    {"Cp2103", true, true, {Part(0x03)}, "", ToolFault::NONE, true, {},
     EXIT_TOOL_UPDATED, TOOL_SUCCESS, {}, {UPDATED_BRAMLET}, true},
    {"Cp2101", true, true, {Part(0x01)}, "", ToolFault::NONE, true, {},
     EXIT_TOOL_NO_DONGLE, TOOL_NOT_FOUND, {"CP2101 at ", ": no GPIO, not a Bramlet"},
     {OLD_BRAMLET}, false},
    {"Cp2102", true, true, {Part(0x02)}, "", ToolFault::NONE, true, {},
     EXIT_TOOL_NO_DONGLE, TOOL_NOT_FOUND, {"CP2102 at ", ": no GPIO, not a Bramlet"},
     {OLD_BRAMLET}, false},
    {"Cp2104", true, true, {Part(0x04)}, "", ToolFault::NONE, true, {},
     EXIT_TOOL_FAILED, TOOL_FAILURE,
     {"\tCP2104 (part number 0x04) not written: its configuration memory is one-time "
      "programmable\n"},
     {OLD_BRAMLET}, false},
    {"Cp2102n", true, true, {Part(0x20)}, "", ToolFault::NONE, true, {},
     EXIT_TOOL_FAILED, TOOL_FAILURE,
     {"\tCP2102N (part number 0x20) not written: it takes its configuration only as one "
      "checksummed block, not value by value\n"},
     {OLD_BRAMLET}, false},
    {"UnknownPart", true, true, {Part(0x7F)}, "", ToolFault::NONE, true, {},
     EXIT_TOOL_NO_DONGLE, TOOL_NOT_FOUND,
     {"CP210x bridge at ", ": unknown part number 0x7F, not a Bramlet"}, {OLD_BRAMLET}, false},
    // A CP2102 USB-serial board beside the Bramlet, before or after it on the bus.
    {"Cp2102BoardBeforeABramlet", true, true, {Part(0x02), Part(0x03)}, "", ToolFault::NONE,
     true, {}, EXIT_TOOL_UPDATED, TOOL_SUCCESS, {}, {OLD_BRAMLET, UPDATED_BRAMLET}, true},
    {"Cp2102BoardAfterABramlet", true, true, {Part(0x03), Part(0x02)}, "", ToolFault::NONE,
     true, {}, EXIT_TOOL_UPDATED, TOOL_SUCCESS, {}, {UPDATED_BRAMLET, OLD_BRAMLET}, true},

    // --- Identifiers the programs could not find again are refused before anything opens ---
    {"ForeignVid", true, true, {Part(0x03)}, "", ToolFault::NONE, true, {{"?10C4", "?1234"}},
     EXIT_TOOL_REFUSED, TOOL_INVALID, {"[VID] [PID] 1234:EA61 " + FOREIGN_IDS}, {OLD_BRAMLET},
     false},
    {"UnknownPid", true, true, {Part(0x03)}, "", ToolFault::NONE, true, {{"?EA61", "?EA62"}},
     EXIT_TOOL_REFUSED, TOOL_INVALID, {"[VID] [PID] 10C4:EA62 " + FOREIGN_IDS}, {OLD_BRAMLET},
     false},

    // --- All or nothing: after a failed write nothing more, no reset; what was written named ---
    {"PowerWriteFails", true, true, {Part(0x03)}, "SetMaxPower", ToolFault::FAILS, true, {},
     EXIT_TOOL_UPDATED, TOOL_SUCCESS, {"\t[Bus Power] 50 not written (status 0x"},
     {UpdatedBut([](ToolIdentity& id) { id.power = OLD_BRAMLET.power; })}, true},
    {"VersionWriteFails", true, true, {Part(0x03)}, "SetDeviceVersion", ToolFault::FAILS, true,
     {}, EXIT_TOOL_FAILED, TOOL_FAILURE,
     {"\t[Device Version] 2.0: write failed", NOTHING_AFTER_IT,
      "Written before the failure, the dongle shows them from its next start: [Bus Power] 50\n",
      "Not written: [Product String] Bramlet, [PID] EA61, [Serial Number] 0020000100\n"},
     {WrittenUpTo("version")}, false},
    {"ProductWriteFails", true, true, {Part(0x03)}, "SetProductString", ToolFault::FAILS, true,
     {}, EXIT_TOOL_FAILED, TOOL_FAILURE,
     {"\t[Product String] Bramlet: write failed", NOTHING_AFTER_IT,
      "start: [Bus Power] 50, [Device Version] 2.0\n",
      "Not written: [PID] EA61, [Serial Number] 0020000100\n"},
     {WrittenUpTo("product")}, false},
    // The simulator writes the port configuration; this build's libusb library never does.
    {"PortWriteFails", true, false, {{0x03, OLD_BRAMLET, false}}, "SetPortConfig",
     ToolFault::FAILS, true, {}, EXIT_TOOL_FAILED, TOOL_FAILURE,
     {"\t[Port] 54CEFFCB54CE00: write failed", NOTHING_AFTER_IT,
      "start: [Bus Power] 50, [Device Version] 2.0, [Product String] Bramlet\n"},
     {WrittenUpTo("pid")}, false},
    {"PidWriteFails", true, true, {Part(0x03)}, "SetPid", ToolFault::FAILS, true, {},
     EXIT_TOOL_FAILED, TOOL_FAILURE,
     {"\t[PID] EA61: write failed", NOTHING_AFTER_IT,
      "start: [Bus Power] 50, [Device Version] 2.0, [Product String] Bramlet\n",
      "Not written: [Serial Number] 0020000100\n"},
     {WrittenUpTo("pid")}, false},
    {"SerialWriteFails", true, true, {Part(0x03)}, "SetSerialNumber", ToolFault::FAILS, true, {},
     EXIT_TOOL_FAILED, TOOL_FAILURE,
     {"\t[Serial Number] 0020000100: write failed", NOTHING_AFTER_IT,
      "start: [Bus Power] 50, [Device Version] 2.0, [Product String] Bramlet, [PID] EA61\n"},
     {WrittenUpTo("serial")}, false},

    // --- Success only when read back ---
    {"PidWriteDropped", true, true, {Part(0x03)}, "SetPid", ToolFault::DROPPED, true, {},
     EXIT_TOOL_FAILED, TOOL_FAILURE, {"\t[PID] reads back EA60 after the reset, not EA61\n"},
     {UpdatedBut([](ToolIdentity& id) { id.pid = OLD_BRAMLET.pid; })}, true},
    {"SerialWriteDropped", true, true, {Part(0x03)}, "SetSerialNumber", ToolFault::DROPPED,
     true, {}, EXIT_TOOL_FAILED, TOOL_FAILURE,
     {"\t[Serial Number] reads back 0010000001 after the reset, not 0020000100\n"},
     {UpdatedBut([](ToolIdentity& id) { id.serial = OLD_BRAMLET.serial; })}, true},
    // The emulated chip leaves the bus at its reset and never enumerates again.
    {"ChipDoesNotComeBack", false, true, {Part(0x03)}, "", ToolFault::NONE, false, {},
     EXIT_TOOL_FAILED, TOOL_FAILURE,
     {"\tThe dongle did not come back at 1-2 within 5 s of its reset; written, not confirmed: "
      "[Bus Power] 50, [Device Version] 2.0, [Product String] Bramlet, [PID] EA61, [Serial "
      "Number] 0020000100\n"},
     {UPDATED_BRAMLET}, true},
    // Only the product string changes: the chip does not enumerate again after its reset, and
    // the new text is read from it live.
    {"ProductOnlyChange", true, true,
     {{0x03, UpdatedBut([](ToolIdentity& id) { id.product = "Old Bramlet"; }), true}}, "",
     ToolFault::NONE, true, {}, EXIT_TOOL_UPDATED, TOOL_SUCCESS, {}, {UPDATED_BRAMLET}, true},
    // Everything held already: nothing written, no reset.
    {"AlreadyCurrent", true, true, {{0x03, UPDATED_BRAMLET, true}}, "", ToolFault::NONE, true,
     {}, EXIT_TOOL_UPDATED, TOOL_SUCCESS, {}, {UPDATED_BRAMLET}, false},
    // A port configuration this build cannot write stops the run before the first write.
    {"PortBlockDiffers", false, true, {{0x03, OLD_BRAMLET, false}}, "", ToolFault::NONE, true,
     {}, EXIT_TOOL_FAILED, TOOL_FAILURE,
     {"\t[Port] the bridge holds 00000000000000, the update asks for 54CEFFCB54CE00: this build "
      "does not write a port configuration"},
     {OLD_BRAMLET}, false},
};
