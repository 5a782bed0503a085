// Every fault of the simulated target and an unplug at each step of a session, run through
// quillon-cli's headless updater on the virtual clock: each row states the exit code, the last
// log line and the firmware the target reports afterwards ("" once it has been erased), and no
// row may report success unless the image arrived whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/text/WideText.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "platform/usblink/sim/SimUsbBridge.h"
#include "quillon/cli/CliOptions.h"
#include "quillon/cli/CliSession.h"
#include "quillon/dialogs/UpdaterTexts.h"
#include "sim/target/KqvtrTarget.h"
#include "tests/quillon/cli/SampleFiles.h"
#include "tests/quillon/history/TempStateHome.h"
#include "tests/support/HugeFile.h"
#include "tests/support/TempDir.h"

namespace {

const std::string ERASED = "";
const std::string SUCCESS = "Update Successful, OK to disconnect";

// What a row updates: the model and its sample state, the command line's choice of session,
// the good sample file with its source image, and the version the session changes.
struct Subject {
    std::string model;
    std::vector<std::string> sessionArgs;
    std::string stem;  // sample file without its extension; stem + ".bin" is its image
    std::string extension;
    std::string versionKey;  // "firmware" or "database" in the target's state
    std::string before;
    std::string after;
    bool database = false;
};

const Subject KM7{"KM7-HS21", {},         SAMPLES + "/Vellmar/UpdateFiles/KM7-HS21/KM7-HS21-1.05",
                  ".kmx",     "firmware", "1.04",
                  "1.05"};
const Subject KQ_FIRMWARE{
    "KQ-VTR", {},    SAMPLES + "/Vellmar/Update Files/KQ-VTR/KQ-VTR-1.08", ".kmx", "firmware",
    "1.07",   "1.08"};
const Subject KQ_DATABASE{"KQ-VTR",
                          {"--database"},
                          SAMPLES + "/Vellmar/Update Files/KQ-VTR/KQ-VTR-0033-small",
                          ".kdx",
                          "database",
                          "0031",
                          "0033",
                          true};
const Subject KQ_REAL_SIZE_DATABASE{"KQ-VTR",
                                    {"--database"},
                                    SAMPLES + "/Vellmar/Update Files/KQ-VTR/KQ-VTR-0032",
                                    ".kdx",
                                    "database",
                                    "0031",
                                    "0032",
                                    true};

// The file a row updates from: the subject's good sample, another sample, or contents written
// for the row.
struct RowFile {
    std::string sample;    // path of a sample file, or empty
    std::string contents;  // written to a file of the row's own when not empty
    bool sparseFiveGiB = false;
};

const RowFile GOOD{};

struct FaultRow {
    const char* name;
    const Subject& subject;
    nlohmann::json switches;  // target keys over the model's sample target
    RowFile file;
    int exitCode;
    std::string lastLogLine;
    std::string versionAfter;  // of what the session changes ("" once erased)
};

std::string LastLogLine(const std::u16string& log) {
    std::string text = ToUtf8(log);
    while (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    }
    const std::size_t at = text.rfind("\r\n");
    return at == std::string::npos ? text : text.substr(at + 2);
}

class FaultTableTest : public testing::TestWithParam<FaultRow> {
protected:
    void SetUp() override { InstallClock(&clock); }
    void TearDown() override {
        InstallUsbBridge(nullptr);
        InstallClock(nullptr);
    }

    std::string FilePath(const Subject& subject, const RowFile& file) {
        if (!file.sample.empty()) {
            return file.sample;
        }
        if (file.contents.empty() && !file.sparseFiveGiB) {
            return subject.stem + subject.extension;
        }
        const std::string path = dir.File("row" + subject.extension);
        if (file.sparseFiveGiB) {
            EXPECT_TRUE(MakeSparseFile(path, std::uint64_t{5} << 30));
        } else {
            CTempDir::Write(path, file.contents);
        }
        return path;
    }

    nlohmann::json TargetState() const {
        return nlohmann::json::parse(
            CTempDir::Read(dir.File("state.json")))["dongles"][0]["target"];
    }

