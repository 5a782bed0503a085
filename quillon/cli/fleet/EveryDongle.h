// quillon-cli --all: info, update or dongle-update on every dongle at once, one child process of
// quillon-cli per dongle, their progress while they run and one table (or JSON object) of their
// results at the end.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "quillon/cli/CliOptions.h"

// How this run of quillon-cli was started, so that each dongle's run is started the same way.
struct CliInvocation {
    std::string program;                 // the executable
    std::vector<std::string> arguments;  // after the program's name
};

// This process's own executable and arguments.
CliInvocation ThisInvocation(int argc, const char* const* argv);

// The dongles the process's USB bridge library counts; the configuration library counts the same.
int DongleCount();

// Where one dongle's run stands.
struct DongleRunState {
    int device = 0;  // the dongle's number, as --device takes it
    std::string serial;
    std::string step;  // the last log line
    int percent = -1;  // the progress bar; shown once above 0
    bool done = false;
    int exitCode = EXIT_SESSION_FAILED;
    double seconds = 0;
    // What the run printed with --json; null when it printed nothing that parses.
    nlohmann::ordered_json report;
};

// The arguments of the run for one dongle: these, less --all, --json and --trace, and then
// "--device N --json", and "--trace TRACE.N" when a trace is asked for: each run's requests in a
// file of its own, as their times count from each process's start.
std::vector<std::string> DongleRunArguments(const std::vector<std::string>& arguments, int device,
                                            const std::string& trace = {});

// One line of the live status: number, serial, step and percent; when done, the result (with
// the log's last line when the run did not succeed), exit code and seconds.
std::string StatusLine(const DongleRunState& state);

// The --json result: {"results": [...]}, each the run's own report with "device" and "exit_code".
nlohmann::ordered_json EveryDongleJson(const std::vector<DongleRunState>& runs);

// 0 when every run succeeded, else the highest exit code among them.
int EveryDongleExitCode(const std::vector<DongleRunState>& runs);

// Starts one run per dongle, 1 to dongles, and waits for all of them. The status goes to out, or
// with --json to err (statusIsTerminal: that stream is a terminal, so each dongle's line is kept
// current in place; otherwise one line as each starts and ends). At the end each run's standard
// error, marked with its dongle, then the table of results, or with --json the JSON object.
// Returns EveryDongleExitCode; EXIT_NO_DONGLE when there is no dongle.
int RunOnEveryDongle(const CliOptions& options, const CliInvocation& invocation, int dongles,
                     std::ostream& out, std::ostream& err, bool statusIsTerminal);
