// The machine's part of quillon-cli doctor: the udev rule, the programs known to take CP210x
// adapters away (brltty's rules, ModemManager), and each bridge's device node: whether this user
// may open it and, if not, why, and which other process holds it.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/system/SystemView.h"
#include "quillon/cli/doctor/DoctorCheck.h"

struct SystemFindings {
    std::vector<DoctorCheck> checks;
    // CP210x device nodes of the identities the programs look for, seen in sysfs.
    std::size_t bridgeNodes = 0;
};

// Every check in the order printed; each one skipped when the view does not show the machine
// the dongles are on.
SystemFindings CheckSystem(const ISystemView& system);
