// quillon-cli's list, history and dongle-update against the simulated Bramlet on the virtual
// clock, with each exit code, for a person and as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "quillon/cli/HistoryCommand.h"
#include "tests/quillon/cli/CliFixture.h"
#include "tests/quillon/link/RecordingBridge.h"

namespace {

using Json = nlohmann::json;


// Dongles of every kind list can meet: current, out of date, unreadable serial number.
const Json THREE_DONGLES = {
    Dongle("0020001234", "KM7-HS21"),
    {{"serial", "0010000001"}, {"pid", 0xEA61}},
    {{"serial", "0020000002"}, {"serial_readable", false}, {"product", "Bramlet 2"}},
};

// THREE_DONGLES differ on purpose. The second has PID 0xEA61 instead of the default ea60 and shows
// as out of date. The third has an unreadable serial, so its serial shows as "?" and its
// configuration as unknown.
TEST_F(CliRunTest, ListShowsEveryDongleAndWhetherItsConfigurationIsCurrent) {
    Plug(THREE_DONGLES);
    EXPECT_EQ(Run({"list"}), EXIT_OK);
    EXPECT_EQ(out.str(),
              "Dongle  Serial      Product    Part    VID:PID    Path   Configuration\n"
              "1       0020001234  Bramlet    CP2103  10c4:ea60  sim:1  current\n"
              "2       0010000001  Bramlet    CP2103  10c4:ea61  sim:2  out of date (quillon-cli "
              "dongle-update)\n"
              "3       ?           Bramlet 2  CP2103  10c4:ea60  sim:3  unknown (serial number "
              "unreadable)\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(CliRunTest, ListAsJson) {
    Plug(THREE_DONGLES);
    EXPECT_EQ(Run({"--json", "list"}), EXIT_OK);
    // The part, VID and PID come out as strings, while the number is an integer.
    const Json first = {{"number", 1},      {"serial", "0020001234"}, {"product", "Bramlet"},
                        {"part", "CP2103"}, {"vid", "10c4"},          {"pid", "ea60"},
                        {"path", "sim:1"},  {"out_of_date", false}};
    const Json dongles = OutJson()["dongles"];
    ASSERT_EQ(dongles.size(), 3u);
    EXPECT_EQ(dongles[0], first);
    EXPECT_EQ(dongles[1]["out_of_date"], true);
    // Values that are not known are null in JSON, not false or empty. other_bridges is present
    // even when it is empty.
    EXPECT_TRUE(dongles[2]["serial"].is_null());
    EXPECT_TRUE(dongles[2]["out_of_date"].is_null());
    EXPECT_EQ(OutJson()["other_bridges"], Json::array());
}

// Bridges of other parts are listed with their part and reason, without a dongle number; the
// dongles keep theirs, counted as --device counts them.
TEST_F(CliRunTest, ListShowsBridgesThatCannotBeABramletWithoutANumber) {
    // Part numbers 0x02, 0x04 and 0x05 show as CP2102, CP2104 and CP2105. Only the CP2104 can be a
    // Bramlet, and it is dongle 1 although its path is sim:2.
    Plug({{{"serial", "0020000007"}, {"product", "USB-UART"}, {"part_number", 0x02}},
          {{"serial", "0020001234"}, {"part_number", 0x04}},
          {{"serial", "0020000008"}, {"part_number", 0x05}, {"pid", 0xEA70}}});
    EXPECT_EQ(Run({"list"}), EXIT_OK);
    EXPECT_EQ(out.str(),
              "Dongle  Serial      Product  Part    VID:PID    Path   Configuration\n"
              "-       -           -        CP2102  10c4:ea60  sim:1  not a Bramlet: no GPIO\n"
              "1       0020001234  Bramlet  CP2104  10c4:ea60  sim:2  current\n"
              "-       -           -        CP2105  10c4:ea70  sim:3  not a Bramlet: more than "
              "one UART\n");
    EXPECT_EQ(err.str(), "");

    EXPECT_EQ(Run({"list", "--json"}), EXIT_OK);
    const Json listing = OutJson();
    ASSERT_EQ(listing["dongles"].size(), 1u);
    EXPECT_EQ(listing["dongles"][0]["number"], 1);
    EXPECT_EQ(listing["dongles"][0]["part"], "CP2104");
    EXPECT_EQ(listing["dongles"][0]["path"], "sim:2");
    EXPECT_EQ(listing["other_bridges"], (Json{{{"part", "CP2102"},
                                               {"vid", "10c4"},
                                               {"pid", "ea60"},
                                               {"path", "sim:1"},
                                               {"reason", "no GPIO"}},
                                              {{"part", "CP2105"},
                                               {"vid", "10c4"},
                                               {"pid", "ea70"},
                                               {"path", "sim:3"},
                                               {"reason", "more than one UART"}}}));
}

// No bridge that can be a Bramlet: no dongle, and standard error says why each bridge is none.
TEST_F(CliRunTest, ListWithOnlyBridgesThatCannotBeABramlet) {
    // 0x7F names no known part, so it is shown as "CP210x bridge" and the number goes into the
    // reason.
    Plug({{{"part_number", 0x02}}, {{"part_number", 0x7F}}});
    const std::string named =
        "quillon-cli: no dongle found\n"
        "quillon-cli: CP2102 at sim:1: no GPIO, not a Bramlet\n"
        "quillon-cli: CP210x bridge at sim:2: unknown part number 0x7F, not a Bramlet\n";
    EXPECT_EQ(Run({"list"}), EXIT_NO_DONGLE);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), named);

