// quillon-cli list: every CP210x bridge the process's USB bridge library sees, the dongles (the
// bridges that can be a Bramlet) numbered as --device names them and described by their product
// strings, the others with their part and why they are no Bramlet. Nothing is opened, so a
// dongle another program holds is listed too.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "quillon/cli/CliOptions.h"

struct BridgeListing {
    std::optional<int> number;          // as --device names it; nothing for no Bramlet
    std::optional<std::string> serial;  // nothing when it cannot be read, or for no Bramlet
    std::string product;
    std::string part;  // "CP2103", or "CP210x bridge" for a part unknown or not read
    std::string vid;
    std::string pid;
    std::string path;  // where it sits on the bus, as the library names places ("1-2", "sim:1")
    // Decided by the serial number, as Quillon's Connect does; unknown without one.
    std::optional<bool> outOfDate;
    std::string notBramletReason;  // why it cannot be a Bramlet ("no GPIO"); empty when it can
    std::string notBramletText;    // the same as a sentence naming the bridge
};

// In the library's order, dongles and other bridges as they sit on the bus.
std::vector<BridgeListing> ListBridges();

// {"dongles": [...], "other_bridges": [...]}.
nlohmann::ordered_json ListingJson(const std::vector<BridgeListing>& bridges);

// Prints the bridges as a table, or with --json as ListingJson. Exit code 0, or EXIT_NO_DONGLE
// when no bridge can be a Bramlet; the others are then named on err.
int RunList(const CliOptions& options, std::ostream& out, std::ostream& err);
