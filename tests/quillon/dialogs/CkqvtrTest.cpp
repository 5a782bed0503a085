// The KQ-VTR updater dialog against the simulated KQ-VTR: its select-1 query and three version
// boxes, the accept that reads them again, both sessions end to end with the received image
// and database compared byte for byte, and every way the KQ-VTR forms differ from the generic
// ones (acknowledgements, poll limits, the erase read before its command, fixed blocks).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/shell/Shell.h"
#include "quillon/dialogs/UpdaterTexts.h"
#include "tests/quillon/dialogs/UpdaterFixture.h"

namespace {

constexpr const char* SELECT_1 = "03 01";  // the latch write that makes the KQ-VTR report

const std::string FIRMWARE = "KQ-VTR-1.08";
const std::string SMALL_DATABASE = "KQ-VTR-0033-small";
const std::string DATABASE = "KQ-VTR-0032";
const std::string FIRMWARE_LINES =
    "Sync complete\r\nErase complete\r\nStarting Firmware transfer\r\n";
const std::string DATABASE_LINES = "Sync complete\r\nStarting Database transfer\r\n";

nlohmann::json KqvtrTarget(const nlohmann::json& extra = nlohmann::json::object()) {
    return UpdaterTest::SampleTarget("KQ-VTR", extra);
}

TEST_F(KqvtrTest, StartUpQueriesWithSelectOneAndShowsThreeVersions) {
    Plug(KqvtrTarget());
    std::u16string caption;
    backend.User().Do([&](CDialog& d) { caption = d.GetWindowText(); }).PressEscape();

    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(ToUtf8(caption), "KQ-VTR Updater");
    EXPECT_EQ(recorder.Text(IDC_BOOTLOADER_BOX), "B2");
    EXPECT_EQ(recorder.Text(IDC_FIRMWARE_BOX), "1.07");
    EXPECT_EQ(recorder.Text(IDC_DATABASE_BOX), "0031");
    EXPECT_TRUE(backend.MessageBoxes().empty());
    // The target check and the read-out; Escape ends at once, without a read-out.
    EXPECT_EQ(Count(Trace("latch"), SELECT_1), 2);
    EXPECT_EQ(Count(Trace("latch"), SELECT_2), 0);
}

TEST_F(KqvtrTest, AcceptReadsTheVersionsOnceMore) {
    Plug(KqvtrTarget());
    backend.User().PressEnter();
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(Count(Trace("latch"), SELECT_1), 3);
}

struct KqvtrMismatchCase {
    const char* name;
    nlohmann::json target;
    std::string bootloaderShown;
};

class KqvtrMismatchTest : public KqvtrTest, public testing::WithParamInterface<KqvtrMismatchCase> {};

// The close request is an accept: its data exchange reads the versions a third time.
TEST_P(KqvtrMismatchTest, ShowsTheMessageAndAcceptsItself) {
    Plug(GetParam().target);
    EXPECT_EQ(Run(), IDOK);
    ASSERT_EQ(backend.MessageBoxes().size(), 1u);
    EXPECT_EQ(backend.MessageBoxes()[0].text, MSG_MISMATCH);
    EXPECT_EQ(backend.MessageBoxes()[0].caption, KQVTR_CAPTION);
    EXPECT_EQ(Count(Trace("latch"), SELECT_1), 3);
    EXPECT_EQ(recorder.Text(IDC_BOOTLOADER_BOX), GetParam().bootloaderShown);
    EXPECT_EQ(recorder.Text(IDC_FIRMWARE_BOX), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KqvtrMismatchTest,
    testing::Values(KqvtrMismatchCase{"GenericTarget", UpdaterTest::SampleTarget("KM7-HS21"), "r6"},
                    KqvtrMismatchCase{"Silent", KqvtrTarget({{"silent", true}}), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KqvtrTest, VersionBoxesShowOnlyTheirPacketsUpToACutOffOne) {
    Plug(KqvtrTarget());
    backend.User()
        .Do([](CDialog& d) {
            static_cast<Ckqvtr&>(d).ParseVersionReport(
                u"noise[res<sync>ok][info<db>]\n[info<btldr>B3][info<KQ-VTR>1.09][info<db>0040");
        })
        .PressEscape();
    Run();
    EXPECT_EQ(recorder.Text(IDC_BOOTLOADER_BOX), "B3");
    EXPECT_EQ(recorder.Text(IDC_FIRMWARE_BOX), "1.09");
    EXPECT_EQ(recorder.Text(IDC_DATABASE_BOX), "");
}

struct SessionCase {
    const char* name;
    int button;
    std::string stem;  // sample file name without its extension
    std::string extension;
    nlohmann::json switches;
    std::string lines;  // the log between the start and the end lines
};

class KqvtrSessionTest : public KqvtrTest, public testing::WithParamInterface<SessionCase> {};

TEST_P(KqvtrSessionTest, UpdatesTheTargetByteForByte) {
    const SessionCase& c = GetParam();
    Plug(KqvtrTarget(c.switches));
    const std::string path = KqvtrFile(c.stem + c.extension);
    Update(path, c.button).PressEscape();

    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_PRED2(LogMatches, Log(), START_LINES + Escaped(c.lines) + END_LINES);
    const bool database = c.button == IDC_UPDATE_DATABASE;
    const std::vector<std::uint8_t> source = Bytes(KqvtrFile(c.stem + ".bin"));
    EXPECT_TRUE((database ? Target().Database() : Target().Image()) == source);
    // The versions are read again after the update.
    EXPECT_EQ(recorder.Text(IDC_FIRMWARE_BOX), database ? "1.07" : "1.08");
    EXPECT_EQ(recorder.Text(IDC_DATABASE_BOX), database ? c.stem.substr(7, 4) : "0031");
    EXPECT_EQ(recorder.progress.back(), 100);
    EXPECT_EQ(Trace("latch").back(), IDLE_SELECT);
    EXPECT_TRUE(backend.MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KqvtrSessionTest,
    testing::Values(
        SessionCase{"Firmware", IDC_UPDATE_FIRMWARE, FIRMWARE, ".kmx", nlohmann::json::object(),
                    FIRMWARE_LINES + "Firmware transfer complete\r\n"},
        // The firmware session takes an ok without its line feed.
        SessionCase{"FirmwareOkWithoutLineFeed",
                    IDC_UPDATE_FIRMWARE,
                    FIRMWARE,
                    ".kmx",
                    {{"ok_line_feed", false}},
                    FIRMWARE_LINES + "Firmware transfer complete\r\n"},
        SessionCase{"SmallDatabase", IDC_UPDATE_DATABASE, SMALL_DATABASE, ".kdx",
                    nlohmann::json::object(), DATABASE_LINES + "Database transfer complete\r\n"},
        SessionCase{"Database", IDC_UPDATE_DATABASE, DATABASE, ".kdx", nlohmann::json::object(),
                    DATABASE_LINES + "Database transfer complete\r\n"},
        SessionCase{"DatabaseSplitReplies",
                    IDC_UPDATE_DATABASE,
                    SMALL_DATABASE,
                    ".kdx",
                    {{"split_replies", true}},
                    DATABASE_LINES + "Database transfer complete\r\n"},
        // The target answers the file information with an ok. The firmware session sends that
        // information before its erase, whose read before the command drops the ok.
        SessionCase{"FirmwareOkBeforeErase",
                    IDC_UPDATE_FIRMWARE,
                    FIRMWARE,
                    ".kmx",
                    {{"ok_before_start", true}},
                    FIRMWARE_LINES + "Firmware transfer complete\r\n"},
        // The database session reads that ok before its start command, where it asks for no
        // block: a block sent then would be lost, as the target takes records only after the
        // start.
        SessionCase{"DatabaseOkBeforeStart",
                    IDC_UPDATE_DATABASE,
                    SMALL_DATABASE,
                    ".kdx",
                    {{"ok_before_start", true}},
                    DATABASE_LINES + "Database transfer complete\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Packets per acknowledgement in the order they went out: a block follows each "ok".
std::vector<int> BlockSizes(const std::vector<std::string>& trace) {
    std::vector<int> blocks;
    for (const std::string& event : trace) {
        if (event.starts_with("rx ") && event.find("[res<update>ok]") != std::string::npos) {
            blocks.push_back(0);
        } else if (event.starts_with("tx [>") && !blocks.empty()) {
            ++blocks.back();
        }
    }
    std::erase(blocks, 0);
    return blocks;
}

TEST_F(KqvtrTest, DatabaseGoesInBlocksOfTenAndAnnouncesItsRecordPart) {
    Plug(KqvtrTarget());
    const std::string path = KqvtrFile(SMALL_DATABASE + ".kdx");
    std::string announcedSize;
    std::string announcedName;
    // The read-out after the session starts the target's next session: look during this one.
    backend.User()
        .AnswerChooser(FromUtf8(path))
        .Click(IDC_UPDATE_DATABASE)
        .WaitUntil([this] { return Updater()->bytesConsumed > 0; })
        .Do([&](CDialog&) {
            announcedSize = Target().AnnouncedFileSize();
            announcedName = Target().AnnouncedFileName();
        })
        .WaitUntil([this] { return SessionOver(); })
        .PressEscape();
    Run();

    std::vector<std::string> ordered;
    std::ifstream in(TracePath());
    for (std::string line; std::getline(in, line);) {
        ordered.push_back(line.substr(line.find(' ') + 1));
    }
    EXPECT_EQ(BlockSizes(ordered), (std::vector<int>{10, 10, 10, 5}));
    // The two header lines are counted out of the size, each with 2 for its line end.
    const std::string text = CTempDir::Read(path);
    const std::size_t header = text.find("\r\n>") + 2;
    char size[16];
    std::snprintf(size, sizeof size, "%zX", text.size() - header);
    EXPECT_EQ(announcedSize, size);
    EXPECT_EQ(announcedName, path);
    // Spaces of the file's records never go out.
    EXPECT_EQ(std::count_if(ordered.begin(), ordered.end(),
                            [](const std::string& e) {
                                return e.starts_with("tx [>") &&
                                       e.find(' ', 3) != std::string::npos;
                            }),
              0);
}

struct KqvtrFailureCase {
    const char* name;
    int button;
    std::string file;
    nlohmann::json switches;
    std::string tail;     // the log after its first two lines
    int noResponseCount;  // -1: not judged
};

class KqvtrFailureTest : public KqvtrTest, public testing::WithParamInterface<KqvtrFailureCase> {};

TEST_P(KqvtrFailureTest, EndsWithItsLogLineAndIdleLines) {
    const KqvtrFailureCase& c = GetParam();
    Plug(KqvtrTarget(c.switches));
    int noResponseCount = -1;
    Update(KqvtrFile(c.file), c.button)
        .Do([&](CDialog& d) { noResponseCount = static_cast<Ckqvtr&>(d).noResponseCount; })
        .PressEscape();

    Run();
    EXPECT_PRED2(LogMatches, Log(), START_LINES + Escaped(c.tail));
    if (c.noResponseCount >= 0) {
        EXPECT_EQ(noResponseCount, c.noResponseCount);
    }
    EXPECT_EQ(CountWrites("[cmd<update>end]"), 0);
    // A dongle that is gone takes no idle pattern.
    if (!c.tail.ends_with("Bramlet communication error\r\n")) {
        EXPECT_EQ(Trace("latch").back(), IDLE_SELECT);
    }
}

const std::string KMX = FIRMWARE + ".kmx";
const std::string KDX = SMALL_DATABASE + ".kdx";

INSTANTIATE_TEST_SUITE_P(
    Cases, KqvtrFailureTest,
    testing::Values(
        // Without its line feed an ok acknowledges no database block: 101 polls time out.
        KqvtrFailureCase{"DatabaseOkWithoutLineFeed",
                    IDC_UPDATE_DATABASE,
                    KDX,
                    {{"ok_line_feed", false}},
                    DATABASE_LINES + "Unknown response error\r\n",
                    101},
        // A bad parse is no answer to the KQ-VTR: the polls go on until they time out.
        KqvtrFailureCase{"FirmwareBadParse",
                    IDC_UPDATE_FIRMWARE,
                    KMX,
                    {{"record_fault", "bad parse"}, {"record_fault_at", 15}},
                    FIRMWARE_LINES + "Response time out error :<\r\n",
                    1001},
        KqvtrFailureCase{"FirmwareInner",
                    IDC_UPDATE_FIRMWARE,
                    KMX,
                    {{"record_fault", "inner"}, {"record_fault_at", 3}},
                    FIRMWARE_LINES + "Response time out error :<\r\n",
                    1001},
        KqvtrFailureCase{"DatabaseBadParse",
                    IDC_UPDATE_DATABASE,
                    KDX,
                    {{"record_fault", "bad parse"}, {"record_fault_at", 12}},
                    DATABASE_LINES + "Unknown response error\r\n",
                    101},
        KqvtrFailureCase{"FirmwareError",
                    IDC_UPDATE_FIRMWARE,
                    KMX,
                    {{"record_fault", "error"}, {"record_fault_at", 25}},
                    FIRMWARE_LINES + "Firmware transfer error\r\n",
                    -1},
        KqvtrFailureCase{"DatabaseError",
                    IDC_UPDATE_DATABASE,
                    KDX,
                    {{"record_fault", "error"}, {"record_fault_at", 25}},
                    DATABASE_LINES + "Database transfer error\r\n",
                    -1},
        KqvtrFailureCase{"DatabaseSyncError",
                    IDC_UPDATE_DATABASE,
                    KDX,
                    {{"no_sync_reply", true}},
                    "Sync error\r\n",
                    0},
        KqvtrFailureCase{"FirmwareUnplugged",
                    IDC_UPDATE_FIRMWARE,
                    KMX,
                    {{"record_fault", "unplug"}, {"record_fault_at", 40}},
                    FIRMWARE_LINES + "Bramlet communication error\r\n",
                    -1},
        KqvtrFailureCase{"DatabaseUnplugged",
                    IDC_UPDATE_DATABASE,
                    KDX,
                    {{"record_fault", "unplug"}, {"record_fault_at", 5}},
                    DATABASE_LINES + "Bramlet communication error\r\n",
                    -1}),
    [](const auto& info) { return std::string(info.param.name); });

// An erase answer that came before the command is read and dropped: the session stays in its
// erase step until the dialog is closed.
TEST_F(KqvtrTest, EraseAnswerBeforeTheCommandDoesNotCount) {
    Plug(KqvtrTarget({{"early_erase_reply", true}, {"erase_never_confirmed", true}}));
    int step = -1;
    backend.User()
        .AnswerChooser(FromUtf8(KqvtrFile(KMX)))
        .Click(IDC_UPDATE_FIRMWARE)
        .Wait(5000)
        .Do([&](CDialog& d) { step = static_cast<Ckqvtr&>(d).step; })
        .AnswerMessageBox(IDYES)
        .CloseWindow();
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(step, 2);
    EXPECT_PRED2(LogMatches, Log(), START_LINES + "Sync complete\r\n");
    EXPECT_EQ(CountWrites("[cmd<erase>]\\n"), 1);
}

TEST_F(KqvtrTest, BothButtonsAreIgnoredWhileEitherSessionRuns) {
    Plug(KqvtrTarget());
    std::string logBefore;
    std::string logAfter;
    backend.User()
        .AnswerChooser(FromUtf8(KqvtrFile(KDX)))
        .AnswerChooser(FromUtf8(KqvtrFile(KMX)))
        .Click(IDC_UPDATE_DATABASE)
        .Wait(400)
        .Do([&](CDialog&) { logBefore = Log(); })
        .Click(IDC_UPDATE_FIRMWARE)
        .Click(IDC_UPDATE_DATABASE)
        .Do([&](CDialog&) { logAfter = Log(); })
        .WaitUntil([this] { return SessionOver(); })
        .PressEscape();
    Run();
    EXPECT_EQ(backend.Choosers().size(), 1u);
    EXPECT_EQ(logAfter, logBefore);
    EXPECT_EQ(CountWrites("[cmd<sync>]\\n"), 1);
    EXPECT_EQ(CountWrites("[cmd<erase>]\\n"), 0);
    EXPECT_PRED2(LogMatches, Log(),
                 START_LINES + DATABASE_LINES + "Database transfer complete\r\n" + END_LINES);
}

TEST_F(KqvtrTest, ClosingDuringATransferSendsNothingMore) {
    Plug(KqvtrTarget());
    std::size_t writesAtClose = 0;
    backend.User()
        .AnswerChooser(FromUtf8(KqvtrFile(DATABASE + ".kdx")))
        .Click(IDC_UPDATE_DATABASE)
        .WaitUntil([this] { return Updater()->bytesConsumed > 10'000; })
        .Do([&](CDialog&) { writesAtClose = Trace("tx").size(); })
        .AnswerMessageBox(IDYES)
        .CloseWindow();
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_GT(writesAtClose, 0u);
    EXPECT_EQ(Trace("tx").size(), writesAtClose);
    // Closing leaves the lines as the session left them.
    EXPECT_EQ(Trace("latch").back(), "04 00");
}

struct ChooserCase {
    const char* name;
    int button;
    std::u16string_view filter;
};

class KqvtrChooserTest : public KqvtrTest, public testing::WithParamInterface<ChooserCase> {};

TEST_P(KqvtrChooserTest, StartsInTheKqvtrFolderAndCancelLeavesTheLogEmpty) {
    Plug(KqvtrTarget());
    int busy = -1;
    backend.User()
        .CancelChooser()
        .Click(GetParam().button)
        .Wait(100)
        .Do([&](CDialog& d) { busy = static_cast<Ckqvtr&>(d).busy; })
        .PressEscape();
    Run();
    ASSERT_EQ(backend.Choosers().size(), 1u);
    EXPECT_EQ(backend.Choosers()[0].filter, GetParam().filter);
    EXPECT_EQ(backend.Choosers()[0].initialFolder,
              ProgramFilesFolder() + u"/Vellmar/Update Files/KQ-VTR");
    EXPECT_EQ(backend.Choosers()[0].options, OFN_PATHMUSTEXIST);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(Log(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KqvtrChooserTest,
    testing::Values(ChooserCase{"Firmware", IDC_UPDATE_FIRMWARE, FIRMWARE_FILTER},
                    ChooserCase{"Database", IDC_UPDATE_DATABASE, DATABASE_FILTER}),
    [](const auto& info) { return std::string(info.param.name); });

struct KqvtrRefusalCase {
    const char* name;
    int button;
    const char* fileName;
    std::string contents;
    std::string message;
};

class KqvtrRefusalTest : public KqvtrTest, public testing::WithParamInterface<KqvtrRefusalCase> {};

// Refused before the target is touched: no sync, so no erase.
TEST_P(KqvtrRefusalTest, ShowsTheMessageAndLogsTheFailedAttempt) {
    Plug(KqvtrTarget());
    const std::string path = dir.File(GetParam().fileName);
    CTempDir::Write(path, GetParam().contents);
    Update(path, GetParam().button).PressEscape();

    Run();
    ASSERT_EQ(backend.MessageBoxes().size(), 1u);
    EXPECT_EQ(ToUtf8(backend.MessageBoxes()[0].text), GetParam().message);
    EXPECT_EQ(backend.MessageBoxes()[0].caption, KQVTR_CAPTION);
    EXPECT_EQ(Log(), "Update attempt failed.\r\n");
    EXPECT_EQ(CountWrites("[cmd<sync>]\\n"), 0);
    EXPECT_EQ(Target().FirmwareVersion(), "1.07");
}

const std::string DATABASE_HEADER = "KQ-VTR EEPROM database 0034\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, KqvtrRefusalTest,
    testing::Values(
        KqvtrRefusalCase{"DatabaseExtension", IDC_UPDATE_DATABASE, "db.kmx",
                    DATABASE_HEADER + ">00000001FF\r\n", ToUtf8(MSG_INVALID_DATABASE_SELECTION)},
        KqvtrRefusalCase{"FirmwareExtension", IDC_UPDATE_FIRMWARE, "fw.kdx",
                    "KQ-VTR 1.09\r\n:00000001FF\r\n", ToUtf8(MSG_INVALID_SELECTION)},
        KqvtrRefusalCase{"DatabaseOfAnotherModel", IDC_UPDATE_DATABASE, "db.kdx",
                    "KM7-HS21 database\r\n>00000001FF\r\n", ToUtf8(MSG_NOT_COMPATIBLE)},
        KqvtrRefusalCase{"DamagedFirmware", IDC_UPDATE_FIRMWARE, "fw.kmx",
                    "KQ-VTR 1.09\r\n:0400000001020304F3\r\n:00000001FF\r\n",
                    "The selected file is damaged.  Line 2 has a wrong checksum."},
        KqvtrRefusalCase{"DatabaseLineOverTheCap", IDC_UPDATE_DATABASE, "db.kdx",
                    DATABASE_HEADER + ">" + std::string(5000, '0') + "\r\n",
                    "The selected file is damaged.  Line 2 is longer than 4093 characters."},
        KqvtrRefusalCase{"DatabaseWithANulByte", IDC_UPDATE_DATABASE, "db.kdx",
                    DATABASE_HEADER + ">0000" + std::string(1, '\0') + "01FF\r\n",
                    "The selected file is damaged.  Line 2 holds a NUL byte."}),
    [](const auto& info) { return std::string(info.param.name); });

// A database file is the target's to judge: records the host cannot read still go out, and
// the target answers them.
TEST_F(KqvtrTest, DatabaseRecordsAreNotJudgedByTheHost) {
    Plug(KqvtrTarget());
    const std::string path = dir.File("odd.kdx");
    CTempDir::Write(path, DATABASE_HEADER + ">not a record\r\n>00000001FF\r\n");
    Update(path, IDC_UPDATE_DATABASE).PressEscape();
    Run();
    EXPECT_TRUE(backend.MessageBoxes().empty());
    EXPECT_EQ(CountWrites("[>notarecord]"), 1);
}

}  // namespace