    // The JSON run writes the same reasons to standard error as the text run.
    EXPECT_EQ(Run({"list", "--json"}), EXIT_NO_DONGLE);
    const Json listing = OutJson();
    EXPECT_EQ(listing["dongles"], Json::array());
    ASSERT_EQ(listing["other_bridges"].size(), 2u);
    EXPECT_EQ(listing["other_bridges"][1]["part"], "CP210x bridge");
    EXPECT_EQ(listing["other_bridges"][1]["reason"], "unknown part number 0x7F");
    EXPECT_EQ(err.str(), named);
}

// Listing reads product strings only: a dongle another process holds is listed all the same.
TEST_F(CliRunTest, ListOpensNothing) {
    Plug({Dongle("0020001234", "yMOR"), Dongle("0020001235", "yMOR")});
    // A second simulator on the same state file stands for another process. It opens device 0 and
    // holds it while the list runs.
    CSimUsbBridge otherProcess(StatePath());
    BridgeHandle handle = NO_BRIDGE_HANDLE;
    ASSERT_EQ(otherProcess.Open(0, &handle), BRIDGE_SUCCESS);
    // The recorder wraps the bridge that Plug installed and is installed in its place, so every
    // call the run makes goes through it.
    CRecordingBridge recording(*library);
    InstallUsbBridge(&recording);

    EXPECT_EQ(Run({"list", "--json"}), EXIT_OK);
    EXPECT_EQ(OutJson()["dongles"][0]["serial"], "0020001234");
    // Each recorded call must be a survey, a count or a product-string read. Any open or write
    // shows up as a failure naming that call.
    for (const std::string& call : recording.calls) {
        EXPECT_TRUE(call.starts_with("SurveyBridges") || call.starts_with("GetNumDevices") ||
                    call.starts_with("GetProductString"))
            << call;
    }
    otherProcess.Close(handle);
}

TEST_F(CliRunTest, ListWithoutDongles) {
    // With no dongles at all, both forms end with EXIT_NO_DONGLE. The JSON still has both keys,
    // each as an empty array.
    Plug(Json::array());
    EXPECT_EQ(Run({"list"}), EXIT_NO_DONGLE);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "quillon-cli: no dongle found\n");
    EXPECT_EQ(Run({"list", "--json"}), EXIT_NO_DONGLE);
    EXPECT_EQ(OutJson(), (Json{{"dongles", Json::array()}, {"other_bridges", Json::array()}}));
}

// --- history ---

