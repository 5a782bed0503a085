// Whole firmware update sessions of Cymor against the simulated target: success for every
// sample model with the image compared byte for byte, every failure line, refusals, the chooser,
// and closing the dialog mid-session.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/shell/Shell.h"
#include "quillon/dialogs/UpdaterTexts.h"
#include "tests/quillon/dialogs/UpdaterFixture.h"
#include "tests/quillon/link/RecordingBridge.h"

namespace {

// The log lines every session writes once it gets as far as the transfer, in this order. Success
// and failure cases append their own last line to them, so a case that fails before the transfer
// cannot match them.
const std::string TRANSFER_LINES =
    "Sync complete\r\nErase begin\r\nErase complete\r\nStarting Firmware transfer\r\n";

// One sample model. The model names both the sample folder and the file stem: "KM7-HS21" with
// version "1.05" gives the stem "KM7-HS21-1.05", used once with ".kmx" for the update and once
// with ".bin" for the expected image. The bootloader goes to the simulated target as its
// "bootloader" switch.
struct SampleCase {
    std::string model;
    std::string version;
    std::string bootloader;
};

class CymorSampleTest : public CymorTest, public testing::WithParamInterface<SampleCase> {};

// Each case updates a freshly plugged target from its model's .kmx sample. It then requires the
// whole success log, ending with the stamped end line, and an image equal to the .bin sample of
// the same stem.
TEST_P(CymorSampleTest, UpdatesTheTargetToTheFileByteForByte) {
    const SampleCase& c = GetParam();
    Plug(SampleTarget(c.model, {{"bootloader", c.bootloader}}));
    const std::string stem = SampleFile(c.model, c.model + "-" + c.version);
    Update(stem + ".kmx").PressEscape();

    // Escape is pressed only after the update script step, so the dialog's result is IDCANCEL even
    // though the session succeeded.
    EXPECT_EQ(Run(FromUtf8(c.model)), IDCANCEL);
    EXPECT_PRED2(LogMatches, Log(),
                 START_LINES + TRANSFER_LINES + "Firmware transfer complete\r\nEnd Update: " +
                     STAMP + "\r\nUpdate Successful, OK to disconnect\r\n");
    EXPECT_EQ(Target().Image(), Bytes(stem + ".bin"));
    // The version is checked twice: on the simulated target, and in the dialog's firmware box,
    // which only gets the new value if the versions are read again after the session.
    EXPECT_EQ(Target().FirmwareVersion(), c.version);
    // The versions are read again after the update.
    EXPECT_EQ(recorder.Text(IDC_FIRMWARE_BOX), c.version);
    // Progress must never go back at any point of the session and must end at exactly 100. An
    // image sent in full with a last report of 99 would fail here.
    EXPECT_TRUE(std::is_sorted(recorder.progress.begin(), recorder.progress.end()));
    EXPECT_EQ(recorder.progress.back(), 100);
    // The last latch write is IDLE_SELECT, so the session has handed the lines back in their idle
    // pattern.
    EXPECT_EQ(Trace("latch").back(), IDLE_SELECT);
    EXPECT_TRUE(backend.MessageBoxes().empty());
}

// The two KM7-HS21 cases differ only in the bootloader ("r6" and "r3"), so the same file must go
// through under both.
INSTANTIATE_TEST_SUITE_P(Models, CymorSampleTest,
                         testing::Values(SampleCase{"KM7-HS21", "1.05", "r6"},
                                         SampleCase{"KM7-HS21", "1.05", "r3"},
                                         SampleCase{"KM8-HS43", "2.10", "r6"},
                                         SampleCase{"ZTRNWQ5", "3.02", "r6"},
                                         SampleCase{"yMOR", "1.21", "r6"}));

// The size announced to the target counts only the record part of the file.
TEST_F(CymorTest, AnnouncesFileNameAndRecordPartSize) {
    Plug(SampleTarget("yMOR"));
    const std::string path = SampleFile("yMOR", "yMOR-1.21.kmx");
    Update(path).PressEscape();
    Run(u"yMOR");

    // The header of a CR LF file is exactly the bytes before the first record line.
    const std::vector<std::uint8_t> bytes = Bytes(path);
    const std::string text(bytes.begin(), bytes.end());
    char expected[16];
    // find("\r\n:") finds the line end before the first record line, and +2 steps over that CR LF.
    // The rest of the file is printed as upper-case hex without leading zeros, so 1000 bytes after
    // the header would give "3E8".
    std::snprintf(expected, sizeof expected, "%zX", text.size() - (text.find("\r\n:") + 2));
    EXPECT_EQ(Target().AnnouncedFileName(), path);
    EXPECT_EQ(Target().AnnouncedFileSize(), expected);
}

// Every CR is removed from a good sample and the result is written to a new file. The session must
// still succeed with the unchanged image, so a lone LF must end a record line and no record may be
// lost.
TEST_F(CymorTest, LineFeedOnlyFileSendsEveryRecord) {
    Plug(SampleTarget("KM7-HS21"));
    const std::string stem = SampleFile("KM7-HS21", "KM7-HS21-1.05");
    std::vector<std::uint8_t> bytes = Bytes(stem + ".kmx");
    std::erase(bytes, '\r');
    const std::string path = dir.File("lf-only.kmx");
    CTempDir::Write(path, std::string(bytes.begin(), bytes.end()));
    Update(path).PressEscape();

    Run(u"KM7-HS21");
    EXPECT_NE(Log().find("Update Successful, OK to disconnect\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Target().Image(), Bytes(stem + ".bin"));
    EXPECT_EQ(recorder.progress.back(), 100);
}

// With split_replies and a 10 ms gap, the target's answers arrive in pieces. The session must
// still reach the success line and leave the target at 2.10.
TEST_F(CymorTest, SplitRepliesStillUpdate) {
    Plug(SampleTarget("KM8-HS43", {{"split_replies", true}, {"split_gap_ms", 10}}));
    Update(SampleFile("KM8-HS43", "KM8-HS43-2.10.kmx")).PressEscape();
    Run(u"KM8-HS43");
    EXPECT_NE(Log().find("Update Successful, OK to disconnect\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Target().FirmwareVersion(), "2.10");
}

// The switches go to the simulated KM7-HS21 target. The file is a name inside that model's sample
// folder.
struct FailureCase {
    const char* name;
    nlohmann::json switches;
    const char* file;
    std::string tail;     // the log after its first two lines
    int noResponseCount;  // -1: not judged
};

class CymorFailureTest : public CymorTest, public testing::WithParamInterface<FailureCase> {};

// noResponseCount is read in the script step that follows the update and comes before Escape. No
// failure may reach the end command, and each must still leave the lines idle.
TEST_P(CymorFailureTest, EndsWithItsLogLineAndIdleLines) {
    Plug(SampleTarget("KM7-HS21", GetParam().switches));
    int noResponseCount = -1;
    Update(SampleFile("KM7-HS21", GetParam().file))
        .Do([&](CDialog& d) { noResponseCount = static_cast<Cymor&>(d).noResponseCount; })
        .PressEscape();

    Run(u"KM7-HS21");
    EXPECT_PRED2(LogMatches, Log(), START_LINES + Escaped(GetParam().tail));
    if (GetParam().noResponseCount >= 0) {
        EXPECT_EQ(noResponseCount, GetParam().noResponseCount);
    }
    EXPECT_EQ(CountWrites("[cmd<update>end]"), 0);
    EXPECT_EQ(Trace("latch").back(), IDLE_SELECT);
}

// The failure cases keep pointers into this string through c_str(), so it is defined at namespace
// scope ahead of them.
const std::string GOOD = "KM7-HS21-1.05.kmx";

// Sync failures log only "Sync error" after the start lines. Record faults first log the four
// transfer lines and then their own line.
INSTANTIATE_TEST_SUITE_P(
    Cases, CymorFailureTest,
    testing::Values(
        FailureCase{"NoSyncReply", {{"no_sync_reply", true}}, GOOD.c_str(), "Sync error\r\n", -1},
        FailureCase{
            "LateSyncReply", {{"late_sync_reply", true}}, GOOD.c_str(), "Sync error\r\n", -1},
        FailureCase{"Inner",
                    {{"record_fault", "inner"}, {"record_fault_at", 15}},
                    GOOD.c_str(),
                    TRANSFER_LINES + "Inner\r\n",
                    -1},
        FailureCase{"Outer",
                    {{"record_fault", "outer"}, {"record_fault_at", 3}},
                    GOOD.c_str(),
                    TRANSFER_LINES + "Outer\r\n",
                    -1},
        FailureCase{"BadParse",
                    {{"record_fault", "bad parse"}},
                    GOOD.c_str(),
                    TRANSFER_LINES + "Firmware transfer error\r\n",
                    -1},
        FailureCase{"ErrorReply",
                    {{"record_fault", "error"}, {"record_fault_at", 30}},
                    GOOD.c_str(),
                    TRANSFER_LINES + "Firmware transfer error\r\n",
                    -1},
        // 500 silent polls are tolerated; the 501st ends the session.
        FailureCase{"Silence",
                    {{"record_fault", "silence"}, {"record_fault_at", 20}},
                    GOOD.c_str(),
                    TRANSFER_LINES + "Response time out error\r\n",
                    501}),
    [](const auto& info) { return std::string(info.param.name); });

// The first script step sets the dialog's modelName to the file's model, so the file's own model
// check passes. The session still ends with the mismatch line, and no sync command is written.
// That log line ends with a space before CR LF and must match exactly.
TEST_F(CymorTest, ReportOfAnotherModelAtSyncIsAMismatch) {
    Plug(SampleTarget("KM7-HS21"));
    const std::string path = dir.File("km8.kmx");
    CTempDir::Write(path, "KM8-HS21 1.00\r\n:00000001FF\r\n");
    backend.User().Do([](CDialog& d) { static_cast<Cymor&>(d).modelName = u"KM8-HS21"; });
    Update(path).PressEscape();

    Run(u"KM7-HS21");
    EXPECT_PRED2(LogMatches, Log(), START_LINES + "File and interface mismatch \r\n");
    EXPECT_EQ(CountWrites("[cmd<sync>]\\n"), 0);
}

// A case names a file in the temporary folder, its contents if any, and the exact text of the
// message box.
struct RefusalCase {
    const char* name;
    const char* fileName;
    std::optional<std::string> contents;  // nothing: the file does not exist
    std::u16string message;
};

class CymorRefusalTest : public CymorTest, public testing::WithParamInterface<RefusalCase> {};

// Every refusal comes before the target is touched: no sync, so no erase.
TEST_P(CymorRefusalTest, ShowsTheMessageAndLogsTheFailedAttempt) {
    Plug(SampleTarget("KM7-HS21"));
    const std::string path = dir.File(GetParam().fileName);
    if (GetParam().contents) {
        CTempDir::Write(path, *GetParam().contents);
    }
    Update(path).PressEscape();

    Run(u"KM7-HS21");
    ASSERT_EQ(backend.MessageBoxes().size(), 1u);
    EXPECT_EQ(ToUtf8(backend.MessageBoxes()[0].text), ToUtf8(GetParam().message));
    EXPECT_EQ(backend.MessageBoxes()[0].caption, ERROR_CAPTION);
    EXPECT_EQ(backend.MessageBoxes()[0].type, MB_OK);
    EXPECT_EQ(Log(), "Update attempt failed.\r\n");
    EXPECT_EQ(CountWrites("[cmd<sync>]\\n"), 0);
    EXPECT_EQ(Trace("latch").back(), IDLE_SELECT);
    EXPECT_EQ(Target().FirmwareVersion(), "1.04");
}

// The end record lets the short files end properly, so each refusal comes from the part its case
// changes.
const std::string END_RECORD = ":00000001FF\r\n";
const std::string DAMAGED = "The selected file is damaged.  ";

INSTANTIATE_TEST_SUITE_P(
    Cases, CymorRefusalTest,
    testing::Values(
        RefusalCase{"CapitalExtension", "fw.KMX", "KM7-HS21\r\n" + END_RECORD,
                    std::u16string(MSG_INVALID_SELECTION)},
        RefusalCase{"Missing", "absent.kmx", std::nullopt, std::u16string(MSG_OPEN_ERROR)},
        RefusalCase{"OtherModel", "fw.kmx", "KM8-HS21\r\n" + END_RECORD,
                    std::u16string(MSG_NOT_COMPATIBLE)},
        RefusalCase{"ModelInLowerCase", "fw.kmx", "km7-hs21\r\n" + END_RECORD,
                    std::u16string(MSG_NOT_COMPATIBLE)},
        RefusalCase{
            "BadChecksum", "fw.kmx",
            CTempDir::Read(SAMPLES + "/Vellmar/UpdateFiles/KM7-HS21/KM7-HS21-1.05-badsum.kmx"),
            FromUtf8(DAMAGED + "Line 22 has a wrong checksum.")},
        RefusalCase{
            "NulInTheLastRecord", "fw.kmx",
            "KM7-HS21\r\n:0400000001020304F2\r\n:00000001" + std::string(1, '\0') + "FF\r\n",
            FromUtf8(DAMAGED + "Line 3 holds a NUL byte.")},
        RefusalCase{"CarriageReturnsOnly", "fw.kmx",
                    "KM7-HS21 1.05\r:0400000001020304F2\r:00000001FF\r",
                    FromUtf8(DAMAGED + "It has no end-of-file record.")},
        RefusalCase{"BinaryWithTheModelName", "fw.kmx",
                    std::string("\x7F"
                                "ELF") +
                        std::string(12, '\0') + "KM7-HS21\x01\xFF",
                    FromUtf8(DAMAGED + "Line 1 holds a NUL byte.")},
        RefusalCase{"HundredKilobyteLine", "fw.kmx",
                    "KM7-HS21\r\n:" + std::string(100'000, 'A') + "\r\n" + END_RECORD,
                    FromUtf8(DAMAGED + "Line 2 is longer than 4093 characters.")}),
    [](const auto& info) { return std::string(info.param.name); });

// The dongle is marked detached in the state file before the chooser is answered. The file is then
// refused with the link error, and only the failed-attempt line is logged.
TEST_F(CymorTest, UnpluggedDongleRefusesTheFile) {
    Plug(SampleTarget("KM7-HS21"));
    backend.User().Do([this](CDialog&) {
        nlohmann::json state = nlohmann::json::parse(CTempDir::Read(StatePath()));
        state["dongles"][0]["attached"] = false;
        CTempDir::Write(StatePath(), state.dump());
    });
    Update(SampleFile("KM7-HS21", GOOD)).PressEscape();
    Run(u"KM7-HS21");
    ASSERT_EQ(backend.MessageBoxes().size(), 1u);
    EXPECT_EQ(backend.MessageBoxes()[0].text, MSG_LINK_ERROR);
    EXPECT_EQ(Log(), "Update attempt failed.\r\n");
}

// After a cancelled chooser the dialog must not be busy 100 ms later and must write no sync. The
// chooser opens in the model's folder under UpdateFiles, with exactly OFN_PATHMUSTEXIST as its
// options.
TEST_F(CymorTest, CancelledChooserLeavesTheLogEmptyAndTheDialogIdle) {
    Plug(SampleTarget("KM7-HS21"));
    int busy = -1;
    backend.User()
        .CancelChooser()
        .Click(IDC_UPDATE_FIRMWARE)
        .Wait(100)
        .Do([&](CDialog& d) { busy = static_cast<Cymor&>(d).busy; })
        .PressEscape();
    Run(u"KM7-HS21");
    ASSERT_EQ(backend.Choosers().size(), 1u);
    EXPECT_EQ(backend.Choosers()[0].filter, FIRMWARE_FILTER);
    EXPECT_EQ(backend.Choosers()[0].initialFolder,
              ProgramFilesFolder() + u"/Vellmar/UpdateFiles/KM7-HS21");
    EXPECT_EQ(backend.Choosers()[0].options, OFN_PATHMUSTEXIST);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(CountWrites("[cmd<sync>]\\n"), 0);
    EXPECT_EQ(Trace("latch").back(), IDLE_SELECT);
}

// Two chooser answers are queued, but only one chooser is shown and only one sync is sent. The
// click made 300 ms into the session must start nothing.
TEST_F(CymorTest, SecondClickDuringASessionChangesNothing) {
    Plug(SampleTarget("yMOR"));
    const std::string path = SampleFile("yMOR", "yMOR-1.21.kmx");
    backend.User()
        .AnswerChooser(FromUtf8(path))
        .AnswerChooser(FromUtf8(path))
        .Click(IDC_UPDATE_FIRMWARE)
        .Wait(300)
        .Click(IDC_UPDATE_FIRMWARE)
        .WaitUntil([this] { return SessionOver(); })
        .PressEscape();
    Run(u"yMOR");
    EXPECT_EQ(backend.Choosers().size(), 1u);
    EXPECT_EQ(CountWrites("[cmd<sync>]\\n"), 1);
    EXPECT_NE(Log().find("Update Successful, OK to disconnect\r\n"), std::string::npos) << Log();
}

// The erase is never confirmed, so the session would wait for ever. After 60 s the close is
// confirmed with Yes. The log stops at "Erase begin", there is exactly one erase command and no
// end command.
TEST_F(CymorTest, ClosingDuringEndlessEraseStopsThePolling) {
    Plug(SampleTarget("KM7-HS21", {{"erase_never_confirmed", true}}));
    backend.User()
        .AnswerChooser(FromUtf8(SampleFile("KM7-HS21", GOOD)))
        .Click(IDC_UPDATE_FIRMWARE)
        .Wait(60'000)
        .AnswerMessageBox(IDYES)
        .CloseWindow();
    EXPECT_EQ(Run(u"KM7-HS21"), IDCANCEL);
    EXPECT_PRED2(LogMatches, Log(), START_LINES + "Sync complete\r\nErase begin\r\n");
    EXPECT_EQ(CountWrites("[cmd<erase>]\\n"), 1);
    EXPECT_EQ(CountWrites("[cmd<update>end]"), 0);
    // Closing does not end the session on the target: the lines keep the sync pattern.
    EXPECT_EQ(Trace("latch").back(), "04 00");
}

// A packet the port could not write whole ends the session, even in the last block, where the
// target would otherwise still answer complete.
TEST_F(CymorTest, PacketNotWrittenWholeInTheLastBlockIsATransferError) {
    Plug(SampleTarget("KM7-HS21"));
    CRecordingBridge port(*library);
    InstallUsbBridge(&port);
    const std::string stem = SampleFile("KM7-HS21", "KM7-HS21-1.05");
    // At most one block of 16 data records (45 counted bytes each) is left: the next is the last.
    constexpr std::uint64_t LAST_BLOCK_BYTES = 16 * 45;
    backend.User()
        .AnswerChooser(FromUtf8(stem + ".kmx"))
        .Click(IDC_UPDATE_FIRMWARE)
        .WaitUntil([this] {
            // The wait ends in step 3, the transfer step, once no more than 720 counted bytes
            // remain, which is 16 records of 45. Setting shortWrite there puts the fault into the
            // last block.
            const auto* updater = dynamic_cast<const Cymor*>(backend.TopDialog());
            return updater->step == 3 && updater->bytesConsumed > 0 &&
                   updater->fileLength - updater->bytesConsumed <= LAST_BLOCK_BYTES;
        })
        .Do([&](CDialog&) { port.shortWrite = true; })
        .WaitUntil([this] { return SessionOver(); })
        .PressEscape();

    Run(u"KM7-HS21");
    // The library is put back as the bridge before the checks, while port, a local, is still
    // alive.
    InstallUsbBridge(library.get());
    EXPECT_PRED2(LogMatches, Log(), START_LINES + TRANSFER_LINES + "Firmware transfer error\r\n");
    EXPECT_EQ(CountWrites("[cmd<update>end]"), 0);
    // Since the end command never goes out, the target must not report the file's version 1.05.
    EXPECT_NE(Target().FirmwareVersion(), "1.05");
}

// failedReads latch reads in a row are made to fail while the target erases. succeeds tells
// whether the session is still expected to finish.
struct HiccupCase {
    const char* name;
    int failedReads;  // latch reads in a row that fail while the target erases
    bool succeeds;
};

// Test names show the case, not its bytes.
void PrintTo(const HiccupCase& c, std::ostream* os) {
    *os << c.name;
}

class CymorHiccupTest : public CymorTest, public testing::WithParamInterface<HiccupCase> {};

// A latch read that fails once while the target is quiet is a hiccup of the bus, not an unplug:
// the session goes on. Only reads that keep failing end it.
TEST_P(CymorHiccupTest, OnlyReadsThatKeepFailingEndTheSession) {
    // The erase is set to last 400 ms. The failures start 100 ms after step 2 is reached, so they
    // fall inside the erase.
    Plug(SampleTarget("KM7-HS21", {{"erase_ms", 400}}));
    CRecordingBridge port(*library);
    InstallUsbBridge(&port);
    backend.User()
        .AnswerChooser(FromUtf8(SampleFile("KM7-HS21", GOOD)))
        .Click(IDC_UPDATE_FIRMWARE)
        .WaitUntil([this] { return dynamic_cast<const Cymor*>(backend.TopDialog())->step == 2; })
        .Wait(100)
        .Do([&](CDialog&) {
            port.failing = "ReadLatch";
            port.failuresLeft = GetParam().failedReads;
        })
        .WaitUntil([this] { return SessionOver(); })
        .PressEscape();

    Run(u"KM7-HS21");
    InstallUsbBridge(library.get());
    // A count of 0 means every planned failure was consumed, so the reads really were tried that
    // many times.
    EXPECT_EQ(port.failuresLeft, 0);
    const std::string tail =
        GetParam().succeeds
            ? Escaped(TRANSFER_LINES + "Firmware transfer complete\r\n") + END_LINES
            : Escaped("Sync complete\r\nErase begin\r\nBramlet communication error\r\n");
    EXPECT_PRED2(LogMatches, Log(), START_LINES + tail);
}

// One or two failed reads in a row are tolerated. The third ends the session with the
// communication error right after "Erase begin".
INSTANTIATE_TEST_SUITE_P(
    Cases, CymorHiccupTest,
    testing::Values(HiccupCase{"OneFailedRead", 1, true}, HiccupCase{"TwoFailedReads", 2, true},
                    HiccupCase{"ThreeFailedReads", 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A step of 0 means the target's own switch removes the dongle, and the test only watches for it.
struct UnplugCase {
    const char* name;
    nlohmann::json switches;
    int unplugInStep;  // the session step in which the test unplugs the dongle; 0: a switch does
    std::string tail;  // the log after its first two lines
};

class CymorUnplugTest : public CymorTest, public testing::WithParamInterface<UnplugCase> {};

// A wait that may last for ever while the target is there ends as soon as the dongle has gone:
// within 200 ms of the first moment the dongle is seen gone, whether the test unplugs it or the
// target's switch does.
TEST_P(CymorUnplugTest, EndsTheSessionPromptlyWithItsLogLine) {
    const UnplugCase& c = GetParam();
    Plug(SampleTarget("KM7-HS21", c.switches));
    std::int64_t unpluggedAt = -1;
    std::int64_t endedAt = -1;
    CScriptedUser& user = backend.User()
                              .AnswerChooser(FromUtf8(SampleFile("KM7-HS21", GOOD)))
                              .Click(IDC_UPDATE_FIRMWARE);
    // The script waits for the named step, or for the end of the session if it is already over. It
    // then waits 2 s more, so the session is deep in its wait when the dongle is marked detached.
    if (c.unplugInStep > 0) {
        user.WaitUntil([&] {
                const auto* updater = dynamic_cast<const Cymor*>(backend.TopDialog());
                return updater->busy == 0 || updater->step == c.unplugInStep;
            })
            .Wait(2000)
            .Do([&](CDialog&) {
                nlohmann::json state = nlohmann::json::parse(CTempDir::Read(StatePath()));
                state["dongles"][0]["attached"] = false;
                CTempDir::Write(StatePath(), state.dump());
                unpluggedAt = clock.NowMillis();
            });
    }
    // Each poll refreshes the device list. The first poll that sees no device sets unpluggedAt,
    // unless the test already set it. endedAt is overwritten on every poll, so it ends up as the
    // time the session was first seen over.
    user.WaitUntil([&] {
            library->Bramlet().Update();
            if (unpluggedAt < 0 && library->Bramlet().DeviceCount() == 0) {
                unpluggedAt = clock.NowMillis();
            }
            endedAt = clock.NowMillis();
            return SessionOver();
        })
        .PressEscape();

    Run(u"KM7-HS21");
    EXPECT_PRED2(LogMatches, Log(), START_LINES + Escaped(c.tail));
    // The end command must have been written exactly when the log reached "Firmware transfer
    // complete".
    EXPECT_EQ(CountWrites("[cmd<update>end]") > 0,
              c.tail.find("Firmware transfer complete") != std::string::npos);
    ASSERT_GE(unpluggedAt, 0);
    // For example, a dongle seen gone at 10000 ms must have the session over before 10200 ms.
    EXPECT_LT(endedAt - unpluggedAt, 200);
}

// The end retries run in step 4, after the transfer-complete line is logged, so those cases keep
// that line before the communication error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CymorUnplugTest,
    testing::Values(UnplugCase{"DuringEndlessErase",
                               {{"erase_never_confirmed", true}},
                               2,
                               "Sync complete\r\nErase begin\r\nBramlet communication error\r\n"},
                    UnplugCase{"AtTheEraseCommand",
                               {{"unplug_at", "erase"}},
                               0,
                               "Sync complete\r\nErase begin\r\nBramlet communication error\r\n"},
                    UnplugCase{"MidTransfer",
                               {{"record_fault", "unplug"}, {"record_fault_at", 40}},
                               0,
                               TRANSFER_LINES + "Bramlet communication error\r\n"},
                    UnplugCase{"DuringEndlessEndRetries",
                               {{"end_never_confirmed", true}},
                               4,
                               TRANSFER_LINES +
                                   "Firmware transfer complete\r\nBramlet communication error\r\n"},
                    UnplugCase{
                        "AtTheEndCommand",
                        {{"unplug_at", "end"}},
                        0,
                        TRANSFER_LINES +
                            "Firmware transfer complete\r\nBramlet communication error\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
