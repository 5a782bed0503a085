// The updater dialogs' sessions in the system journal: one entry per session with exactly the
// fields the history has, for every way a session ends; a journal that refuses, or none at all,
// never changes a session; and, where this machine has a journal, the entry as journald stored it.
#include <errno.h>

#include <filesystem>
#include <string>

#include "platform/journal/RecordingJournal.h"
#include "tests/quillon/dialogs/UpdaterFixture.h"
#include "tests/support/JournalReadBack.h"

namespace {

using Json = nlohmann::ordered_json;

// An updater fixture whose sessions go to a recording journal, or to the system journal in the
// tests that install it instead.
template <class Fixture>
class WithJournal : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        InstallJournal(&journal);
    }
    void TearDown() override {
        InstallJournal(nullptr);
        Fixture::TearDown();
    }

    // The one record the history holds, and the journal's seconds as the history has them.
    Json OnlyRecord() const {
        const std::vector<Json> records = this->stateHome.Records();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? Json::object() : records[0];
    }
    static std::string Seconds(const Json& record) { return NumberText(record["duration"]); }

    CRecordingJournal journal;
    CSystemJournal system;
    CRecordingJournal passedOn{&system};  // keeps what it passes on to the system journal
};

using CymorJournalTest = WithJournal<CymorTest>;
using KqvtrJournalTest = WithJournal<KqvtrTest>;

struct JournalCase {
    const char* name;
    nlohmann::json switches;
    bool closeWhileRunning;  // else the session runs to its end
    std::string priority;
    std::string outcome;
    std::string result;
    std::string message;
};

class SessionEntryTest : public CymorJournalTest,
                         public testing::WithParamInterface<JournalCase> {};

TEST_P(SessionEntryTest, HoldsExactlyTheFieldsOfTheHistoryRecord) {
    const JournalCase& c = GetParam();
    Plug(SampleTarget("KM7-HS21", c.switches));
    const std::string path = SampleFile("KM7-HS21", KM7_FIRMWARE);
    if (c.closeWhileRunning) {
        backend.User()
            .AnswerChooser(FromUtf8(path))
            .Click(IDC_UPDATE_FIRMWARE)
            .Wait(60'000)
            .AnswerMessageBox(IDYES)
            .CloseWindow();
    } else {
        Update(path).PressEscape();
    }
    Run(u"KM7-HS21");

    const Json record = OnlyRecord();
    JournalEntry expected = {
        {"MESSAGE", c.message},
        {"PRIORITY", c.priority},
        {"SYSLOG_IDENTIFIER", "quillon"},
        {"QUILLON_KIND", "firmware"},
        {"QUILLON_SERIAL", "0020001234"},
        {"QUILLON_MODEL", "KM7-HS21"},
        {"QUILLON_FILE", path},
        {"QUILLON_FILE_SIZE", std::to_string(std::filesystem::file_size(path))},
        {"QUILLON_BOOTLOADER_BEFORE", "r6"},
        {"QUILLON_FIRMWARE_BEFORE", "1.04"},
    };
    if (c.outcome == "success") {
        expected.push_back({"QUILLON_BOOTLOADER_AFTER", "r6"});
        expected.push_back({"QUILLON_FIRMWARE_AFTER", "1.05"});
    }
    expected.push_back({"QUILLON_OUTCOME", c.outcome});
    expected.push_back({"QUILLON_RESULT", c.result});
    expected.push_back({"QUILLON_SECONDS", Seconds(record)});
    // The dongle is the simulator's: the entry says so, as the record does.
    expected.push_back({"QUILLON_SIMULATED", "true"});
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0], expected);
    EXPECT_EQ(record["outcome"], c.outcome);
    EXPECT_EQ(record["result"], c.result);
    EXPECT_EQ(record["simulated"], true);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SessionEntryTest,
    testing::Values(
        JournalCase{"Success", nlohmann::json::object(), false, "6", "success", SUCCESS,
                    "KM7-HS21 firmware update success: 1.04 -> 1.05 (KM7-HS21-1.05.kmx, dongle "
                    "0020001234)"},
        JournalCase{"SyncError",
                    {{"no_sync_reply", true}},
                    false,
                    "3",
                    "failure",
                    "Sync error",
                    "KM7-HS21 firmware update failure: Sync error (KM7-HS21-1.05.kmx, dongle "
                    "0020001234)"},
        JournalCase{"TransferError",
                    {{"record_fault", "error"}, {"record_fault_at", 30}},
                    false,
                    "3",
                    "failure",
                    "Firmware transfer error",
                    "KM7-HS21 firmware update failure: Firmware transfer error "
                    "(KM7-HS21-1.05.kmx, dongle 0020001234)"},
        // The window is closed while the target never confirms the erase.
        JournalCase{"WindowClosed",
                    {{"erase_never_confirmed", true}},
                    true,
                    "4",
                    "interrupted",
                    "Erase begin",
                    "KM7-HS21 firmware update interrupted: Erase begin (KM7-HS21-1.05.kmx, "
                    "dongle 0020001234)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KqvtrJournalTest, DatabaseSessionCarriesEveryVersionBeforeAndAfter) {
    Plug(SampleTarget("KQ-VTR"));
    const std::string path = KqvtrFile("KQ-VTR-0033-small.kdx");
    Update(path, IDC_UPDATE_DATABASE).PressEscape();
    Run();

    const JournalEntry expected = {
        {"MESSAGE",
         "KQ-VTR database update success: 0031 -> 0033 (KQ-VTR-0033-small.kdx, dongle "
         "0020001234)"},
        {"PRIORITY", "6"},
        {"SYSLOG_IDENTIFIER", "quillon"},
        {"QUILLON_KIND", "database"},
        {"QUILLON_SERIAL", "0020001234"},
        {"QUILLON_MODEL", "KQ-VTR"},
        {"QUILLON_FILE", path},
        {"QUILLON_FILE_SIZE", std::to_string(std::filesystem::file_size(path))},
        {"QUILLON_BOOTLOADER_BEFORE", "B2"},
        {"QUILLON_FIRMWARE_BEFORE", "1.07"},
        {"QUILLON_DATABASE_BEFORE", "0031"},
        {"QUILLON_BOOTLOADER_AFTER", "B2"},
        {"QUILLON_FIRMWARE_AFTER", "1.07"},
        {"QUILLON_DATABASE_AFTER", "0033"},
        {"QUILLON_OUTCOME", "success"},
        {"QUILLON_RESULT", SUCCESS},
        {"QUILLON_SECONDS", Seconds(OnlyRecord())},
        {"QUILLON_SIMULATED", "true"},
    };
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0], expected);
}

