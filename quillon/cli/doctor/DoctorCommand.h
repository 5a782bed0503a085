// quillon-cli doctor: everything between this user and a working dongle, one check a line with
// what to do about each finding, or the checks as JSON.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/system/SystemView.h"
#include "quillon/cli/CliOptions.h"
#include "quillon/cli/doctor/DoctorCheck.h"

// Runs every check on the machine the view shows and on the process's USB bridge library.
// Exit code: EXIT_OK when nothing stands in the way of a dongle, EXIT_SESSION_FAILED when
// something does, EXIT_NO_DONGLE when there is no CP210x bridge at all.
int RunDoctor(const CliOptions& options, const ISystemView& system, std::ostream& out);
// The same on the view chosen for this process (CreateSystemView).
int RunDoctor(const CliOptions& options, std::ostream& out);

// {"checks": [{"name", "ok", "detail", "fix"}, ...]}; ok is null for a skipped check, fix null
// when there is nothing to do.
nlohmann::ordered_json DoctorJson(const std::vector<DoctorCheck>& checks);
