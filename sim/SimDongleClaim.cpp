// The per-dongle lock files of a simulator state file.
#include "sim/SimDongleClaim.h"

namespace {

constexpr const char* CLAIM_INFIX = ".dongle";
constexpr const char* CLAIM_SUFFIX = ".lock";

}  // namespace

std::string DongleClaimPath(const std::string& stateFile, std::size_t fileIndex) {
    return stateFile + CLAIM_INFIX + std::to_string(fileIndex + 1) + CLAIM_SUFFIX;
}
