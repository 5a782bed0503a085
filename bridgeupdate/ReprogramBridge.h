// Rewriting the bridge chip's USB configuration from the device parameters, the console report
// of the outcome, and the report of each value for quillon-cli.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bridgeupdate/DeviceParameters.h"
#include "platform/bridgeconfig/BridgeConfigLibrary.h"

// The port configuration written in every run, whatever the file's [Port] says: the bytes
// 54 CE FF CB 54 CE 00 read as three little-endian words and a byte.
inline constexpr BridgePortConfig FIXED_PORT_CONFIG = {0xCE54, 0xCBFF, 0xCE54, 0x00};

// Time the chip is given to store the new values before it is reset.
constexpr unsigned SETTLE_BEFORE_RESET_MS = 100;

// What became of one value of the configuration.
enum class ValueAction {
    HELD,  // the chip already held it, so it was not written
    WRITTEN,
    FAILED,     // the write failed
    HELD_BACK,  // the serial number, not written after a failed write before it
};

struct ValueReport {
    DeviceParameter section;
    std::string wanted;               // as the parameters file writes it, in the tool's 8-bit text
    std::optional<std::string> held;  // what the chip held; nothing when it could not be read
    ValueAction action = ValueAction::WRITTEN;
    int status = CONFIG_SUCCESS;  // of the write
};

enum class ReprogramOutcome {
    NO_DEVICE,    // "Device not found."
    NOT_UPDATED,  // the chip was left untouched, or a counted call failed
    UPDATED,
};

struct ReprogramReport {
    ReprogramOutcome outcome = ReprogramOutcome::NO_DEVICE;
    std::uint32_t deviceIndex = 0;    // of the device programmed
    std::vector<ValueReport> values;  // in the order they were settled; none when untouched
};

// Programs the device at deviceIndex (by default the last one the library lists) and writes the
// outcome to out:
// - nothing is written to a chip that cannot be opened, whose part number cannot be read, or
//   whose part may not be written (FindBridgePart); the failure line goes to out, the reason to
//   err;
// - the configuration is read back first, and a value the chip already holds is not written
//   again (the port configuration, which cannot be read back, is always handed on);
// - the serial number goes last, and only when every counted write before it succeeded: its
//   leading "002" tells Quillon that the configuration is current, so a half-updated dongle keeps
//   asking for the update and the run can simply be repeated.
// When no device is found the only text is "Device not found.\n".
ReprogramReport ReprogramBridge(const DeviceParameters& parameters, IBridgeConfigLibrary& library,
                                std::ostream& out, std::ostream& err,
                                std::optional<std::uint32_t> deviceIndex = std::nullopt);
