// quillon-cli --all: info, update or dongle-update on every dongle at once, one child process of
// quillon-cli per dongle, their progress while they run and one table (or JSON object) of their
// results at the end.
#pragma once

#include <cstdint>
#include <functional>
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

// The dongles --all runs on, fixed when it starts.
struct DongleRoster {
    int count = 0;
    // One place per dongle ("1-3", "sim:2"), in order, when each run addresses its dongle by
    // place: a run renumbers nothing, while another run's reset re-enumerates the bus under the
    // numbers. Empty: the runs take their dongle by number.
    std::vector<std::string> places;
    // The places on the bus now, asked again when every run has ended; unset without places.
    std::function<std::vector<std::string>()> placesNow;
};

// The dongles that left the bus or came onto it while --all ran.
struct BusChange {
    std::vector<std::string> vanished;
    std::vector<std::string> appeared;
    bool Changed() const { return !vanished.empty() || !appeared.empty(); }
};

BusChange CompareBus(const std::vector<std::string>& before, const std::vector<std::string>& now);

// Where one dongle's run stands.
struct DongleRunState {
    int device = 0;     // the dongle's number, as --device takes it
    std::string place;  // where it sat when --all listed it; empty when runs go by number
    std::string serial;
    std::string step;  // the last log line
    int percent = -1;  // the progress bar; shown once above 0
    bool done = false;
    int exitCode = EXIT_SESSION_FAILED;
    int signal = 0;  // the signal that ended the run, 0 when it exited
    double seconds = 0;
    // What the run printed with --json; null when it printed nothing that parses.
    nlohmann::ordered_json report;
};

// The arguments of the run for one dongle: these, less --all, --json and --trace, and then
// "--device N --json" (or "--path PLACE --json" when the dongle's place is given), and
// "--trace TRACE.N" when a trace is asked for: each run's requests in a file of its own, as their
// times count from each process's start.
std::vector<std::string> DongleRunArguments(const std::vector<std::string>& arguments, int device,
                                            const std::string& trace = {},
                                            const std::string& place = {});

// One line of the live status: number, place, serial, step and percent; when done, the result
// (with the log's last line when the run did not succeed), exit code or the signal that ended
// it, and seconds.
std::string StatusLine(const DongleRunState& state);

// The --json result: {"results": [...]}, each the run's own report with "device" and "exit_code"
// (and "dongle": {"path"} where the report names no dongle), and with a change of the bus
// "bus_changed": {"vanished": [...], "appeared": [...]}.
nlohmann::ordered_json EveryDongleJson(const std::vector<DongleRunState>& runs,
                                       const BusChange& bus = {});

// EXIT_BUS_CHANGED when the bus changed; otherwise 0 when every run succeeded, else the highest
// exit code among them.
int EveryDongleExitCode(const std::vector<DongleRunState>& runs, const BusChange& bus = {});

// Starts one run per dongle of the roster and waits for all of them. The status goes to out, or
// with --json to err (statusIsTerminal: that stream is a terminal, so each dongle's line is kept
// current in place; otherwise one line as each starts and ends). At the end each run's standard
// error, marked with its dongle, then the table of results and what changed on the bus, or with
// --json the JSON object. Returns EveryDongleExitCode; EXIT_NO_DONGLE when there is no dongle.
int RunOnEveryDongle(const CliOptions& options, const CliInvocation& invocation,
                     const DongleRoster& roster, std::ostream& out, std::ostream& err,
                     bool statusIsTerminal);
