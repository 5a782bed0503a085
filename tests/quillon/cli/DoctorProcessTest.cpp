// The real quillon-cli doctor on the simulator: the program starts the USB bridge library for it,
// and --json leaves nothing else on standard output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/quillon/cli/SampleFiles.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// Each test gets its own temporary folder, which holds both the copied simulator state and the
// program's XDG state folder, so no run sees another's state or the user's.
class DoctorProcessTest : public testing::Test {
protected:
    ProgramRun Run(const std::string& sample, const std::vector<std::string>& args) const {
        const std::string state = dir.File("bramlet.json");
        CTempDir::Write(state, CTempDir::Read(SAMPLES + "/sim/" + sample));
        ProgramStart start{.command = {QUILLON_CLI_PATH, "doctor"}, .folder = dir.Path().string()};
        start.command.insert(start.command.end(), args.begin(), args.end());
        start.environment = {{"BRAMLET_SIMULATOR", state}, {"XDG_STATE_HOME", dir.File("state")}};
        return RunProgram(start);
    }

    CTempDir dir;
};

TEST_F(DoctorProcessTest, ReadyDongleAndItsTarget) {
    const ProgramRun run = Run("KM7-HS21.json", {"--model", "KM7-HS21"});
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
    // The latch line must be followed directly by the target line, so with --model the target
    // check comes right after the latch check of the same dongle.
    EXPECT_NE(run.output.find("\nok   dongle 1 latch: opened; GPIO latch reads 0xF7\n"
                              "ok   dongle 1 target: KM7-HS21 answers: boot loader "),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(run.output.ends_with(
        "To attach a USB trace to a bug report: quillon-cli --trace usb.trace info --model "
        "KM7-HS21\n"))
        << run.output;
    EXPECT_EQ(run.errors, "quillon-cli: running on the simulated Bramlet of " +
                              dir.File("bramlet.json") +
                              " (BRAMLET_SIMULATOR is set), not on real dongles\n");
}

TEST_F(DoctorProcessTest, OutOfDateDongleAsJson) {
    const ProgramRun run = Run("old-dongle.json", {"--json"});
    EXPECT_EQ(run.exitStatus, 1) << run.errors;
    // With a null callback and exceptions off, text that is not valid JSON yields a discarded
    // value instead of throwing, so any stray text on standard output fails the assertion below.
    const nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << run.output;
    bool found = false;
    for (const nlohmann::json& check : report["checks"]) {
        if (check["name"] == "dongle 1 configuration") {
            found = true;
            EXPECT_EQ(check["ok"], false);
        }
    }
    EXPECT_TRUE(found) << run.output;
}

}  // namespace
