// The dongles' part of quillon-cli doctor, through the process's USB bridge library: each
// bridge's part and whether it can be a Bramlet, each dongle's configuration, whether it opens
// and its GPIO latch answers, and with a model whether the target answers with its versions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "quillon/cli/doctor/DoctorCheck.h"

struct DongleFindings {
    std::vector<DoctorCheck> checks;
    std::size_t bridges = 0;  // CP210x bridges the library sees, Bramlet or not
};

// model empty: the target is not checked.
DongleFindings CheckDongles(const std::u16string& model);