    CTempDir dir;
    CTempStateHome stateHome;  // every session ends in the history
    CVirtualClock clock{1'000'000};
};

TEST_P(FaultTableTest, EndsAsTheRowSaysAndNeverClaimsAPartialImage) {
    const FaultRow& row = GetParam();
    const Subject& subject = row.subject;
    nlohmann::json state =
        nlohmann::json::parse(CTempDir::Read(SAMPLES + "/sim/" + subject.model + ".json"));
    state["dongles"][0]["target"].update(row.switches);
    if (row.switches.contains("serial_readable")) {
        state["dongles"][0]["serial_readable"] = row.switches["serial_readable"];
    }
    CTempDir::Write(dir.File("state.json"), state.dump());
    CSimUsbBridge library(dir.File("state.json"));
    InstallUsbBridge(&library);

    const std::string path = FilePath(subject, row.file);
    std::vector<const char*> argv = {"quillon-cli",         "update",    "--model",
                                     subject.model.c_str(), "--timeout", "10"};
    for (const std::string& arg : subject.sessionArgs) {
        argv.push_back(arg.c_str());
    }
    argv.push_back(path.c_str());
    CliOptions options;
    std::ostringstream out;
    std::ostringstream err;
    int code = ParseCliOptions(static_cast<int>(argv.size()), argv.data(), options, out, err);
    CliFacts facts;
    if (code < 0) {
        CHeadlessBackend backend;
        code = RunCli(options, backend, out, err, false, &facts);
    }
    library.Bramlet().Update();

    EXPECT_EQ(code, row.exitCode) << out.str() << err.str();
    EXPECT_EQ(LastLogLine(facts.log), row.lastLogLine) << ToUtf8(facts.log);
    EXPECT_EQ(TargetState().value(subject.versionKey, "?"), row.versionAfter);
    const bool claimed = facts.log.find(LOG_SUCCESS) != std::u16string::npos;
    EXPECT_EQ(code == EXIT_UPDATED, claimed);
    if (claimed) {
        ASSERT_EQ(library.Bramlet().DeviceCount(), 1u);
        ISimTarget& target = library.Bramlet().Target(0);
        const std::string bin = CTempDir::Read(subject.stem + ".bin");
        const std::vector<std::uint8_t> source(bin.begin(), bin.end());
        if (subject.database) {
            EXPECT_TRUE(dynamic_cast<const CKqvtrTarget&>(target).Database() == source);
        } else {
            EXPECT_TRUE(dynamic_cast<const CUpdateTarget&>(target).Image() == source);
        }
    }
}

nlohmann::json Switch(const char* key, const nlohmann::json& value) {
    return {{key, value}};
}

nlohmann::json RecordFault(const char* fault, int at) {
    return {{"record_fault", fault}, {"record_fault_at", at}};
}

RowFile Contents(std::string contents) {
    return {"", std::move(contents), false};
}

const nlohmann::json NONE = nlohmann::json::object();
const std::string HEADER = "KM7-HS21 1.05\r\n";
const std::string END = ":00000001FF\r\n";
const std::string LOST = "Bramlet communication error";
// The samples hold 130 records: early, middle and late packets of their transfers.
constexpr int EARLY = 1;
constexpr int MIDDLE = 65;
constexpr int LATE = 129;

const std::string KQ_TIME_OUT = "Response time out error :<";
const std::string DATABASE_TIME_OUT = "Unknown response error";

INSTANTIATE_TEST_SUITE_P(
    Rows, FaultTableTest,
    testing::Values(
        FaultRow{"Good", KM7, NONE, GOOD, 0, SUCCESS, "1.05"},
        FaultRow{"NextReplies", KM7, Switch("block_reply", "next"), GOOD, 0, SUCCESS, "1.05"},
        FaultRow{"SplitReplies", KM7, Switch("split_replies", true), GOOD, 0, SUCCESS, "1.05"},
        FaultRow{"LeadingZeros", KM7, Switch("leading_zeros", 3), GOOD, 0, SUCCESS, "1.05"},
        // The target is refused when the dialog opens.
        FaultRow{"Silent", KM7, Switch("silent", true), GOOD, 4, "", "1.04"},
        FaultRow{"WrongModel", KM7, Switch("wrong_model", "KM8-HS21"), GOOD, 4, "", "1.04"},
        FaultRow{"SerialUnreadable", KM7, Switch("serial_readable", false), GOOD, 3, "", "1.04"},
        FaultRow{"NoSyncReply", KM7, Switch("no_sync_reply", true), GOOD, 1, "Sync error", "1.04"},
        FaultRow{"LateSyncReply", KM7, Switch("late_sync_reply", true), GOOD, 1, "Sync error",
                 "1.04"},
        // The erase started and is never confirmed: --timeout ends the wait.
        FaultRow{"EraseNeverConfirmed", KM7, Switch("erase_never_confirmed", true), GOOD, 1,
                 "Erase begin", ERASED},
        FaultRow{"BadParse", KM7, RecordFault("bad parse", 10), GOOD, 1, "Firmware transfer error",
                 ERASED},
        FaultRow{"Inner", KM7, RecordFault("inner", 15), GOOD, 1, "Inner", ERASED},
        FaultRow{"Outer", KM7, RecordFault("outer", 3), GOOD, 1, "Outer", ERASED},
        FaultRow{"ErrorReply", KM7, RecordFault("error", 30), GOOD, 1, "Firmware transfer error",
                 ERASED},
        FaultRow{"Silence", KM7, RecordFault("silence", 20), GOOD, 1, "Response time out error",
                 ERASED},
        // The image arrived whole, but the target never confirmed the end.
        FaultRow{"EndNeverConfirmed", KM7, Switch("end_never_confirmed", true), GOOD, 1,
                 "Firmware transfer complete", ERASED},
        // An unplug at each step of the session.
        FaultRow{"UnplugAtSync", KM7, Switch("unplug_at", "sync"), GOOD, 1, "Sync error", "1.04"},
        FaultRow{"UnplugAtErase", KM7, Switch("unplug_at", "erase"), GOOD, 1, LOST, "1.04"},
        FaultRow{"UnplugAtStart", KM7, Switch("unplug_at", "start"), GOOD, 1, LOST, ERASED},
        FaultRow{"UnplugEarly", KM7, RecordFault("unplug", EARLY), GOOD, 1, LOST, ERASED},
        FaultRow{"UnplugMiddle", KM7, RecordFault("unplug", MIDDLE), GOOD, 1, LOST, ERASED},
        FaultRow{"UnplugLate", KM7, RecordFault("unplug", LATE), GOOD, 1, LOST, ERASED},
        FaultRow{"UnplugBetweenCompleteAndEnd", KM7, Switch("unplug_at", "end"), GOOD, 1, LOST,
                 ERASED},
        // Damaged files are refused before the dongle is touched.
        FaultRow{
            "BadChecksumFile", KM7, NONE, {KM7.stem + "-badsum.kmx", "", false}, 2, "", "1.04"},
        FaultRow{"NulInTheLastRecord", KM7, NONE,
                 Contents(HEADER + ":00000001" + std::string(1, '\0') + "FF\r\n"), 2, "", "1.04"},
        FaultRow{"CarriageReturnsOnly", KM7, NONE, Contents("KM7-HS21\r:00000001FF\r"), 2, "",
                 "1.04"},
        FaultRow{"HundredKilobyteLine", KM7, NONE,
                 Contents(HEADER + ":" + std::string(100'000, '0') + "\r\n" + END), 2, "", "1.04"},
        FaultRow{"BinaryWithTheModelName", KM7, NONE,
                 Contents(std::string("\x7F"
                                      "ELF") +
                          std::string(8, '\0') + "KM7-HS21" + END),
                 2, "", "1.04"},
        FaultRow{"FiveGiBWithoutLineEnds", KM7, NONE, {"", "", true}, 2, "", "1.04"},
        // The KQ-VTR's firmware session: its own acknowledgements and limits.
        FaultRow{"KqFirmwareGood", KQ_FIRMWARE, NONE, GOOD, 0, SUCCESS, "1.08"},
        FaultRow{"KqFirmwareOkWithoutLineFeed", KQ_FIRMWARE, Switch("ok_line_feed", false), GOOD, 0,
                 SUCCESS, "1.08"},
        FaultRow{"KqFirmwareEarlyEraseReply", KQ_FIRMWARE, Switch("early_erase_reply", true), GOOD,
                 0, SUCCESS, "1.08"},
        FaultRow{"KqFirmwareEraseNeverConfirmed",
                 KQ_FIRMWARE,
                 {{"early_erase_reply", true}, {"erase_never_confirmed", true}},
                 GOOD,
                 1,
                 "Sync complete",
                 ERASED},
        FaultRow{"KqFirmwareBadParse", KQ_FIRMWARE, RecordFault("bad parse", 10), GOOD, 1,
                 KQ_TIME_OUT, ERASED},
        FaultRow{"KqFirmwareError", KQ_FIRMWARE, RecordFault("error", 30), GOOD, 1,
                 "Firmware transfer error", ERASED},
        FaultRow{"KqFirmwareUnplugMiddle", KQ_FIRMWARE, RecordFault("unplug", MIDDLE), GOOD, 1,
                 LOST, ERASED},
        FaultRow{"KqFirmwareEndNeverConfirmed", KQ_FIRMWARE, Switch("end_never_confirmed", true),
                 GOOD, 1, "Firmware transfer complete", ERASED},
        FaultRow{"KqFirmwareDamaged", KQ_FIRMWARE, NONE,
                 Contents("KQ-VTR 1.09\r\n:0400000001020304F3\r\n" + END), 2, "", "1.07"},
        // The database session: no erase, an ok only with its line feed, 100 silent polls.
        FaultRow{"KqDatabaseGood", KQ_DATABASE, NONE, GOOD, 0, SUCCESS, "0033"},
        FaultRow{"KqDatabaseRealSize", KQ_REAL_SIZE_DATABASE, NONE, GOOD, 0, SUCCESS, "0032"},
        FaultRow{"KqDatabaseOkWithoutLineFeed", KQ_DATABASE, Switch("ok_line_feed", false), GOOD, 1,
                 DATABASE_TIME_OUT, "0031"},
        FaultRow{"KqDatabaseBadParse", KQ_DATABASE, RecordFault("bad parse", 12), GOOD, 1,
                 DATABASE_TIME_OUT, "0031"},
        FaultRow{"KqDatabaseError", KQ_DATABASE, RecordFault("error", 12), GOOD, 1,
                 "Database transfer error", "0031"},
        FaultRow{"KqDatabaseUnplugLate", KQ_DATABASE, RecordFault("unplug", 30), GOOD, 1, LOST,
                 "0031"},
        FaultRow{"KqDatabaseUnplugBetweenCompleteAndEnd", KQ_DATABASE, Switch("unplug_at", "end"),
                 GOOD, 1, LOST, "0031"},
        FaultRow{"KqDatabaseLineOverTheCap", KQ_DATABASE, NONE,
                 Contents("KQ-VTR db\r\n>" + std::string(5000, '0') + "\r\n"), 2, "", "0031"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
