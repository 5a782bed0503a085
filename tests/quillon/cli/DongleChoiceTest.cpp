// Which chip a dongle update writes, on the simulator: the dongles on the bus, the program
// (Bramlet Update, with the dongle Quillon names or none; quillon-cli dongle-update) and how the
// dongle is named decide which chips are written, the exit code, and where the output says the
// run writes. Several dongles and none named: nothing is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bridgeupdate/ConsoleDriver.h"
#include "platform/bridgeconfig/SimBridgeConfig.h"
#include "platform/clock/Clock.h"
#include "platform/usbpath/UsbPortPath.h"
#include "tests/quillon/cli/SampleFiles.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

using Json = nlohmann::json;

// An out-of-date Bramlet; a Bramlet whose serial number says it is current, with a product text
// of its own, so that a write to it shows; a generic CP2103 cable.
const Json OLD = {{"serial", "0010000001"}, {"product", "Bramlet"}};
const Json CURRENT = {{"serial", "0020000100"},
                      {"product", "Bramlet 2"},
                      {"pid", 0xEA61},
                      {"version", 0x0200},
                      {"port_config", "54CEFFCB54CE00"}};
const Json GENERIC = {{"serial", "0001"}, {"product", "CP2103 USB to UART Bridge Controller"}};

const std::string OLD_LINE = "sim:1: CP2103, serial 0010000001, product Bramlet";
const std::string CURRENT_LINE = "sim:2: CP2103, serial 0020000100, product Bramlet 2";
const std::string GENERIC_LINE =
    "sim:1: CP2103, serial 0001, product CP2103 USB to UART Bridge Controller";
const std::string HOW_TO_CHOOSE = "--device N (as quillon-cli list numbers them) or --path PLACE";
const std::string FAILURE = "\tUpdate to version 2 unsuccessfull :<\n";
const std::string SUCCESS = "\tPlease reconnect the Bramlet to PC\n";

enum class Tool {
    BRAMLET_UPDATE,  // arguments[0], when given, is the place Quillon names
    CLI,             // quillon-cli dongle-update with the arguments
};

struct ChoiceRow {
    const char* name;
    std::vector<Json> dongles;
    Tool tool;
    std::vector<std::string> arguments;
    std::vector<bool> written;  // per dongle
    int exitCode;
    std::vector<std::string> output;  // each on standard output
    std::vector<std::string> errors;  // each on standard error
};