TEST_F(CliRunTest, HistoryShowsTheSessionsOfEarlierRuns) {
    Plug(nlohmann::json::array({Dongle("0020001234", "KM7-HS21")}));
    ASSERT_EQ(Run({"update", "--model", "KM7-HS21", KM7_FILE}), EXIT_UPDATED);
    // Plugging again rewrites only the simulator state, while the history stays in stateHome. The
    // target now has firmware 1.05 and sends no sync reply, so the second update fails.
    Plug({{{"serial", "0020001234"},
           {"target", {{"model", "KM7-HS21"}, {"firmware", "1.05"}, {"no_sync_reply", true}}}}});
    ASSERT_EQ(Run({"update", "--model", "KM7-HS21", KM7_FILE}), EXIT_SESSION_FAILED);

    EXPECT_EQ(Run({"history"}), EXIT_OK);
    std::vector<std::string> lines;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    // The output is one header line and one row per session, giving 3 for the two runs.
    ASSERT_EQ(lines.size(), 3u) << out.str();
    EXPECT_TRUE(lines[0].starts_with("Time                  Serial      Model")) << lines[0];
    EXPECT_NE(lines[1].find("Z  0020001234  KM7-HS21  firmware  1.04 -> 1.05  success  "),
              std::string::npos)
        << lines[1];
    // The failed session has no firmware after it, so it shows "?". Its result follows "failure:".
    EXPECT_NE(lines[2].find("Z  0020001234  KM7-HS21  firmware  1.05 -> ?     failure: Sync error"),
              std::string::npos)
        << lines[2];
    EXPECT_TRUE(lines[1].ends_with("  " + KM7_FILE)) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("  " + KM7_FILE)) << lines[2];

    EXPECT_EQ(Run({"history", "--json"}), EXIT_OK);
    const Json records = OutJson();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["outcome"], "success");
    EXPECT_EQ(records[0]["after"]["firmware"], "1.05");
    EXPECT_EQ(records[1]["outcome"], "failure");
    EXPECT_EQ(records[1]["result"], "Sync error");
}

// quillon-cli gives up on a target that never confirms the erase and closes the dialog: the
// session stays in the history as interrupted.
TEST_F(CliRunTest, SessionGivenUpOnIsRecordedAsInterrupted) {
    Plug({{{"serial", "0020001234"},
           {"target", {{"model", "KM7-HS21"}, {"erase_never_confirmed", true}}}}});
    // The target never confirms the erase. The timeout makes quillon-cli give up and end with
    // EXIT_SESSION_FAILED instead of waiting.
    ASSERT_EQ(Run({"update", "--model", "KM7-HS21", "--timeout", "10", KM7_FILE}),
              EXIT_SESSION_FAILED);
    // The records are read straight from the state home, not through the history command.
    const std::vector<nlohmann::ordered_json> records = stateHome.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["outcome"], "interrupted");
    EXPECT_EQ(records[0]["result"], "Erase begin");
}

TEST_F(CliRunTest, EmptyHistory) {
    EXPECT_EQ(Run({"history"}), EXIT_OK);
    EXPECT_EQ(out.str(),
              "No update sessions recorded in " + stateHome.HistoryFile().string() + ".\n");
    EXPECT_EQ(Run({"history", "--json"}), EXIT_OK);
    EXPECT_EQ(OutJson(), Json::array());
}

TEST_F(CliRunTest, HistoryLinesThatAreNoRecordAreSkippedWithANote) {
    std::filesystem::create_directories(stateHome.HistoryFile().parent_path());
    // The second line is cut off, so it is no JSON record. The first is kept, the run still
    // succeeds, and standard error counts 1 skipped line.
    CTempDir::Write(stateHome.HistoryFile().string(), "{\"model\":\"yMOR\"}\n{\"mod\n");
    EXPECT_EQ(Run({"history", "--json"}), EXIT_OK);
    EXPECT_EQ(OutJson(), (Json{{{"model", "yMOR"}}}));
    EXPECT_EQ(err.str(), "quillon-cli: " + stateHome.HistoryFile().string() +
                             ": 1 line(s) that are no record skipped\n");
}

TEST_F(CliRunTest, HistoryThatCannotBeReadFailsTheCommand) {
    // A folder stands where the history file should be. Reading fails, the exit is
    // EXIT_SESSION_FAILED, and the message begins with the path.
    std::filesystem::create_directories(stateHome.HistoryFile());
    EXPECT_EQ(Run({"history"}), EXIT_SESSION_FAILED);
    EXPECT_TRUE(err.str().starts_with("quillon-cli: " + stateHome.HistoryFile().string() + ": "))
        << err.str();
}

TEST(HistoryRowTest, FieldsARecordLacksShowAsQuestionMarks) {
    // There are seven columns. Time, serial, after, outcome and file are absent, so they show "?".
    // The firmware given as the number 7 also shows as "?".
    EXPECT_EQ(HistoryRow({{"model", "yMOR"}, {"kind", "firmware"}, {"before", {{"firmware", 7}}}}),
              (std::vector<std::string>{"?", "?", "yMOR", "firmware", "? -> ?", "?: ?", "?"}));
}

