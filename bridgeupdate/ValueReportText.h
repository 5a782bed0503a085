// The words and texts of a dongle update's report: what became of each value and of the run, for
// quillon-cli's report and the system journal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridgeupdate/ReprogramBridge.h"

struct ActionText {
    ValueAction action;
    const char* word;  // for --json and the journal's counts
    const char* text;  // for the terminal
};
const ActionText& TextOf(ValueAction action);

// How a run that reached a dongle ended.
inline constexpr std::string_view DONGLE_UPDATED = "updated";
inline constexpr std::string_view DONGLE_FAILED = "failed";

// One value and what became of it, in UTF-8: "[PID] EA61: written (was EA60), read back".
std::string ValueLine(const ValueReport& value);

// The tool's 8-bit text in UTF-8.
std::string Utf8FromAnsi(const std::string& ansi);

// The dongle's serial number as the chip held it before the run, in UTF-8; nothing when the run
// did not read it.
std::optional<std::string> SerialBefore(const ReprogramReport& report);
