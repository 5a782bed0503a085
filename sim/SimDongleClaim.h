// Where the claim on one simulated dongle lies: a lock file beside the state file, so a dongle is
// open through one handle across every process sharing that file (CDongleClaim).
#pragma once

#include <cstddef>
#include <string>

// The lock file of the dongle whose entry is at fileIndex (0-based) of the state file:
// "<state file>.dongle<n>.lock", n counting from 1 as the link name "sim:<n>" does.
std::string DongleClaimPath(const std::string& stateFile, std::size_t fileIndex);
