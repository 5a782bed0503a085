// quillon-cli --all with its children: shell scripts stand in for the runs of quillon-cli, so that
// what the board shows is tested as it is drawn from their progress pipes, together with runs
// that a signal ends, runs that cannot be started, and a bus that changed under the runs.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "quillon/cli/fleet/EveryDongle.h"

namespace {

// Each run is `sh -c SCRIPT sh --path PLACE --json`: $2 is its dongle's place.
const std::string PROGRESS_THEN_REPORT =
    R"(printf 'serial S-%s\nstep Writing\npercent 40\n' "$2" >&3; echo '{"outcome": "updated"}')";
// The second dongle's progress comes well after the first's, so the board draws both while they
// run; neither ends before both were drawn.
const std::string STAGGERED_PROGRESS =
    R"(case "$2" in sim:1) sleep 0.2;; *) sleep 0.6;; esac; )"
    R"(printf 'serial S-%s\nstep Writing\npercent 40\n' "$2" >&3; sleep 0.8; )"
    R"(echo '{"outcome": "updated"}')";
const std::string KILLED_ON_SECOND = R"([ "$2" = sim:2 ] && kill -KILL $$; )"
                                     R"(echo '{"outcome": "updated"}')";

struct ChildRunCase {
    const char* name;
    std::string program;  // empty: /bin/sh
    std::string script;
    bool terminal;
    bool json;
    std::vector<std::string> placesAtEnd;
    int exitCode;
    std::vector<std::string> status;  // each on the status stream
    std::vector<std::string> errors;  // each on the error stream (besides the status)
    std::vector<std::string> output;  // each on standard output (besides the status)
};

// clang-format off
const std::vector<ChildRunCase> CHILD_RUN_CASES = {
    // Not a terminal: a line as each run starts and ends; the serial number in the end line
    // comes from the progress pipe, as the report names none.
    {"LinesFromTheProgressPipe", "", PROGRESS_THEN_REPORT, false, false, {"sim:1", "sim:2"}, 0,
     {"Dongle 1 at sim:1  ?  started\n", "Dongle 2 at sim:2  ?  started\n",
      "Dongle 1 at sim:1  S-sim:1  updated (exit code 0, ",
      "Dongle 2 at sim:2  S-sim:2  updated (exit code 0, "},
     {},
     {}},
    // A terminal: the block of lines is drawn again in place, with each run's step and percent.
    {"TerminalBoard", "", STAGGERED_PROGRESS, true, false, {"sim:1", "sim:2"}, 0,
     {"\033[2A", "\r\033[KDongle 1 at sim:1  S-sim:1  Writing  40%\n",
      "\r\033[KDongle 2 at sim:2  S-sim:2  Writing  40%\n",
      "\r\033[KDongle 2 at sim:2  S-sim:2  updated (exit code 0, "},
     {},
     {}},
    {"RunEndedBySignal", "", KILLED_ON_SECOND, false, false, {"sim:1", "sim:2"}, 1,
     {"Dongle 1 at sim:1  ?  updated (exit code 0, ",
      "Dongle 2 at sim:2  ?  no report (ended by signal 9, "},
     {},
     {}},
    {"RunNotStarted", "/nonexistent/quillon-cli", "", false, false, {"sim:1", "sim:2"}, 1,
     {"Dongle 1 at sim:1  ?  no report (exit code 1, "},
     {"dongle 1: could not be started\n", "dongle 2: could not be started\n"},
     {}},
    // A run's error lines are marked with its dongle, without their leading tabs, and a control
    // byte inside the text shown escaped.
    {"ErrorLinesMarked", "", R"(printf '\tnot written:\033[2J here\n' >&2; exit 1)", false, false,
     {"sim:1", "sim:2"}, 1,
     {},
     {"dongle 1: not written:\\x1B[2J here\n", "dongle 2: not written:"},
     {}},
    // The summary and the exit code say that the bus changed, whatever the runs answered.
    {"BusChanged", "", PROGRESS_THEN_REPORT, false, false, {"sim:1", "sim:3"}, 5,
     {},
     {},
     {"The dongles changed while the runs went on: left the bus: sim:2; came onto it, not "
      "updated: sim:3;\n"}},
    {"BusChangedJson", "", PROGRESS_THEN_REPORT, false, true, {"sim:1"}, 5,
     {"Dongle 2 at sim:2  S-sim:2  updated"},
     {},
     {R"("bus_changed":{"vanished":["sim:2"],"appeared":[]})", R"("dongle":{"path":"sim:2"})"}},
};
// clang-format on

void PrintTo(const ChildRunCase& c, std::ostream* os) {
    *os << c.name;
}

class EveryDongleRun : public testing::TestWithParam<ChildRunCase> {};

TEST_P(EveryDongleRun, ShowsEachRunAsItGoesAndEnds) {
    const ChildRunCase& c = GetParam();
    CliOptions options;
    options.command = CliCommand::DongleUpdate;
    options.json = c.json;
    const CliInvocation invocation{c.program.empty() ? "/bin/sh" : c.program,
                                   {"-c", c.script, "sh"}};
    const std::vector<std::string> places = {"sim:1", "sim:2"};
    const DongleRoster roster{2, places, [&c] { return c.placesAtEnd; }};
    std::ostringstream out;
    std::ostringstream err;

    EXPECT_EQ(RunOnEveryDongle(options, invocation, roster, out, err, c.terminal), c.exitCode);

    const std::string& status = c.json ? err.str() : out.str();
    for (const std::string& text : c.status) {
        EXPECT_NE(status.find(text), std::string::npos) << text << "\nin:\n" << status;
    }
    for (const std::string& text : c.errors) {
        EXPECT_NE(err.str().find(text), std::string::npos) << text << "\nin:\n" << err.str();
    }
    // JSON compared in its compact form.
    const std::string output =
        c.json ? nlohmann::ordered_json::parse(out.str(), nullptr, false).dump() : out.str();
    for (const std::string& text : c.output) {
        EXPECT_NE(output.find(text), std::string::npos) << text << "\nin:\n" << output;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, EveryDongleRun, testing::ValuesIn(CHILD_RUN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
