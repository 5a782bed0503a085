// Runs of the real quillon-cli executable on the real clock against a scratch simulator and state
// folder: what only the whole program shows, from --version to a history kept between runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quillon/Version.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

const std::string SAMPLES = QUILLON_SAMPLES_DIR;

class CliProcessTest : public testing::Test {
protected:
    // quillon-cli in the scratch directory, on its simulator and with its own state folder.
    ProgramRun Run(const std::vector<std::string>& args) const {
        ProgramStart start{.command = {QUILLON_CLI_PATH}, .folder = dir.Path().string()};
        start.command.insert(start.command.end(), args.begin(), args.end());
        start.environment = {{"BRAMLET_SIMULATOR", StatePath()},
                             {"XDG_STATE_HOME", dir.File("state")}};
        return RunProgram(start);
    }

    void PlugSample(const std::string& name) const {
        CTempDir::Write(StatePath(), CTempDir::Read(SAMPLES + "/sim/" + name + ".json"));
    }
    std::string StatePath() const { return dir.File("bramlet.json"); }

    static nlohmann::json Parsed(const std::string& text) {
        nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
        EXPECT_FALSE(value.is_discarded()) << text;
        return value;
    }

    CTempDir dir;
};

TEST_F(CliProcessTest, VersionNamesTheProgramAndItsVersion) {
    const ProgramRun run = Run({"--version"});
    EXPECT_EQ(run.output, std::string("quillon-cli ") + QUILLON_VERSION + "\n");
    EXPECT_EQ(run.exitStatus, 0);
}

// The dongle's question goes to standard error; standard output parses as the report alone.
TEST_F(CliProcessTest, JsonReportIsAllThereIsOnStandardOutput) {
    PlugSample("old-dongle");
    const ProgramRun run = Run({"info", "--model", "KM7-HS21", "--json"});
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(Parsed(run.output)["outcome"], "dongle-out-of-date");
    EXPECT_EQ(run.errors, "Quillon: Bramlet needs to be updated\n");
}

TEST_F(CliProcessTest, UpdateIsRecordedAndShownByTheNextRun) {
    PlugSample("KM7-HS21");
    const std::string file = SAMPLES + "/Vellmar/UpdateFiles/KM7-HS21/KM7-HS21-1.05.kmx";
    const ProgramRun update = Run({"--json", "update", "--model", "KM7-HS21", file});
    EXPECT_EQ(update.exitStatus, 0) << update.errors;
    EXPECT_EQ(Parsed(update.output)["after"]["firmware"], "1.05");

    const ProgramRun history = Run({"history", "--json"});
    EXPECT_EQ(history.exitStatus, 0) << history.errors;
    const nlohmann::json records = Parsed(history.output);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["program"], "quillon-cli");
    EXPECT_EQ(records[0]["file"], file);
    EXPECT_EQ(records[0]["outcome"], "success");
}

TEST_F(CliProcessTest, DongleUpdateTakesTheParametersFileInItsFolder) {
    PlugSample("old-dongle");
    dir.Put("deviceparameters.txt", CTempDir::Read(SAMPLES + "/deviceparameters.txt"));
    const ProgramRun update = Run({"dongle-update"});
    EXPECT_EQ(update.exitStatus, 0) << update.errors;
    EXPECT_TRUE(
        update.output.ends_with("\tUpdate to version 2 successfull :>\n"
                                "\tPlease reconnect the Bramlet to PC\n"))
        << update.output;

    const ProgramRun list = Run({"list", "--json"});
    EXPECT_EQ(list.exitStatus, 0);
    EXPECT_EQ(Parsed(list.output)["dongles"][0]["out_of_date"], false);
}

}  // namespace
