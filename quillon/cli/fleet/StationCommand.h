// quillon-cli station PROFILE: the production station on a terminal. A board of the slots kept
// in place on a terminal, one line per event otherwise; with --json one record per unit on
// standard output when it ends, and nothing else there. SIGINT and SIGTERM stop it: the first
// lets running sessions finish, the second stops them.
#pragma once

#include <iosfwd>

#include "quillon/cli/CliOptions.h"
#include "quillon/station/StationProfile.h"

// Runs the station until it is stopped; the summary at the end. Returns 0 when no unit failed,
// 1 otherwise.
int RunStation(const CliOptions& options, StationProfile profile, const std::string& program,
               std::ostream& out, std::ostream& err, bool terminal);
