// Rewriting the bridge chip's USB configuration from the device parameters, the console report
// of the outcome, and the report of each value for quillon-cli.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bridgeupdate/DeviceParameters.h"
#include "bridgeupdate/DongleChoice.h"
#include "platform/bridgeconfig/BridgeConfigLibrary.h"

// The port configuration of every run, whatever the file's [Port] says: the bytes
// 54 CE FF CB 54 CE 00 read as three little-endian words and a byte.
inline constexpr BridgePortConfig FIXED_PORT_CONFIG = {0xCE54, 0xCBFF, 0xCE54, 0x00};

// Time the chip is given to store the new values before it is reset.
constexpr unsigned SETTLE_BEFORE_RESET_MS = 100;
// After its reset a chip whose identity changed leaves the bus and enumerates again: it is looked
// for at its place this long, this often.
constexpr unsigned REAPPEAR_WAIT_MS = 5000;
constexpr unsigned REAPPEAR_POLL_MS = 250;

// What became of one value of the configuration.
enum class ValueAction {
    HELD,  // the chip already held it, so it was not written
    WRITTEN,
    FAILED,         // the write failed
    MAY_BE_STORED,  // the chip did not answer the write in time: only a later read tells
    HELD_BACK,      // not written: a write before it failed, or did not read back
};

struct ValueReport {
    DeviceParameter section;
    std::string wanted;               // as the parameters file writes it, in the tool's 8-bit text
    std::optional<std::string> held;  // what the chip held before the run
    ValueAction action = ValueAction::WRITTEN;
    int status = CONFIG_SUCCESS;  // of the write
    // What the chip, found again after its reset, reported; nothing when it was not read again.
    std::optional<std::string> readBack;
};

enum class ReprogramOutcome {
    NO_DEVICE,      // "Device not found.": none at all, or none where the run was told to look
    CHOICE_NEEDED,  // several dongles could be meant and none was named: none was touched
    IN_USE,         // another program holds the dongle: untouched
    NOT_UPDATED,    // the chip was left untouched, a write failed, or it did not read back
    UPDATED,        // the chip holds every value asked for
};

struct ReprogramReport {
    ReprogramOutcome outcome = ReprogramOutcome::NO_DEVICE;
    std::uint32_t deviceIndex = 0;    // of the device programmed
    DongleCandidate dongle;           // the device programmed, as listed before the run
    std::vector<DongleCandidate> candidates;  // every dongle listed, when several could be meant
    std::vector<ValueReport> values;  // in the order they were settled; none when untouched
};

// Programs the device that choice names (ChooseDongle: only bridges that can be a Bramlet are
// listed) and writes the outcome to out, the reasons to err:
// - when no device is found the only text on out is "Device not found.\n", and err names each
//   bridge found that is not a Bramlet, or says that none is at the place named;
// - with several dongles and none named nothing is touched: out has the failure line, err lists
//   every dongle and how to name one;
// - before the first write, announce says which chip is written: its place, part, serial number
//   and product;
// - the dongle's claim is held from before its first read to the last confirmation, across its
//   resets; a dongle another program holds is left untouched and err says "in use by PROGRAM
//   (process N)";
// - every check comes before the first write: the device's place (to find it again), its part
//   (FindBridgePart), its lock byte, everything it holds, and a port configuration the library
//   would have to write but cannot; a chip refused by one of them is left untouched;
// - a value the chip already holds is not written again; after the first write that fails or is
//   not answered in time nothing more is written and the chip is not reset, and err names what
//   was written (a write not answered in time may have been stored);
// - two phases: every value but the serial number is written, the chip reset, found again at its
//   place and read; only when all of them read back is the serial number written, the chip reset
//   and read again. The serial number's leading "002" tells Quillon that the configuration is
//   current, so it never stands on a chip that dropped another value;
// - after each reset the chip must be the only one listed at its place: the success text only
//   when every value reads back as asked; otherwise err says what differs, that it did not come
//   back, or that more than one chip could be it.
ReprogramReport ReprogramBridge(const DeviceParameters& parameters, IBridgeConfigLibrary& library,
                                std::ostream& out, std::ostream& err, std::ostream& announce,
                                const DongleChoice& choice = {});