// --- dongle-update ---

// A dongle with the simulator's default configuration and the serial number of an old one.
const Json ONE_OLD_DONGLE = {{{"serial", "0010000001"}}};

TEST_F(CliRunTest, DongleUpdateWritesWhatDiffersAtOnceAndSaysWhat) {
    Plug(ONE_OLD_DONGLE);
    const std::int64_t start = clock.NowMillis();
    EXPECT_EQ(Run({"dongle-update", "--params", PARAMETERS}), EXIT_OK) << err.str();
    // Values already held are left alone. The four that differ are written, each with its old
    // value, and then read back.
    EXPECT_EQ(out.str(),
              "\tDongle at sim:1: CP2103, serial 0010000001, product Bramlet\n"
              "Dongle 1 (serial number 0010000001)\n"
              "  [Bus Power] 50: already held\n"
              "  [Device Version] 2.0: written (was 1.0), read back\n"
              "  [Product String] Bramlet: already held\n"
              "  [Port] 54CEFFCB54CE00: written (was 00000000000000), read back\n"
              "  [VID] 10C4: already held\n"
              "  [PID] EA61: written (was EA60), read back\n"
              "  [Serial Number] 0020000100: written (was 0010000001), read back\n"
              "\tUpdate to version 2 successfull :>\n"
              "\tPlease reconnect the Bramlet to PC\n");
    EXPECT_EQ(err.str(), "");
    // Only the chip's settling before each of its two resets: none of Bramlet Update's 13 s of
    // pauses.
    EXPECT_EQ(clock.NowMillis() - start, 200);
    // The state file shows the written serial, the PID 0xEA61, and Device Version 2.0 as 0x0200.
    const Json dongle = State()["dongles"][0];
    EXPECT_EQ(dongle["serial"], "0020000100");
    EXPECT_EQ(dongle["pid"], 0xEA61);
    EXPECT_EQ(dongle["version"], 0x0200);
}

TEST_F(CliRunTest, DongleUpdateAsJson) {
    Plug(ONE_OLD_DONGLE);
    EXPECT_EQ(Run({"dongle-update", "--params", PARAMETERS, "--json"}), EXIT_OK);
    const Json report = OutJson();
    EXPECT_EQ(report["command"], "dongle-update");
    EXPECT_EQ(report["file"], PARAMETERS);
    EXPECT_EQ(report["dongle"], (Json{{"number", 1},
                                      {"path", "sim:1"},
                                      {"part", "CP2103"},
                                      {"serial", "0010000001"},
                                      {"product", "Bramlet"}}));
    // There is one value per section, in the same order as the text output. Index 3 is [Port] and
    // index 5 is [PID].
    ASSERT_EQ(report["values"].size(), 7u);
    EXPECT_EQ(report["values"][5], (Json{{"section", "[PID]"},
                                         {"value", "EA61"},
                                         {"held", "EA60"},
                                         {"action", "written"},
                                         {"status", 0},
                                         {"read_back", "EA61"}}));
    EXPECT_EQ(report["values"][3]["held"], "00000000000000");
    EXPECT_EQ(report["outcome"], "updated");
    EXPECT_EQ(report["exit_code"], 0);
    EXPECT_EQ(report["report"],
              (Json{"Update to version 2 successfull :>", "Please reconnect the Bramlet to PC"}));
    EXPECT_EQ(report["reasons"], Json::array());
}

// One row of the table-driven dongle-update test: the dongles plugged, extra arguments, parameters
// text, expected exit code, expected outputs, and the serials left in the state file.
struct DongleUpdateCase {
    const char* name;
    Json dongles;
    std::vector<std::string> args;  // after dongle-update --params PARAMETERS
    const char* parameters;         // written to a file of the case's own; nullptr: the sample
    int code;
    std::string out;
    std::string err;  // "PATH" stands for the parameters file
    // The serials in state-file order after the run show which dongles, if any, were written.
    std::vector<std::string> serialsAfter;
};

// Test names show the case, not its bytes.
void PrintTo(const DongleUpdateCase& c, std::ostream* os) {
    *os << c.name;
}

// The closing line of the text output when a dongle was not updated.
const std::string FAILED = "\tUpdate to version 2 unsuccessfull :<\n";

