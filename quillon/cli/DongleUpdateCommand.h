// quillon-cli dongle-update: Bramlet Update's attempt (UpdateDongle) on the process's bridge
// configuration library, without the tool's prompt and pauses, then what it wrote.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>

#include "bridgeupdate/ConsoleDriver.h"
#include "quillon/cli/CliOptions.h"

// 0 updated, EXIT_SESSION_FAILED not updated, EXIT_BAD_USAGE the parameters file refused or
// several dongles and none named, EXIT_NO_DONGLE no dongle (at the place named) or one another
// program holds.
int DongleUpdateExitCode(const DongleUpdateResult& result);

// Programs the dongle --device or --path names, or without them the only one there is; with
// several and none named writes nothing and lists them on err. Says which chip it writes before
// the first write, then prints each value of the configuration and what became of it, then the
// tool's outcome text; with --json one object instead, its "dongle" {path, part, serial,
// product}. Returns DongleUpdateExitCode.
int RunDongleUpdate(const CliOptions& options, IBridgeConfigLibrary& library, std::ostream& out,
                    std::ostream& err);
