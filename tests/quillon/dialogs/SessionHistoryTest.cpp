// The updater dialogs' sessions in the history: each record once its session has ended, every
// way a session ends, what is no session, and a history that cannot be written.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "quillon/dialogs/UpdaterTexts.h"
#include "tests/quillon/dialogs/UpdaterFixture.h"

namespace {

using Json = nlohmann::ordered_json;

// The record must not exist during the transfer phase and must exist once the session is over. The
// counters start at 1 and 0, so a scripted step that never ran fails both checks.
TEST_F(CymorTest, SessionIsRecordedOnceItHasEndedWithWhatTheDialogShowed) {
    Plug(SampleTarget("KM7-HS21"));
    const std::string path = SampleFile("KM7-HS21", KM7_FIRMWARE);
    std::size_t recordsDuringTheSession = 1;
    std::size_t recordsAfterIt = 0;
    backend.User()
        .AnswerChooser(FromUtf8(path))
        .Click(IDC_UPDATE_FIRMWARE)
        .WaitUntil([this] { return Updater()->CurrentPhase() == SessionPhase::TRANSFER; })
        .Do([&](CDialog&) { recordsDuringTheSession = stateHome.Records().size(); })
        .WaitUntil([this] { return SessionOver(); })
        .Do([&](CDialog&) { recordsAfterIt = stateHome.Records().size(); })
        .PressEscape();
    // The start time is taken before the run, so the recorded duration must fall between 0.5 s and
    // the whole run's elapsed time.
    const std::int64_t start = clock.NowMicros();
    Run(u"KM7-HS21");

    EXPECT_EQ(recordsDuringTheSession, 0u);
    EXPECT_EQ(recordsAfterIt, 1u);
    const std::vector<Json> records = stateHome.Records();
    ASSERT_EQ(records.size(), 1u);
    const Json& record = records[0];
    // The time is UTC to the second, for example 2000-01-01T00:00:00Z.
    EXPECT_TRUE(std::regex_match(record["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << record["time"];
    EXPECT_EQ(record["serial"], "0020001234");
    EXPECT_EQ(record["model"], "KM7-HS21");
    EXPECT_EQ(record["kind"], "firmware");
    EXPECT_EQ(record["file"], path);
    EXPECT_EQ(record["file_size"], std::filesystem::file_size(path));
    EXPECT_EQ(record["before"], (Json{{"bootloader", "r6"}, {"firmware", "1.04"}}));
    EXPECT_EQ(record["after"], (Json{{"bootloader", "r6"}, {"firmware", "1.05"}}));
    EXPECT_EQ(record["outcome"], "success");
    EXPECT_EQ(record["result"], SUCCESS);
    // The record's log holds the dialog's log split into lines, and the last line is SUCCESS.
    EXPECT_EQ(record["log"], LogLines(FromUtf8(Log())));
    EXPECT_EQ(record["log"].back(), SUCCESS);
    const double duration = record["duration"];
    EXPECT_GT(duration, 0.5);
    EXPECT_LT(duration, static_cast<double>(clock.NowMicros() - start) / 1e6);
}

// What the user does once the session runs.
enum class Finish { WAIT_FOR_THE_END, CLOSE_THE_WINDOW, PRESS_ESCAPE };

struct EndingCase {
    const char* name;
    nlohmann::json switches;
    Finish finish;
    std::string outcome;
    std::string result;
};

class SessionEndingTest : public CymorTest, public testing::WithParamInterface<EndingCase> {};

// A failed or interrupted session still records its "before" versions, but "after" stays null.
TEST_P(SessionEndingTest, RecordsHowTheSessionEndedWithoutVersionsAfter) {
    const EndingCase& c = GetParam();
    Plug(SampleTarget("KM7-HS21", c.switches));
    CScriptedUser& user = backend.User()
                              .AnswerChooser(FromUtf8(SampleFile("KM7-HS21", KM7_FIRMWARE)))
                              .Click(IDC_UPDATE_FIRMWARE);
    // For the two interrupting finishes, the wait keeps the session sitting in an erase the target
    // never confirms. The scripted Yes answer is queued ahead of the close or Escape.
    switch (c.finish) {
        case Finish::WAIT_FOR_THE_END:
            user.WaitUntil([this] { return SessionOver(); }).PressEscape();
            break;
        case Finish::CLOSE_THE_WINDOW:
            user.Wait(60'000).AnswerMessageBox(IDYES).CloseWindow();
            break;
        case Finish::PRESS_ESCAPE:
            user.Wait(60'000).AnswerMessageBox(IDYES).PressEscape();
            break;
    }
    Run(u"KM7-HS21");

    const std::vector<Json> records = stateHome.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["outcome"], c.outcome);
    EXPECT_EQ(records[0]["result"], c.result);
    EXPECT_EQ(records[0]["before"]["firmware"], "1.04");
    EXPECT_TRUE(records[0]["after"].is_null());
}

// The result recorded is the session's last log line: for an interrupted erase that is "Erase
// begin".
INSTANTIATE_TEST_SUITE_P(
    Endings, SessionEndingTest,
    testing::Values(EndingCase{"SyncError",
                               {{"no_sync_reply", true}},
                               Finish::WAIT_FOR_THE_END,
                               "failure",
                               "Sync error"},
                    EndingCase{"TransferError",
                               {{"record_fault", "error"}, {"record_fault_at", 30}},
                               Finish::WAIT_FOR_THE_END,
                               "failure",
                               "Firmware transfer error"},
                    // The dialog ends while the target never confirms the erase.
                    EndingCase{"WindowClosed",
                               {{"erase_never_confirmed", true}},
                               Finish::CLOSE_THE_WINDOW,
                               "interrupted",
                               "Erase begin"},
                    EndingCase{"EscapePressed",
                               {{"erase_never_confirmed", true}},
                               Finish::PRESS_ESCAPE,
                               "interrupted",
                               "Erase begin"}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither a cancelled chooser nor a refused file counts as a session: the log holds one failure
// line and no history file is created.
TEST_F(CymorTest, CancelledChooserAndRefusedFileAreNoSessions) {
    Plug(SampleTarget("KM7-HS21"));
    CancelThenPickARefusedFile();
    Run(u"KM7-HS21");
    EXPECT_EQ(Log(), "Update attempt failed.\r\n");
    EXPECT_FALSE(std::filesystem::exists(stateHome.HistoryFile()));
}

// A database session records all three versions. Only the database changes, from 0031 to 0033.
TEST_F(KqvtrTest, DatabaseSessionIsRecordedWithTheDatabaseVersions) {
    Plug(SampleTarget("KQ-VTR"));
    const std::string path = KqvtrFile("KQ-VTR-0033-small.kdx");
    Update(path, IDC_UPDATE_DATABASE).PressEscape();
    Run();

    const std::vector<Json> records = stateHome.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["model"], "KQ-VTR");
    EXPECT_EQ(records[0]["kind"], "database");
    EXPECT_EQ(records[0]["file_size"], std::filesystem::file_size(path));
    EXPECT_EQ(records[0]["before"],
              (Json{{"bootloader", "B2"}, {"firmware", "1.07"}, {"database", "0031"}}));
    EXPECT_EQ(records[0]["after"],
              (Json{{"bootloader", "B2"}, {"firmware", "1.07"}, {"database", "0033"}}));
    EXPECT_EQ(records[0]["outcome"], "success");
}

// The session and its log are the same whether or not the history can be written.
TEST_F(CymorTest, HistoryThatCannotBeWrittenLeavesTheSessionAsItWas) {
    // A file is written where the history folder belongs, so the history cannot be written.
    CTempDir::Write((stateHome.Path() / HISTORY_FOLDER).string(), "a file in the folder's way");
    Plug(SampleTarget("KM7-HS21"));
    Update(SampleFile("KM7-HS21", KM7_FIRMWARE)).PressEscape();
    // Stderr is captured only around the run, so any line it holds comes from the session.
    testing::internal::CaptureStderr();
    Run(u"KM7-HS21");
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_PRED2(LogMatches, Log(),
                 START_LINES +
                     "Sync complete\r\nErase begin\r\nErase complete\r\nStarting Firmware "
                     "transfer\r\nFirmware transfer complete\r\n" +
                     END_LINES);
    // The update still reaches the target: its firmware is 1.05.
    EXPECT_EQ(Target().FirmwareVersion(), "1.05");
    EXPECT_NE(said.find("session not added to the history"), std::string::npos) << said;
    // Exactly one newline means the failed history costs a single stderr line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
