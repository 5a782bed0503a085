// One finding of quillon-cli doctor: what was looked at, whether it stands in the way of a
// working dongle, and what to do about it.
#pragma once

#include <optional>
#include <string>
#include <utility>

struct DoctorCheck {
    std::string name;        // "udev rule", "access 1-2", "dongle 1 latch"
    std::optional<bool> ok;  // nothing: the check was skipped
    std::string detail;      // what was found; for a skipped check, why it was skipped
    std::string fix;         // the commands or steps that remove the finding; empty when none
};

constexpr const char* SKIPPED_PREFIX = "skipped: ";

inline DoctorCheck Passed(std::string name, std::string detail) {
    return {std::move(name), true, std::move(detail), {}};
}

inline DoctorCheck Failed(std::string name, std::string detail, std::string fix) {
    return {std::move(name), false, std::move(detail), std::move(fix)};
}

inline DoctorCheck Skipped(std::string name, const std::string& why) {
    return {std::move(name), std::nullopt, SKIPPED_PREFIX + why, {}};
}