TEST_F(CymorJournalTest, CancelledChooserAndRefusedFileSendNothing) {
    Plug(SampleTarget("KM7-HS21"));
    CancelThenPickARefusedFile();
    Run(u"KM7-HS21");
    EXPECT_TRUE(journal.entries.empty());
}

// The whole session, its log and its history record, whatever the journal does with the entry.
const std::string SESSION_LOG = START_LINES +
                                "Sync complete\r\nErase begin\r\nErase complete\r\nStarting "
                                "Firmware transfer\r\nFirmware transfer complete\r\n" +
                                END_LINES;

TEST_F(CymorJournalTest, JournalThatRefusesCostsOneLineAndNothingElse) {
    journal.Refuse(-ECONNREFUSED);
    Plug(SampleTarget("KM7-HS21"));
    Update(SampleFile("KM7-HS21", KM7_FIRMWARE)).PressEscape();
    testing::internal::CaptureStderr();
    Run(u"KM7-HS21");
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_PRED2(LogMatches, Log(), SESSION_LOG);
    EXPECT_EQ(Target().FirmwareVersion(), "1.05");
    EXPECT_EQ(OnlyRecord()["outcome"], "success");
    EXPECT_EQ(said, std::string(program_invocation_short_name) +
                        ": session not sent to the system journal: Connection refused\n");
}

// libsystemd's own sender: where no journal socket is reachable it sends nothing, says nothing,
// and the session is as it would be; where there is a journal the entry really goes there.
TEST_F(CymorJournalTest, RealJournalNeverFailsTheSession) {
    InstallJournal(&system);
    Plug(SampleTarget("KM7-HS21"));
    Update(SampleFile("KM7-HS21", KM7_FIRMWARE)).PressEscape();
    testing::internal::CaptureStderr();
    Run(u"KM7-HS21");
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_PRED2(LogMatches, Log(), SESSION_LOG);
    EXPECT_EQ(Target().FirmwareVersion(), "1.05");
    EXPECT_EQ(OnlyRecord()["outcome"], "success");
    if (!std::filesystem::exists(JOURNAL_SOCKET)) {
        EXPECT_EQ(said, "");
    }
}

// Runs only where this machine has a journal to read back from. Elsewhere (no journald socket, as
// in a container or on CI) libsystemd sends nothing, so the test is skipped with the reason, which
// is expected and acceptable: the entry's fields are checked through the recording journal above.
TEST_F(CymorJournalTest, SystemJournalStoresEveryFieldSent) {
    if (const std::optional<std::string> reason = NoJournalReason()) {
        GTEST_SKIP() << *reason;
    }
    InstallJournal(&passedOn);
    // The file's path lies in this test's own folder: no other entry has it.
    const std::string path = dir.File(KM7_FIRMWARE);
    std::filesystem::copy_file(SampleFile("KM7-HS21", KM7_FIRMWARE), path);
    Plug(SampleTarget("KM7-HS21"));
    Update(path).PressEscape();
    Run(u"KM7-HS21");

    ASSERT_EQ(passedOn.entries.size(), 1u);
    EXPECT_EQ(ReadBack("QUILLON_FILE", path), Sorted(passedOn.entries[0]));
}

}  // namespace
