// The pieces of quillon-cli --all that do not need a child process: the arguments each dongle's
// run gets, the status line, the JSON result and the exit code, and the progress lines a run
// sends its parent (only ever through a pipe).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "quillon/cli/fleet/EveryDongle.h"
#include "quillon/cli/fleet/ProgressPipe.h"
#include "tests/support/TempDir.h"

namespace {

using Strings = std::vector<std::string>;

// Each case's arguments lose --all and --json wherever they stand and gain --device 3 --json at
// the end; --json --all dongle-update becomes dongle-update --device 3 --json.
TEST(EveryDongle, EachRunGetsTheArgumentsLessAllAndJsonWithItsDeviceAndJson) {
    const struct {
        Strings arguments;
        Strings run;
    } cases[] = {
        {{"update", "--all", "--model", "yMOR", "a.kmx"},
         {"update", "--model", "yMOR", "a.kmx", "--device", "3", "--json"}},
        {{"--json", "--all", "dongle-update"}, {"dongle-update", "--device", "3", "--json"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DongleRunArguments(c.arguments, 3), c.run);
    }
    // Each run traces into a file of its own.
    const Strings traced = {"info", "--model", "KM7-HS21", "--device",
                            "3",    "--json",  "--trace",  "usb.trace.3"};
    // With a trace file given, --trace and its value are removed, in the spaced or the = form
    // alike, and --trace usb.trace.3 is appended after --json.
    EXPECT_EQ(DongleRunArguments({"--all", "info", "--trace", "usb.trace", "--model", "KM7-HS21"},
                                 3, "usb.trace"),
              traced);
    EXPECT_EQ(DongleRunArguments({"--trace=usb.trace", "--all", "info", "--model", "KM7-HS21"}, 3,
                                 "usb.trace"),
              traced);
}

// A finished run with a fixed serial and 12.34 seconds, which status lines show as 12.3 s.
DongleRunState Done(int device, int exitCode, const nlohmann::ordered_json& report) {
    DongleRunState state;
    state.device = device;
    state.serial = "0020001234";
    state.done = true;
    state.exitCode = exitCode;
    state.seconds = 12.34;
    state.report = report;
    return state;
}

TEST(EveryDongle, StatusLineFollowsTheRunToItsResult) {
    // The serial shows as ? until the run names one; a percent of 0 is left off the line, while 45
    // is shown as 45%.
    DongleRunState state;
    state.device = 2;
    EXPECT_EQ(StatusLine(state), "Dongle 2  ?  started");
    state.serial = "0020001234";
    state.step = "Erase begin";
    state.percent = 0;
    EXPECT_EQ(StatusLine(state), "Dongle 2  0020001234  Erase begin");
    state.step = "Starting Firmware transfer";
    state.percent = 45;
    EXPECT_EQ(StatusLine(state), "Dongle 2  0020001234  Starting Firmware transfer  45%");

    // A success shows its outcome, exit code and time; its log is not shown.
    EXPECT_EQ(StatusLine(Done(2, 0, {{"outcome", "updated"}, {"log", {"Update Successful"}}})),
              "Dongle 2  0020001234  updated (exit code 0, 12.3 s)");
    // A run that did not succeed says why: its log's last line, or a dongle update's reason.
    EXPECT_EQ(StatusLine(Done(2, 1, {{"outcome", "failed"}, {"log", {"Sync error"}}})),
              "Dongle 2  0020001234  failed: Sync error (exit code 1, 12.3 s)");
    // Of the reasons, the last one, no reset, is shown, not x.
    EXPECT_EQ(StatusLine(Done(2, 1, {{"outcome", "failed"}, {"reasons", {"x", "no reset"}}})),
              "Dongle 2  0020001234  failed: no reset (exit code 1, 12.3 s)");
    // A run with no report says so in place of an outcome.
    EXPECT_EQ(StatusLine(Done(2, 1, nullptr)),
              "Dongle 2  0020001234  no report (exit code 1, 12.3 s)");
}

// Each report keeps its fields and gains device; a run with no report gets only device and
// exit_code.
TEST(EveryDongle, JsonHoldsEachRunsReportWithItsDeviceAndExitCode) {
    const std::vector<DongleRunState> runs = {
        Done(1, 0, {{"command", "update"}, {"outcome", "updated"}, {"exit_code", 0}}),
        Done(2, 1, nullptr),
    };
    const nlohmann::ordered_json expected = {
        {"results",
         {{{"command", "update"}, {"outcome", "updated"}, {"exit_code", 0}, {"device", 1}},
          {{"device", 2}, {"exit_code", 1}}}}};
    EXPECT_EQ(EveryDongleJson(runs), expected);
}

// All zeros and an empty list give 0, {0, 1, 0} gives 1 and {3, 1, 4} gives 4.
TEST(EveryDongle, ExitCodeIsZeroOnlyWhenEveryRunSucceeded) {
    const struct {
        std::vector<int> codes;
        int code;
    } cases[] = {{{0, 0, 0}, 0}, {{0, 1, 0}, 1}, {{3, 1, 4}, 4}, {{}, 0}};
    for (const auto& c : cases) {
        std::vector<DongleRunState> runs;
        for (const int code : c.codes) {
            runs.push_back(Done(1, code, nullptr));
        }
        EXPECT_EQ(EveryDongleExitCode(runs), c.code);
    }
}

TEST(ProgressPipe, LinesReadBackAsWritten) {
    // A line is its kind, then one space, then its text; a line with no space, or one that begins
    // with a space, gives nothing.
    EXPECT_EQ(ParseProgressLine("step Erase begin")->text, "Erase begin");
    EXPECT_EQ(ParseProgressLine("percent 45")->kind, "percent");
    EXPECT_FALSE(ParseProgressLine("nothing").has_value());
    EXPECT_FALSE(ParseProgressLine(" leading").has_value());
}

// --all hands its runs a pipe; a descriptor a shell opened on a file (3>>file) is left alone.
TEST(ProgressPipe, OnlyAPipeTakesTheLines) {
    const CTempDir dir;
    const std::string file = dir.Put("progress.txt", "");
    std::array<int, 2> ends{};
    // Non-blocking, so the read below returns at once if nothing reached the pipe.
    ASSERT_EQ(pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK), 0);
    const int appended = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appended, 0);
    // The same step is reported once through the pipe's write end and once through the file opened
    // for appending.
    for (const int fd : {ends[1], appended}) {
        setenv(PROGRESS_FD_VARIABLE, std::to_string(fd).c_str(), 1);
        CProgressPipe::FromEnvironment().Report(PROGRESS_STEP, "Sync complete");
    }
    // Unset, so no later test finds the descriptor in the environment.
    unsetenv(PROGRESS_FD_VARIABLE);
    std::array<char, 64> line{};
    // A failed read (-1) is taken as an empty string in the comparison below.
    const ssize_t count = read(ends[0], line.data(), line.size());
    EXPECT_EQ(std::string(line.data(), count > 0 ? static_cast<std::size_t>(count) : 0),
              "step Sync complete\n");
    // The file descriptor was left alone: the file stays empty.
    EXPECT_EQ(CTempDir::Read(file), "");
    for (const int fd : {ends[0], ends[1], appended}) {
        close(fd);
    }
}

}  // namespace