// clang-format off
const std::vector<ChoiceRow> ROWS = {
    // --- One dongle: it is written, and the run says where it is ---
    {"OneAlone", {OLD}, Tool::BRAMLET_UPDATE, {}, {true}, 0, {"\tDongle at " + OLD_LINE + "\n", SUCCESS}, {}},
    {"OneNamedByQuillon", {OLD}, Tool::BRAMLET_UPDATE, {"sim:1"}, {true}, 0, {"Dongle at sim:1", SUCCESS}, {}},
    {"OneNamedByQuillonIsGone", {OLD}, Tool::BRAMLET_UPDATE, {"sim:2"}, {false}, 0,
     {"Device not found.\n"}, {"\tNo dongle at sim:2: nothing written\n"}},
    {"CliOne", {OLD}, Tool::CLI, {}, {true}, 0, {"\tDongle at " + OLD_LINE + "\n", SUCCESS}, {}},
    {"CliOneByNumber", {OLD}, Tool::CLI, {"--device", "1"}, {true}, 0, {"Dongle at sim:1"}, {}},
    {"CliOneByPath", {OLD}, Tool::CLI, {"--path", "sim:1"}, {true}, 0, {"Dongle at sim:1"}, {}},
    {"CliPathOfNone", {OLD}, Tool::CLI, {"--path", "sim:2"}, {false}, 3,
     {"Device not found.\n"}, {"No dongle at sim:2"}},
    {"CliOneAll", {OLD}, Tool::CLI, {"--all"}, {true}, 0, {"Dongle 1 at sim:1  "}, {}},

    // --- Two Bramlets, the first out of date: only the one named is written ---
    {"TwoNoneNamed", {OLD, CURRENT}, Tool::BRAMLET_UPDATE, {}, {false, false}, 0, {FAILURE},
     {"\t  " + OLD_LINE + "\n", "\t  " + CURRENT_LINE + "\n", HOW_TO_CHOOSE}},
    {"TwoFirstNamedByQuillon", {OLD, CURRENT}, Tool::BRAMLET_UPDATE, {"sim:1"}, {true, false}, 0,
     {"Dongle at sim:1", SUCCESS}, {}},
    {"TwoSecondNamedByQuillon", {OLD, CURRENT}, Tool::BRAMLET_UPDATE, {"sim:2"}, {false, true}, 0,
     {"\tDongle at " + CURRENT_LINE + "\n", SUCCESS}, {}},
    {"CliTwoNoneNamed", {OLD, CURRENT}, Tool::CLI, {}, {false, false}, 2, {},
     {"\t  " + OLD_LINE + "\n", "\t  " + CURRENT_LINE + "\n", HOW_TO_CHOOSE}},
    {"CliTwoFirstByNumber", {OLD, CURRENT}, Tool::CLI, {"--device", "1"}, {true, false}, 0,
     {"Dongle at sim:1"}, {}},
    {"CliTwoSecondByNumber", {OLD, CURRENT}, Tool::CLI, {"--device", "2"}, {false, true}, 0,
     {"Dongle at sim:2"}, {}},
    {"CliTwoSecondByPath", {OLD, CURRENT}, Tool::CLI, {"--path", "sim:2"}, {false, true}, 0,
     {"Dongle at sim:2"}, {}},
    {"CliTwoAll", {OLD, CURRENT}, Tool::CLI, {"--all"}, {true, true}, 0,
     {"Dongle 1 at sim:1  ", "Dongle 2 at sim:2  "}, {}},

    // --- A generic CP2103 cable before the Bramlet: it could be one, so it is never guessed ---
    {"CableNoneNamed", {GENERIC, OLD}, Tool::BRAMLET_UPDATE, {}, {false, false}, 0, {FAILURE},
     {"\t  " + GENERIC_LINE + "\n", "\t  sim:2: CP2103, serial 0010000001, product Bramlet\n"}},
    {"CableBramletNamedByQuillon", {GENERIC, OLD}, Tool::BRAMLET_UPDATE, {"sim:2"}, {false, true}, 0,
     {"Dongle at sim:2", SUCCESS}, {}},
    {"CliCableNoneNamed", {GENERIC, OLD}, Tool::CLI, {}, {false, false}, 2, {}, {GENERIC_LINE}},
    {"CliCableBramletByNumber", {GENERIC, OLD}, Tool::CLI, {"--device", "2"}, {false, true}, 0,
     {"Dongle at sim:2"}, {}},
    {"CliCableBramletByPath", {GENERIC, OLD}, Tool::CLI, {"--path", "sim:2"}, {false, true}, 0,
     {"Dongle at sim:2"}, {}},
    {"CliCableAll", {GENERIC, OLD}, Tool::CLI, {"--all"}, {true, true}, 0,
     {"Dongle 1 at sim:1  ", "Dongle 2 at sim:2  "}, {}},
};
// clang-format on

// What a dongle shows on the bus: a write changes at least one of these.
Json Shown(const Json& entry) {
    return {entry.value("serial", Json()), entry.value("product", Json()),
            entry.value("pid", Json())};
}

class WhichDongle : public testing::TestWithParam<ChoiceRow> {
protected:
    // Bramlet Update's dialogue in this process on the virtual clock, with the dongle Quillon
    // names in the environment as Quillon starts it.
    ProgramRun RunConsoleTool(const ChoiceRow& row) {
        if (!row.arguments.empty()) {
            setenv(DONGLE_PLACE_ENV, row.arguments[0].c_str(), 1);
        }
        CVirtualClock clock;
        InstallClock(&clock);
        CSimBridgeConfig library(StatePath());
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        ProgramRun run;
        const std::string parameters = dir.Put("parameters.txt", CTempDir::Read(PARAMETERS));
        run.exitStatus =
            RunBramletUpdate(in, out, err, library, parameters, ChoiceFromEnvironment());
        InstallClock(nullptr);
        unsetenv(DONGLE_PLACE_ENV);
        run.output = out.str();
        run.errors = err.str();
        return run;
    }

