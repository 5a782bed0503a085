// How a quillon-cli run of info or update ended, judged from what the user would have seen, and
// its report for --json.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillon/cli/CliOptions.h"
#include "quillon/history/SessionRecord.h"

struct CliFacts {
    CliCommand command = CliCommand::Info;
    std::vector<std::u16string> messageBoxes;  // texts, in the order shown
    std::u16string log;                        // the updater's log as last written
    bool updaterOpened = false;                // the updater was up once its start-up was over
    bool limitHit = false;                     // the run was cut off by the time limit
    bool timedOut = false;                     // the session waited past --timeout
    std::optional<std::string> serial{};       // as the main window showed it once connected
    std::optional<VersionSet> before{};        // as the updater showed them when it opened
    std::optional<VersionSet> after{};         // update: as the target reported them at the end
    double durationSeconds = 0;
};

// Outcome words every command that reaches a dongle can end with.
constexpr std::string_view WORD_NO_DONGLE = "no-dongle";
constexpr std::string_view WORD_IN_USE = "in-use";

int ExitCodeFor(const CliFacts& facts);

// One word for how the run ended, for scripts: "read", "updated", "failed", "timed-out",
// "no-dongle", "in-use", "dongle-out-of-date" or "mismatch".
std::string_view OutcomeWord(const CliFacts& facts, int exitCode);

// The --json report of an info or update run.
nlohmann::ordered_json RunReport(const CliOptions& options, const CliFacts& facts, int exitCode);

// Prints a --json result: the value and a line end, nothing else.
void PrintJson(std::ostream& out, const nlohmann::ordered_json& value);
