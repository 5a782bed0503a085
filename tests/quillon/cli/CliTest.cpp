// quillon-cli: its command line, exit codes and outcome words, and whole runs of info and update
// against the simulated Bramlet on the virtual clock, for a person and as the --json report.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/text/WideText.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "platform/usblink/sim/SimUsbBridge.h"
#include "quillon/Version.h"
#include "quillon/app/ModelTable.h"
#include "quillon/app/QuillonDlg.h"
#include "quillon/cli/CliOptions.h"
#include "quillon/cli/CliOutcome.h"
#include "quillon/cli/CliSession.h"
#include "quillon/dialogs/UpdaterTexts.h"
#include "sim/target/GenericTarget.h"
#include "tests/quillon/cli/CliFixture.h"
#include "tests/support/KmxImage.h"
#include "tests/support/TempDir.h"

namespace {

const std::string BADSUM = SAMPLES + "/Vellmar/UpdateFiles/KM7-HS21/KM7-HS21-1.05-badsum.kmx";
const std::string KQ_FILES = SAMPLES + "/Vellmar/Update Files/KQ-VTR/";
const std::string KQ_DATABASE_FILE = KQ_FILES + "KQ-VTR-0033-small.kdx";
const std::string YMOR_FILE = SAMPLES + "/Vellmar/UpdateFiles/yMOR/yMOR-1.21.kmx";

// The command line of the arguments, which must outlive it.
std::vector<const char*> Argv(const std::vector<std::string>& args) {
    // The program name takes the first slot, so the vector's size is the argc that ParseCliOptions
    // expects. The pointers borrow the strings of args, so args must stay alive and unchanged
    // while argv is used.
    std::vector<const char*> argv = {"quillon-cli"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    return argv;
}

// One command line for the parser and the value ParseCliOptions must return for it: -1 when the
// options are filled for a run, 0 when the run is already finished (help, version), and 2 when the
// line is refused.
struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    int result;
};

class CliOptionsTest : public testing::TestWithParam<ArgsCase> {};

TEST_P(CliOptionsTest, ParsesOrRefuses) {
    const std::vector<const char*> argv = Argv(GetParam().args);
    CliOptions options;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(ParseCliOptions(static_cast<int>(argv.size()), argv.data(), options, out, err),
              GetParam().result)
        << err.str();
    // Standard error is empty exactly when the line is not refused. Help and version therefore
    // write nothing there, and every refusal writes something.
    EXPECT_EQ(err.str().empty(), GetParam().result != EXIT_BAD_USAGE);
}

// The cases show that --model is matched case by case against the model table, and --database is
// taken only for KQ-VTR. A KQ-VTR database given as firmware is refused, and --device must be at
// least 1. A --timeout of 0 is accepted but a negative one is not. A missing file is refused while
// parsing, and the program's own options may stand before or after the command. The name lambda
// turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliOptionsTest,
    testing::Values(
        ArgsCase{"NoCommand", {}, 2}, ArgsCase{"Help", {"--help"}, 0},
        ArgsCase{"Info", {"info", "--model", "KM7-HS21"}, -1},
        ArgsCase{"InfoWithoutModel", {"info"}, 2},
        ArgsCase{"UnknownModel", {"info", "--model", "KM9"}, 2},
        ArgsCase{"ModelCaseMatters", {"info", "--model", "km7-hs21"}, 2},
        ArgsCase{"Kqvtr", {"info", "--model", "KQ-VTR"}, -1},
        ArgsCase{
            "DatabaseOnlyForKqvtr", {"update", "--model", "KM7-HS21", "--database", KM7_FILE}, 2},
        ArgsCase{
            "KqvtrDatabase", {"update", "--model", "KQ-VTR", "--database", KQ_DATABASE_FILE}, -1},
        ArgsCase{"KqvtrDatabaseIsNoFirmware", {"update", "--model", "KQ-VTR", KQ_DATABASE_FILE}, 2},
        ArgsCase{"DeviceZero", {"--device", "0", "info", "--model", "yMOR"}, 2},
        ArgsCase{"UpdateWithoutFile", {"update", "--model", "KM7-HS21"}, 2},
        ArgsCase{"UpdateMissingFile", {"update", "--model", "yMOR", "/no/such.kmx"}, 2},
        ArgsCase{"Update", {"--device", "2", "update", "--model", "KM7-HS21", KM7_FILE}, -1},
        ArgsCase{"NoTimeout", {"update", "--model", "KM7-HS21", "--timeout", "0", KM7_FILE}, -1},
        ArgsCase{
            "NegativeTimeout", {"update", "--model", "KM7-HS21", "--timeout", "-1", KM7_FILE}, 2},
        ArgsCase{"Version", {"--version"}, 0},
        // The program's own options stand before or after the command.
        ArgsCase{"DeviceAfterCommand", {"info", "--device", "2", "--model", "KM7-HS21"}, -1},
        ArgsCase{"JsonAfterCommand", {"update", "--model", "yMOR", "--json", YMOR_FILE}, -1},
        ArgsCase{"JsonBeforeCommand", {"--json", "info", "--model", "yMOR"}, -1},
        ArgsCase{"TwoCommands", {"info", "--model", "yMOR", "list"}, 2},
        ArgsCase{"List", {"list", "--json"}, -1},
        ArgsCase{"ListOfOneDevice", {"list", "--device", "2"}, 2},
        ArgsCase{"ListTakesNoModel", {"list", "--model", "yMOR"}, 2},
        ArgsCase{"History", {"history", "--json"}, -1},
        ArgsCase{"HistoryOfOneDevice", {"--device", "1", "history"}, 2},
        ArgsCase{"DongleUpdate", {"dongle-update", "--params", PARAMETERS, "--device", "2"}, -1},
        ArgsCase{"DongleUpdateMissingFile", {"dongle-update", "--params", "/no/such.txt"}, 2},
        ArgsCase{"DongleUpdateFolder", {"dongle-update", "--params", SAMPLES}, 2},
        ArgsCase{"UpdateOnEveryDongle", {"update", "--all", "--model", "yMOR", YMOR_FILE}, -1},
        ArgsCase{
            "DongleUpdateOnEveryDongle", {"--all", "dongle-update", "--params", PARAMETERS}, -1},
        ArgsCase{"Trace", {"--trace", "/tmp/usb.trace", "info", "--model", "yMOR"}, -1},
        ArgsCase{"Doctor", {"doctor"}, -1},
        ArgsCase{"DoctorOfAModel", {"doctor", "--model", "yMOR", "--json"}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // The whole standard error text after the prefix. Option errors end with the hint, while file
    // errors end with a plain newline.
    std::string message;  // after "quillon-cli: "
};

class CliUsageTest : public testing::TestWithParam<UsageCase> {};

// A refused command line says why in plain words and writes nothing to standard output.
TEST_P(CliUsageTest, SaysWhyInPlainWords) {
    const std::vector<const char*> argv = Argv(GetParam().args);
    CliOptions options;
    std::ostringstream out;
    std::ostringstream err;
    // Every case here must be refused, and the refusal must leave standard output empty.
    EXPECT_EQ(ParseCliOptions(static_cast<int>(argv.size()), argv.data(), options, out, err),
              EXIT_BAD_USAGE);
    EXPECT_EQ(err.str(), "quillon-cli: " + GetParam().message);
    EXPECT_EQ(out.str(), "");
}

// Appended to refusals of options and combinations, but not to the reasons a named file is refused
// for.
const std::string HINT = "\nRun with --help for more information.\n";

// The models as the refusal of an unknown one lists them.
std::string ModelList() {
    std::string list;
    // The model table ends with a null entry, which stops the loop. The separator is added only
    // once the list holds text, so entries A and B give "A, B".
    for (int position = 0; modelTable[position] != nullptr; ++position) {
        list += (list.empty() ? "" : ", ") + ToUtf8(modelTable[position]);
    }
    return list;
}

// Zero, a number too large for an int ("99999999999") and a number with trailing letters ("2x")
// all get the same --device message. Options that exclude each other are named as a pair. The
// unknown-model refusal lists every model, built by ModelList above.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageTest,
    testing::Values(UsageCase{"DeviceZero",
                              {"--device", "0", "info", "--model", "yMOR"},
                              "--device: must be a whole number, 1 or more" + HINT},
                    UsageCase{"DeviceBeyondTheIntegers",
                              {"info", "--model", "yMOR", "--device", "99999999999"},
                              "--device: must be a whole number, 1 or more" + HINT},
                    UsageCase{"DeviceNotANumber",
                              {"info", "--model", "yMOR", "--device", "2x"},
                              "--device: must be a whole number, 1 or more" + HINT},
                    UsageCase{"NegativeTimeout",
                              {"update", "--model", "yMOR", "--timeout", "-5", YMOR_FILE},
                              "--timeout: must be a whole number, 0 or more" + HINT},
                    UsageCase{
                        "DeviceForList",
                        {"list", "--device", "2"},
                        "--device does not apply to list, history, doctor and station" + HINT},
                    UsageCase{"CsvWithJson",
                              {"history", "--csv", "--json"},
                              "--csv and --json exclude each other" + HINT},
                    UsageCase{"StationWithAll",
                              {"station", "--all", "profile.json"},
                              "--all applies to info, update and dongle-update" + HINT},
                    UsageCase{"AllWithDevice",
                              {"--all", "--device", "2", "info", "--model", "yMOR"},
                              "--all and --device exclude each other" + HINT},
                    UsageCase{"PathForHistory",
                              {"history", "--path", "1-2"},
                              "--path applies to info, update and dongle-update" + HINT},
                    UsageCase{"AllWithPath",
                              {"dongle-update", "--all", "--path", "1-2"},
                              "--all and --path exclude each other" + HINT},
                    UsageCase{"DeviceWithPath",
                              {"dongle-update", "--device", "1", "--path", "1-2"},
                              "--device and --path exclude each other" + HINT},
                    UsageCase{"AllForList",
                              {"list", "--all"},
                              "--all applies to info, update and dongle-update" + HINT},
                    UsageCase{"DoctorOfAnUnknownModel",
                              {"doctor", "--model", "KM9"},
                              "unknown model \"KM9\"; one of: " + ModelList() + HINT},
                    UsageCase{"MissingFile",
                              {"update", "--model", "yMOR", "/no/such.kmx"},
                              "/no/such.kmx: no such file\n"},
                    UsageCase{"ParametersFolder",
                              {"dongle-update", "--params", SAMPLES},
                              SAMPLES + ": is a folder\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Options that follow the command are still taken. deviceGiven records that --device was named,
// separately from the value 2, and the model is kept as UTF-16 text.
TEST(CliCommandLineTest, OptionsOfTheProgramAreTakenAfterTheCommand) {
    const std::vector<std::string> args = {"info", "--device", "2", "--model", "KQ-VTR", "--json"};
    const std::vector<const char*> argv = Argv(args);
    CliOptions options;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(ParseCliOptions(static_cast<int>(argv.size()), argv.data(), options, out, err), -1)
        << err.str();
    EXPECT_EQ(options.command, CliCommand::Info);
    EXPECT_EQ(options.device, 2);
    EXPECT_TRUE(options.deviceGiven);
    EXPECT_TRUE(options.json);
    EXPECT_EQ(options.model, u"KQ-VTR");
}

TEST(CliCommandLineTest, DongleUpdateReadsTheParametersFileOfTheCurrentFolder) {
    CTempDir dir;
    // The parameters file may be empty, because the parser only looks for it in the folder here.
    dir.Put("deviceparameters.txt", "");
    const std::filesystem::path previous = std::filesystem::current_path();
    // The parser looks in the current folder, so the test moves into the scratch folder for the
    // parse.
    std::filesystem::current_path(dir.Path());
    const std::vector<std::string> args = {"dongle-update"};
    const std::vector<const char*> argv = Argv(args);
    CliOptions options;
    std::ostringstream out;
    std::ostringstream err;
    const int parsed =
        ParseCliOptions(static_cast<int>(argv.size()), argv.data(), options, out, err);
    // The previous folder is restored at once after the parse and before any check, so the tests
    // that follow do not run in the scratch folder.
    std::filesystem::current_path(previous);
    EXPECT_EQ(parsed, -1) << err.str();
    EXPECT_EQ(options.command, CliCommand::DongleUpdate);
    EXPECT_FALSE(options.deviceGiven);
    // With no --params, options.file becomes the full path of deviceparameters.txt in the current
    // folder, and no device is marked as given.
    EXPECT_EQ(options.file, dir.File("deviceparameters.txt"));
}

TEST(CliCommandLineTest, VersionAndHelpGoToStandardOutput) {
    std::ostringstream out;
    std::ostringstream err;
    CliOptions options;
    const std::vector<std::string> versionArgs = {"--version"};
    // The temporary vector from Argv lives until the end of this full expression, so its data
    // stays valid for the call. The argc of 2 counts the program name and --version.
    EXPECT_EQ(ParseCliOptions(2, Argv(versionArgs).data(), options, out, err), 0);
    EXPECT_EQ(out.str(), std::string("quillon-cli ") + QUILLON_VERSION + "\n");

    // Clearing only standard output lets the final check prove that neither --version nor --help
    // wrote anything to standard error.
    out.str("");
    const std::vector<std::string> helpArgs = {"--help"};
    EXPECT_EQ(ParseCliOptions(2, Argv(helpArgs).data(), options, out, err), 0);
    // The help text must name every command, the main options and both environment variables the
    // program reads.
    for (const char* named : {"list", "info", "update", "dongle-update", "history", "--device",
                              "--json", "--version", "XDG_STATE_HOME", "BRAMLET_SIMULATOR"}) {
        EXPECT_NE(out.str().find(named), std::string::npos) << named;
    }
    EXPECT_EQ(err.str(), "");
}

struct FileCase {
    const char* name;
    const char* fileName;
    // With no contents, the test creates a folder of that name instead of a file.
    std::optional<std::string> contents;  // nothing: a folder of that name
    std::string reason;
};

class CliFileCheckTest : public testing::TestWithParam<FileCase> {};

// A file the updater would refuse is refused before anything is connected, with its reason.
TEST_P(CliFileCheckTest, RefusesTheFileWithTheUpdatersReason) {
    // Each case gets its own scratch folder, so a file and a folder of the same name never meet.
    CTempDir dir;
    const std::string path = dir.File(GetParam().fileName);
    if (GetParam().contents) {
        CTempDir::Write(path, *GetParam().contents);
    } else {
        std::filesystem::create_directory(path);
    }
    const std::vector<const char*> argv = {"quillon-cli", "update", "--model", "KM7-HS21",
                                           path.c_str()};
    CliOptions options;
    std::ostringstream out;
    std::ostringstream err;
    // The file is judged while parsing, so the refusal comes before any dongle is opened. The
    // reason follows the path, in the form "quillon-cli: <path>: <reason>".
    EXPECT_EQ(ParseCliOptions(static_cast<int>(argv.size()), argv.data(), options, out, err),
              EXIT_BAD_USAGE);
    EXPECT_EQ(err.str(), "quillon-cli: " + path + ": " + GetParam().reason + "\n");
}

// A model line followed by an Intel HEX end-of-file record is the smallest file that gets past the
// other checks. The extension, a folder, the model line, the checksum and the missing end record
// are each broken in one case apiece.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliFileCheckTest,
    testing::Values(FileCase{"Extension", "fw.hex", "KM7-HS21\r\n:00000001FF\r\n",
                             "Invalid file selection.  Choose a file with the extension .kmx"},
                    FileCase{"Folder", "folder.kmx", std::nullopt, "is a folder"},
                    FileCase{"OtherModel", "fw.kmx", "KM8-HS21\r\n:00000001FF\r\n",
                             "The selected file is not compatible with the connected target."},
                    FileCase{"BadChecksum", "fw.kmx", CTempDir::Read(BADSUM),
                             "The selected file is damaged.  Line 22 has a wrong checksum."},
                    FileCase{"NoEndRecord", "fw.kmx", "KM7-HS21\r\n",
                             "The selected file is damaged.  It has no end-of-file record."}),
    [](const auto& info) { return std::string(info.param.name); });

// What a run left behind: the message box texts shown, the log text and whether the dongle was
// opened. Added to these are the exit code and the outcome word they must give for the command.
struct OutcomeCase {
    const char* name;
    CliCommand command;
    std::vector<std::u16string> boxes;
    std::u16string log;
    bool opened;
    int code;
    std::string word;
};

class ExitCodeTest : public testing::TestWithParam<OutcomeCase> {};

TEST_P(ExitCodeTest, FollowsWhatTheUserSaw) {
    const OutcomeCase& c = GetParam();
    // The last field of CliFacts stays false in every case. OutcomeWord takes the code that
    // ExitCodeFor gave, so both are checked from the same facts.
    CliFacts facts{c.command, c.boxes, c.log, c.opened, false};
    EXPECT_EQ(ExitCodeFor(facts), c.code);
    EXPECT_EQ(OutcomeWord(facts, c.code), c.word);
}

// A log that ends with LOG_SUCCESS after the transfer lines, which is what an update that ends
// well writes.
const std::u16string SUCCESS_LOG =
    u"Firmware transfer complete\r\nEnd Update: x\n\r\n" + std::u16string(LOG_SUCCESS);

// Whatever the log says, a device-not-found or needs-update box gives 3 and a mismatch box gives
// 4. A compatibility refusal or a transfer error in the log gives 1, as does an info run where the
// dongle was never opened. An info run that opened its dongle and logged nothing reads as 0,
// "read".
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitCodeTest,
    testing::Values(OutcomeCase{"Updated", CliCommand::Update, {}, SUCCESS_LOG, true, 0, "updated"},
                    OutcomeCase{"TransferError",
                                CliCommand::Update,
                                {},
                                u"Firmware transfer error\r\n",
                                true,
                                1,
                                "failed"},
                    OutcomeCase{"Refused",
                                CliCommand::Update,
                                {std::u16string(MSG_NOT_COMPATIBLE)},
                                u"Update attempt failed.\r\n",
                                true,
                                1,
                                "failed"},
                    OutcomeCase{"InfoRead", CliCommand::Info, {}, u"", true, 0, "read"},
                    OutcomeCase{"NotOpened", CliCommand::Info, {}, u"", false, 1, "failed"},
                    OutcomeCase{"NoDevice",
                                CliCommand::Info,
                                {std::u16string(MSG_DEVICE_NOT_FOUND)},
                                u"",
                                false,
                                3,
                                "no-dongle"},
                    OutcomeCase{"NeedsUpdate",
                                CliCommand::Update,
                                {std::u16string(MSG_NEEDS_UPDATE)},
                                u"",
                                false,
                                3,
                                "dongle-out-of-date"},
                    OutcomeCase{"Mismatch",
                                CliCommand::Update,
                                {std::u16string(MSG_MISMATCH)},
                                u"",
                                false,
                                4,
                                "mismatch"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliRunTest, UpdatesTheChosenDongleAndPrintsTheLog) {
    // Two dongles with different models; --device counts from 1, so 2 picks the second, whose
    // serial the output must show.
    Plug({Dongle("0020000001", "yMOR"), Dongle("0020001234", "KM7-HS21")});
    EXPECT_EQ(Run({"--device", "2", "update", "--model", "KM7-HS21", KM7_FILE}), 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("Serial number: 0020001234\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Firmware: 1.04\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Sync complete\nErase begin\n"), std::string::npos) << text;
    EXPECT_NE(text.find("100%\nFirmware transfer complete\n"), std::string::npos) << text;
    // The versions are read again after the update, so the new firmware 1.05 follows the success
    // line. A good update leaves standard error empty.
    EXPECT_NE(text.find("Update Successful, OK to disconnect\nBootloader: r6\nFirmware: 1.05\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(err.str(), "");
}

TEST_F(CliRunTest, SaysWhatItWaitsForThenGivesUpAndShowsTheTargetAsItIsNow) {
    Plug({{{"serial", "0020001234"},
           {"target",
            {{"model", "KM7-HS21"}, {"firmware", "1.04"}, {"erase_never_confirmed", true}}}}});
    const std::int64_t start = clock.NowMillis();
    EXPECT_EQ(Run({"update", "--model", "KM7-HS21", "--timeout", "20", KM7_FILE}), 1);
    const std::string text = out.str();
    EXPECT_NE(text.find("Erase begin\nWaiting for the target to confirm the erase...\n"),
              std::string::npos)
        << text;
    // The versions are read again after a failure: the erase left the target without firmware.
    EXPECT_TRUE(text.ends_with("Bootloader: r6\nFirmware: \n")) << text;
    const std::int64_t waited = clock.NowMillis() - start;
    // On the virtual clock the run spends at least the 20 s timeout and less than 25 s. The spare
    // 5 s covers the steps before the wait, and the upper bound shows that the run gives up soon
    // after the limit.
    EXPECT_GE(waited, 20'000);
    EXPECT_LT(waited, 25'000);
}

// The run has no cap on its length: a 2 MiB image takes about 17 minutes at 57600 baud.
TEST_F(CliRunTest, UpdatesATwoMebibyteImage) {
    // A 2 MiB image (2 << 20 = 2,097,152 bytes) for KM8-HS43, version 2.11, placed at base
    // 0x10000.
    const KmxImage image = MakeKmxImage("KM8-HS43", "2.11", std::size_t{2} << 20, 0x10000);
    const std::string path = dir.Put("big.kmx", image.kmx);
    Plug(nlohmann::json::array({Dongle("0020001234", "KM8-HS43")}));
    const std::int64_t start = clock.NowMillis();
    EXPECT_EQ(Run({"update", "--model", "KM8-HS43", path}), 0) << err.str();
    // More than 10 minutes of virtual time pass and the run still ends with 0, so the length of an
    // update is not capped.
    EXPECT_GT(clock.NowMillis() - start, 10 * 60'000);
    library->Bramlet().Update();
    // The cast to a reference throws std::bad_cast if target 0 is not a CGenericTarget. The base
    // and the bytes must both match, showing that the whole image landed where the file placed it.
    const auto& target = dynamic_cast<const CGenericTarget&>(library->Bramlet().Target(0));
    EXPECT_EQ(target.ImageBase(), 0x10000u);
    EXPECT_TRUE(target.Image() == image.bytes);
    EXPECT_TRUE(out.str().ends_with("Firmware: 2.11\n")) << out.str();
}

TEST_F(CliRunTest, KqvtrShowsItsThreeVersionsAndUpdatesItsDatabase) {
    const nlohmann::json state =
        nlohmann::json::parse(CTempDir::Read(SAMPLES + "/sim/KQ-VTR.json"));
    // Only the dongles array of the sample state is plugged.
    Plug(state["dongles"]);
    EXPECT_EQ(Run({"info", "--model", "KQ-VTR"}), 0) << err.str();
    // A KQ-VTR reports a third version, its database, after the bootloader and the firmware.
    EXPECT_TRUE(out.str().ends_with("Bootloader: B2\nFirmware: 1.07\nDatabase: 0031\n"))
        << out.str();

    // A second run in the same test updates only the database, given by --database with no
    // firmware file. The database version then reads 0033 instead of 0031.
    EXPECT_EQ(Run({"update", "--model", "KQ-VTR", "--database", KQ_DATABASE_FILE}), 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("Sync complete\nStarting Database transfer\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("Bootloader: B2\nFirmware: 1.07\nDatabase: 0033\n")) << text;
}

// The holder is this very process (a second library stands for the other program), which a
// process does not name: the words are those for a holder that cannot be seen.
TEST_F(CliRunTest, DongleHeldByAnotherProcessIsNotOpened) {
    Plug(nlohmann::json::array({Dongle("0020001234", "yMOR")}));
    // A second simulated bridge on the fixture's state file opens dongle 0 and holds it for the
    // whole run.
    CSimUsbBridge otherProcess(dir.File("state.json"));
    BridgeHandle handle = NO_BRIDGE_HANDLE;
    ASSERT_EQ(otherProcess.Open(0, &handle), BRIDGE_SUCCESS);
    // The held dongle cannot be opened, so the run ends with EXIT_NO_DONGLE and the warning for a
    // holder that cannot be named.
    EXPECT_EQ(Run({"info", "--model", "yMOR"}), EXIT_NO_DONGLE);
    EXPECT_EQ(err.str(), "WARNING: The Bramlet is in use by another program.\n");
    // The bridge is closed after the checks; EXPECT failures do not return early, so it is closed
    // even when they fail.
    otherProcess.Close(handle);
}

TEST_F(CliRunTest, UpdateReportHoldsTheDongleTheVersionsAndTheLog) {
    Plug({Dongle("0020000001", "yMOR"), Dongle("0020001234", "KM7-HS21")});
    const std::int64_t start = clock.NowMicros();
    // The program options may also follow the firmware file.
    EXPECT_EQ(Run({"update", "--model", "KM7-HS21", KM7_FILE, "--device", "2", "--json"}), 0)
        << err.str();
    EXPECT_EQ(err.str(), "");
    const nlohmann::json report = OutJson();
    EXPECT_EQ(report["command"], "update");
    // The dongle is named by the number it was chosen by and by its serial.
    EXPECT_EQ(report["dongle"], (nlohmann::json{{"number", 2}, {"serial", "0020001234"}}));
    EXPECT_EQ(report["model"], "KM7-HS21");
    EXPECT_EQ(report["file"], KM7_FILE);
    // The database flag is false because no --database was given, and the versions carry no
    // database key for this model.
    EXPECT_EQ(report["database"], false);
    EXPECT_EQ(report["before"], (nlohmann::json{{"bootloader", "r6"}, {"firmware", "1.04"}}));
    EXPECT_EQ(report["after"], (nlohmann::json{{"bootloader", "r6"}, {"firmware", "1.05"}}));
    EXPECT_EQ(report["outcome"], "updated");
    EXPECT_EQ(report["exit_code"], 0);
    // On the virtual clock, the span measured around the call equals the report's duration. The
    // duration is given in seconds, so 93,500,000 µs would read as 93.5.
    EXPECT_DOUBLE_EQ(report["duration"].get<double>(),
                     static_cast<double>(clock.NowMicros() - start) / 1e6);
    // Each line of the update log is one string, without its line ending.
    const std::vector<std::string> log = report["log"];
    ASSERT_GE(log.size(), 3u);
    EXPECT_TRUE(log.front().starts_with("Start Update: ")) << log.front();
    EXPECT_EQ(log[1], "Do not disconnect");
    EXPECT_EQ(log.back(), "Update Successful, OK to disconnect");
    // No message box was shown, so messages is an empty array rather than missing.
    EXPECT_EQ(report["messages"], nlohmann::json::array());
}

TEST_F(CliRunTest, InfoReportOfAnOldDongleNamesItAndItsMessage) {
    // The serial 0011234 makes the simulator's dongle one that must be updated first, so the run
    // stops before reading the target.
    Plug(nlohmann::json::array({Dongle("0011234", "yMOR")}));
    EXPECT_EQ(Run({"--json", "info", "--model", "yMOR"}), EXIT_NO_DONGLE);
    const nlohmann::json report = OutJson();
    EXPECT_EQ(report["command"], "info");
    EXPECT_EQ(report["dongle"], (nlohmann::json{{"number", 1}, {"serial", "0011234"}}));
    // Nothing was read, so both version objects are null instead of empty.
    EXPECT_TRUE(report["before"].is_null());
    EXPECT_TRUE(report["after"].is_null());
    // The message box text goes into messages in UTF-8, and the log stays empty.
    EXPECT_EQ(report["messages"], nlohmann::json{ToUtf8(MSG_NEEDS_UPDATE)});
    EXPECT_EQ(report["log"], nlohmann::json::array());
}

TEST_F(CliRunTest, KqvtrInfoReportHasTheDatabase) {
    Plug(nlohmann::json::parse(CTempDir::Read(SAMPLES + "/sim/KQ-VTR.json"))["dongles"]);
    EXPECT_EQ(Run({"info", "--json", "--model", "KQ-VTR"}), 0) << err.str();
    // The object is compared whole, so the database key is present for KQ-VTR alongside the two
    // versions every model has.
    EXPECT_EQ(OutJson()["before"],
              (nlohmann::json{{"bootloader", "B2"}, {"firmware", "1.07"}, {"database", "0031"}}));
}

struct RunCase {
    const char* name;
    nlohmann::json dongles;
    std::vector<std::string> args;
    int code;
    std::string err;
    // The outcome word is used only by the --json test, and it goes unchecked for a command line
    // refused as bad usage.
    std::string outcome;  // of the --json report
};

// Each case runs on the CliRunTest fixture with its own plugged dongles.
class CliRunCaseTest : public CliRunTest, public testing::WithParamInterface<RunCase> {};

TEST_P(CliRunCaseTest, EndsWithItsExitCodeAndMessage) {
    Plug(GetParam().dongles);
    // On a wrong exit code the output is printed, since the error text is checked on its own.
    EXPECT_EQ(Run(GetParam().args), GetParam().code) << out.str();
    EXPECT_EQ(err.str(), GetParam().err);
}

// With --json the report stands alone on standard output; message boxes and warnings keep to
// the error stream, and a command line refused before the run leaves standard output empty.
TEST_P(CliRunCaseTest, JsonReportAloneOnStandardOutput) {
    Plug(GetParam().dongles);
    std::vector<std::string> args = GetParam().args;
    // --json goes at the very end, which works because the program options are taken after the
    // command.
    args.push_back("--json");
    EXPECT_EQ(Run(args), GetParam().code);
    // The error stream must be the same as without --json, so boxes and warnings never move into
    // the report.
    EXPECT_EQ(err.str(), GetParam().err);
    // A command line refused as bad usage produces no report, so standard output must be empty and
    // there is no JSON to parse.
    if (GetParam().code == EXIT_BAD_USAGE) {
        EXPECT_EQ(out.str(), "");
        return;
    }
    const nlohmann::json report = OutJson();
    EXPECT_EQ(report["outcome"], GetParam().outcome);
    // The report's exit code must match the code the run returned.
    EXPECT_EQ(report["exit_code"], GetParam().code);
}

// A yMOR dongle asked for a KM7-HS21 update gives 4, "mismatch". A bad checksum is refused with 2
// before connecting, so it has no outcome. An erase that is never confirmed under --timeout 30
// names 30 s. An end that is never confirmed, with no --timeout given, names 60 s, the limit used
// when the option is left out. Both waits end with 1 and "timed-out".
INSTANTIATE_TEST_SUITE_P(
    Cases, CliRunCaseTest,
    testing::Values(
        RunCase{"Info", {Dongle("0020001234", "yMOR")}, {"info", "--model", "yMOR"}, 0, "", "read"},
        RunCase{"NoDongle",
                nlohmann::json::array(),
                {"info", "--model", "yMOR"},
                3,
                "WARNING: Device not found.  Make sure the device is connected to the computer and "
                "try to connect again 1\n",
                "no-dongle"},
        RunCase{"OldDongle",
                {Dongle("0011234", "yMOR")},
                {"info", "--model", "yMOR"},
                3,
                "Quillon: Bramlet needs to be updated\n",
                "dongle-out-of-date"},
        RunCase{
            "Mismatch",
            {Dongle("0020001234", "yMOR")},
            {"update", "--model", "KM7-HS21", KM7_FILE},
            4,
            "ERROR: Device and request mismatch.  Choose the interface that is connected to the "
            "computer !!\n",
            "mismatch"},
        RunCase{"BadChecksumRefusedBeforeConnecting",
                {Dongle("0020001234", "KM7-HS21")},
                {"update", "--model", "KM7-HS21", BADSUM},
                2,
                "quillon-cli: " + BADSUM +
                    ": The selected file is damaged.  Line 22 has a wrong checksum.\n",
                ""},
        RunCase{"EraseNeverConfirmed",
                {{{"serial", "0020001234"},
                  {"target", {{"model", "KM7-HS21"}, {"erase_never_confirmed", true}}}}},
                {"update", "--model", "KM7-HS21", "--timeout", "30", KM7_FILE},
                1,
                "quillon-cli: no progress for 30 s while waiting for the target to confirm the "
                "erase; the update did not finish (see --timeout)\n",
                "timed-out"},
        RunCase{"EndNeverConfirmed",
                {{{"serial", "0020001234"},
                  {"target", {{"model", "KM7-HS21"}, {"end_never_confirmed", true}}}}},
                {"update", "--model", "KM7-HS21", KM7_FILE},
                1,
                "quillon-cli: no progress for 60 s while waiting for the target to confirm the "
                "end of the update; the update did not finish (see --timeout)\n",
                "timed-out"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