// The cases are as follows. With no dongle, nothing is done. A file with no [PID] is refused
// before anything is written. A CP2104 is refused as one-time programmable. Two dongles with no
// choice are listed and left unwritten. --device 1 writes only the first. --device 3 of two finds
// no dongle.
const DongleUpdateCase DONGLE_UPDATE_CASES[] = {
    {"NoDongle", Json::array(), {}, nullptr, EXIT_NO_DONGLE, "Device not found.\n", "", {}},
    {"InvalidFile",
     ONE_OLD_DONGLE,
     {},
     "[VID]\n?10C4\n",
     EXIT_BAD_USAGE,
     "",
     "quillon-cli: PATH: [PID] is missing\nquillon-cli: PATH: Invalid file parameter\n",
     {"0010000001"}},
    {"OneTimeProgrammablePart",
     {{{"serial", "0010000001"}, {"part_number", 4}}},
     {},
     nullptr,
     EXIT_SESSION_FAILED,
     "\tDongle at sim:1: CP2104, serial 0010000001, product Bramlet\nDongle 1\n" + FAILED,
     "\tCP2104 (part number 0x04) not written: its configuration memory is one-time "
     "programmable\n",
     {"0010000001"}},
    // Without --device or --path several dongles are listed and none is written.
    {"SeveralDonglesNoneNamed",
     {ONE_OLD_DONGLE[0], ONE_OLD_DONGLE[0]},
     {},
     nullptr,
     EXIT_BAD_USAGE,
     "",
     "\tMore than one dongle could be meant: nothing written. The dongles:\n"
     "\t  sim:1: CP2103, serial 0010000001, product Bramlet\n"
     "\t  sim:2: CP2103, serial 0010000001, product Bramlet\n"
     "\tName one with quillon-cli dongle-update --device N (as quillon-cli list numbers them) or "
     "--path PLACE\n",
     {"0010000001", "0010000001"}},
    {"ChosenDongle",
     {ONE_OLD_DONGLE[0], ONE_OLD_DONGLE[0]},
     {"--device", "1"},
     nullptr,
     EXIT_OK,
     "",
     "",
     {"0020000100", "0010000001"}},
    {"ChosenDongleMissing",
     {ONE_OLD_DONGLE[0], ONE_OLD_DONGLE[0]},
     {"--device", "3"},
     nullptr,
     EXIT_NO_DONGLE,
     "Device not found.\n",
     "",
     {"0010000001", "0010000001"}},
};

class DongleUpdateTest : public CliRunTest, public testing::WithParamInterface<DongleUpdateCase> {};

TEST_P(DongleUpdateTest, EndsWithItsExitCode) {
    const DongleUpdateCase& c = GetParam();
    Plug(c.dongles);
    const std::string parameters =
        c.parameters != nullptr ? dir.Put("parameters.txt", c.parameters) : PARAMETERS;
    std::vector<std::string> args = {"dongle-update", "--params", parameters};
    args.insert(args.end(), c.args.begin(), c.args.end());

    EXPECT_EQ(Run(args), c.code) << out.str() << err.str();
    // An empty expected output means it is not checked, not that it must be empty. Standard error
    // is always compared.
    if (!c.out.empty()) {
        EXPECT_EQ(out.str(), c.out);
    }
    std::string expectedErr = c.err;
    // Each "PATH" is replaced by the parameters path. The search resumes after the inserted text,
    // so a path that itself contains "PATH" is not replaced again.
    for (std::size_t at = expectedErr.find("PATH"); at != std::string::npos;
         at = expectedErr.find("PATH", at + parameters.size())) {
        expectedErr.replace(at, 4, parameters);
    }
    EXPECT_EQ(err.str(), expectedErr);
    const Json state = State();
    std::vector<std::string> serials;
    // Serials are collected in the order the state file holds the dongles, matching serialsAfter.
    for (const Json& dongle : state["dongles"]) {
        serials.push_back(dongle["serial"]);
    }
    EXPECT_EQ(serials, c.serialsAfter);
}

// Each instance is named after its case, such as
// Cases/DongleUpdateTest.EndsWithItsExitCode/ChosenDongle.
INSTANTIATE_TEST_SUITE_P(Cases, DongleUpdateTest, testing::ValuesIn(DONGLE_UPDATE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
