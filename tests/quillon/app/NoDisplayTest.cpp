// The real quillon executable on a machine without a display: one clear line on standard error
// and a failure exit, instead of Qt's abort.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/ProgramRun.h"

namespace {

using Variables = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs quillon with no display variables but those of extra.
ProgramRun RunQuillon(const Variables& extra) {
    ProgramStart start{.command = {QUILLON_EXECUTABLE}};
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        start.environment.emplace_back(name, std::nullopt);
    }
    start.environment.insert(start.environment.end(), extra.begin(), extra.end());
    // Qt refusing a platform aborts: leave no core file behind.
    start.beforeExec = [] {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    };
    return RunProgram(start);
}

TEST(NoDisplay, QuillonSaysSoInOneLineAndFails) {
    for (const Variables& extra :
         {Variables{}, Variables{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}}) {
        SCOPED_TRACE(extra.empty() ? "unset" : "empty");
        const ProgramRun outcome = RunQuillon(extra);
        EXPECT_TRUE(outcome.exited) << "ended by a signal, not by itself";
        EXPECT_NE(outcome.exitStatus, 0);
        EXPECT_NE(outcome.exitStatus, 127) << "the executable did not run";
        EXPECT_EQ(outcome.errors,
                  "quillon: no display: set DISPLAY or WAYLAND_DISPLAY, or use quillon-cli\n");
    }
}

TEST(NoDisplay, ADisplayThatDoesNotAnswerEndsPlainlyAfterQtsReason) {
    const ProgramRun outcome = RunQuillon({{"DISPLAY", ":4711"}});
    EXPECT_TRUE(outcome.exited) << "ended by a signal, not by itself";
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_NE(outcome.errors.find(":4711"), std::string::npos) << outcome.errors;
    EXPECT_TRUE(outcome.errors.ends_with(
        "quillon: the display could not be opened; check DISPLAY, or use quillon-cli\n"))
        << outcome.errors;
}

TEST(NoDisplay, AnExplicitPlatformIsLeftToQt) {
    // A platform that needs no display (offscreen, vnc) is Qt's to open; an unknown one makes Qt
    // itself refuse, naming it, which shows the check let it through.
    const ProgramRun outcome = RunQuillon({{"QT_QPA_PLATFORM", "bogus-platform"}});
    EXPECT_EQ(outcome.errors.find("no display: set DISPLAY"), std::string::npos);
    EXPECT_NE(outcome.errors.find("bogus-platform"), std::string::npos) << outcome.errors;
}

}  // namespace
