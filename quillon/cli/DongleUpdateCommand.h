// quillon-cli dongle-update: Bramlet Update's attempt (UpdateDongle) on the process's bridge
// configuration library, without the tool's prompt and pauses, then what it wrote.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>

#include "bridgeupdate/ConsoleDriver.h"
#include "quillon/cli/CliOptions.h"

// 0 updated, EXIT_SESSION_FAILED not updated, EXIT_BAD_USAGE the parameters file refused,
// EXIT_NO_DONGLE no dongle, or one another program holds.
int DongleUpdateExitCode(const DongleUpdateResult& result);

// Programs the dongle --device names, or without it the one Bramlet Update would (the last).
// Prints each value of the configuration and what became of it, then the tool's outcome text;
// with --json one object instead. Returns DongleUpdateExitCode.
int RunDongleUpdate(const CliOptions& options, IBridgeConfigLibrary& library, std::ostream& out,
                    std::ostream& err);
