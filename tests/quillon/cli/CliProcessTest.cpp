// Runs of the real quillon-cli executable on the real clock against a scratch simulator and state
// folder: what only the whole program shows, from --version to a history kept between runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quillon/Version.h"
#include "tests/quillon/cli/SampleFiles.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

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
    // What every run on the scratch simulator says first on standard error.
    std::string SimulatorNotice() const {
        return "quillon-cli: running on the simulated Bramlet of " + StatePath() +
               " (BRAMLET_SIMULATOR is set), not on real dongles\n";
    }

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
    EXPECT_EQ(run.errors, SimulatorNotice() + "Quillon: Bramlet needs to be updated\n");
}

TEST_F(CliProcessTest, UpdateIsRecordedAndShownByTheNextRun) {
    PlugSample("KM7-HS21");
    const std::string file = KM7_FILE;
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
    dir.Put("deviceparameters.txt", CTempDir::Read(PARAMETERS));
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

// Three dongles, the second with a target that never answers the sync: each is updated in a run
// of its own, the failure does not stop the others, and the exit code is the failed run's.
TEST_F(CliProcessTest, UpdateOnEveryDongleNamesEachResult) {
    const auto plugThree = [this] {
        nlohmann::json dongles = nlohmann::json::array();
        for (int i = 0; i < 3; ++i) {
            nlohmann::json target = {{"model", "KM7-HS21"}, {"firmware", "1.04"}};
            if (i == 1) {
                target["no_sync_reply"] = true;
            }
            dongles.push_back({{"serial", "002000123" + std::to_string(i)}, {"target", target}});
        }
        CTempDir::Write(StatePath(), nlohmann::json{{"dongles", dongles}}.dump());
    };
    const std::string file = KM7_FILE;

    plugThree();
    const ProgramRun text = Run({"update", "--all", "--model", "KM7-HS21", file});
    EXPECT_EQ(text.exitStatus, 1) << text.output << text.errors;
    // Not a terminal: one line as each run starts and ends, then the table.
    EXPECT_NE(text.output.find("Dongle 2  ?  started\n"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Dongle 2  0020001231  failed: Sync error (exit code 1, "),
              std::string::npos)
        << text.output;
    const std::string table = text.output.substr(text.output.find("\nDongle  Serial"));
    EXPECT_NE(table.find("1       0020001230  updated             1.04    1.05"), std::string::npos)
        << table;
    EXPECT_NE(table.find("2       0020001231  failed: Sync error  1.04    1.04"), std::string::npos)
        << table;
    EXPECT_NE(table.find("3       0020001232  updated             1.04    1.05"), std::string::npos)
        << table;
    // Each run is on the simulator too; that is said once, by the run that started them.
    EXPECT_TRUE(text.errors.starts_with(SimulatorNotice())) << text.errors;
    EXPECT_EQ(text.errors.find("running on the simulated", SimulatorNotice().size()),
              std::string::npos)
        << text.errors;

    plugThree();
    const ProgramRun json = Run({"--all", "--json", "update", "--model", "KM7-HS21", file});
    EXPECT_EQ(json.exitStatus, 1);
    const nlohmann::json results = Parsed(json.output)["results"];
    ASSERT_EQ(results.size(), 3u) << json.output;
    const char* outcomes[] = {"updated", "failed", "updated"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i]["device"], i + 1);
        EXPECT_EQ(results[i]["exit_code"], i == 1 ? 1 : 0);
        EXPECT_EQ(results[i]["outcome"], outcomes[i]);
        EXPECT_EQ(results[i]["dongle"]["serial"], "002000123" + std::to_string(i));
    }
    EXPECT_EQ(results[0]["after"]["firmware"], "1.05");
    // The status lines went to standard error, with --json standard output holds the object alone.
    EXPECT_NE(json.errors.find("Dongle 3  "), std::string::npos) << json.errors;

    // Every session is a record of its own.
    const ProgramRun history = Run({"history", "--json"});
    EXPECT_EQ(Parsed(history.output).size(), 6u);
}

TEST_F(CliProcessTest, DongleUpdateOnEveryDongle) {
    CTempDir::Write(StatePath(),
                    R"({"dongles": [{"serial": "0010000001"}, {"serial": "0010000002"}]})");
    dir.Put("deviceparameters.txt", CTempDir::Read(PARAMETERS));
    const ProgramRun run = Run({"dongle-update", "--all", "--json"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    const nlohmann::json results = Parsed(run.output)["results"];
    ASSERT_EQ(results.size(), 2u);
    for (const nlohmann::json& result : results) {
        EXPECT_EQ(result["outcome"], "updated");
    }
    const nlohmann::json state = nlohmann::json::parse(CTempDir::Read(StatePath()));
    EXPECT_EQ(state["dongles"][0]["serial"], "0020000100");
    EXPECT_EQ(state["dongles"][1]["serial"], "0020000100");
}

TEST_F(CliProcessTest, EveryDongleOfNone) {
    CTempDir::Write(StatePath(), R"({"dongles": []})");
    const ProgramRun run = Run({"info", "--all", "--model", "KM7-HS21", "--json"});
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(Parsed(run.output), (nlohmann::json{{"results", nlohmann::json::array()}}));
    EXPECT_EQ(run.errors, SimulatorNotice() + "quillon-cli: no dongle found\n");
}

}  // namespace