    ProgramRun RunCli(const ChoiceRow& row) const {
        ProgramStart start{.command = {QUILLON_CLI_PATH, "dongle-update", "--params",
                                       dir.Put("parameters.txt", CTempDir::Read(PARAMETERS))},
                           .folder = dir.Path().string()};
        start.command.insert(start.command.end(), row.arguments.begin(), row.arguments.end());
        start.environment = {{"BRAMLET_SIMULATOR", StatePath()},
                             {"XDG_STATE_HOME", dir.File("state")}};
        return RunProgram(start);
    }

    std::string StatePath() const { return dir.File("bramlet.json"); }

    CTempDir dir;
};

TEST_P(WhichDongle, WritesOnlyTheDongleNamedAndSaysWhere) {
    const ChoiceRow& row = GetParam();
    Json state = {{"dongles", row.dongles}};
    CTempDir::Write(StatePath(), state.dump());

    const ProgramRun run = row.tool == Tool::CLI ? RunCli(row) : RunConsoleTool(row);

    EXPECT_EQ(run.exitStatus, row.exitCode) << run.output << run.errors;
    for (const std::string& text : row.output) {
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\nin:\n" << run.output;
    }
    for (const std::string& text : row.errors) {
        EXPECT_NE(run.errors.find(text), std::string::npos) << text << "\nin:\n" << run.errors;
    }
    // Several dongles and none named: neither the dongle nor the outcome is announced.
    if (std::find(row.written.begin(), row.written.end(), true) == row.written.end()) {
        EXPECT_EQ(run.output.find("Dongle at"), std::string::npos) << run.output;
    }
    const Json after = Json::parse(CTempDir::Read(StatePath()))["dongles"];
    ASSERT_EQ(after.size(), row.dongles.size());
    for (std::size_t i = 0; i < row.dongles.size(); ++i) {
        EXPECT_EQ(Shown(after[i]) != Shown(row.dongles[i]), row.written[i])
            << "dongle " << i + 1 << ": " << after[i].dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, WhichDongle, testing::ValuesIn(ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

// For a script: the dongle written is named with its place, part, serial and product; with
// several and none named, every one is listed and none written.
TEST(DongleChoiceJson, NamesTheDongleWrittenOrEveryCandidate) {
    const CTempDir dir;
    const std::string statePath = dir.File("bramlet.json");
    const std::string parameters = dir.Put("parameters.txt", CTempDir::Read(PARAMETERS));
    const auto run = [&](std::vector<std::string> options) {
        CTempDir::Write(statePath, Json{{"dongles", {OLD, CURRENT}}}.dump());
        ProgramStart start{
            .command = {QUILLON_CLI_PATH, "--json", "dongle-update", "--params", parameters},
            .folder = dir.Path().string()};
        start.command.insert(start.command.end(), options.begin(), options.end());
        start.environment = {{"BRAMLET_SIMULATOR", statePath},
                             {"XDG_STATE_HOME", dir.File("state")}};
        const ProgramRun done = RunProgram(start);
        Json report = Json::parse(done.output, nullptr, false);
        EXPECT_FALSE(report.is_discarded()) << done.output << done.errors;
        return report;
    };
    const Json chosen = run({"--path", "sim:2"});
    EXPECT_EQ(chosen["dongle"]["path"], "sim:2");
    EXPECT_EQ(chosen["dongle"]["part"], "CP2103");
    EXPECT_EQ(chosen["dongle"]["serial"], "0020000100");
    EXPECT_EQ(chosen["dongle"]["product"], "Bramlet 2");
    EXPECT_EQ(chosen["outcome"], "updated");

    const Json several = run({});
    EXPECT_EQ(several["exit_code"], 2);
    EXPECT_EQ(several["outcome"], "choose-dongle");
    EXPECT_TRUE(several["dongle"].is_null());
    ASSERT_EQ(several["candidates"].size(), 2u);
    EXPECT_EQ(several["candidates"][0]["path"], "sim:1");
    EXPECT_EQ(several["candidates"][1]["serial"], "0020000100");

    // --all: every result carries its dongle's place, each a different one.
    const Json all = run({"--all"});
    ASSERT_EQ(all["results"].size(), 2u) << all.dump();
    EXPECT_EQ(all["results"][0]["dongle"]["path"], "sim:1");
    EXPECT_EQ(all["results"][1]["dongle"]["path"], "sim:2");
}

}  // namespace
