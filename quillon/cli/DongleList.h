// quillon-cli list: every dongle the process's USB bridge library sees, from its product strings
// alone; no dongle is opened, so a dongle another program holds is listed too.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "quillon/cli/CliOptions.h"

struct DongleListing {
    int number = 0;                     // as --device names it
    std::optional<std::string> serial;  // nothing when it cannot be read
    std::string product;
    std::string vid;
    std::string pid;
    std::string path;  // where it sits on the bus: the link name
    // Decided by the serial number, as Quillon's Connect does; unknown without one.
    std::optional<bool> outOfDate;
};

std::vector<DongleListing> ListDongles();

nlohmann::ordered_json ListingJson(const std::vector<DongleListing>& dongles);

// Prints the dongles as a table, or with --json as {"dongles": [...]}. Exit code 0, or
// EXIT_NO_DONGLE when there is none.
int RunList(const CliOptions& options, std::ostream& out, std::ostream& err);
