// The KQ-VTR target driven directly through its seam: its report, whole database and firmware
// sessions, its answers and their times, the erased firmware, bad database records, and the
// switches that show in a session.
#include <gtest/gtest.h>

#include <memory>

#include "sim/target/KqvtrTarget.h"
#include "tests/sim/target/HexLines.h"
#include "tests/sim/target/ReplyLines.h"
#include "tests/sim/target/TargetDriver.h"

namespace {

constexpr std::uint8_t KQVTR_QUERY = 0x01;
constexpr std::uint8_t GENERIC_QUERY = 0x02;
constexpr std::size_t BLOCK = 10;

const std::string KQVTR_REPORT = "[info<btldr>B2][info<KQ-VTR>1.07][info<db>0031]";
const std::string OK = "[res<update>ok]";
const std::string NEXT = "[res<update>next]";
const std::string BAD_PARSE = "[res<update>bad parse]";

std::string Report(const std::string& firmware, const std::string& database) {
    return "[info<btldr>B2][info<KQ-VTR>" + firmware + "][info<db>" + database + "]";
}

nlohmann::json Object(const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json object = {
        {"model", "KQ-VTR"}, {"bootloader", "B2"}, {"firmware", "1.07"}, {"database", "0031"}};
    if (extra.is_object()) {
        object.update(extra);
    }
    return object;
}

// The host's acknowledgements: the firmware session takes "ok" with or without its line feed,
// the database session only with it.
bool FirmwareAck(const std::string& answer) {
    return answer == OK_LINE || answer == OK || answer == NEXT;
}
bool DatabaseAck(const std::string& answer) {
    return answer == OK_LINE || answer == NEXT;
}

// An image with a version tag, 90 bytes: 23 data records and the end record, so blocks of 10,
// 10 and 4.
std::vector<std::uint8_t> TaggedImage(const std::string& version) {
    std::string text = "$VER:" + version + std::string(1, '\0');
    std::vector<std::uint8_t> image(text.begin(), text.end());
    for (std::size_t i = image.size(); i < 90; ++i) {
        image.push_back(static_cast<std::uint8_t>(i * 7));
    }
    return image;
}

// What the host sends in a session of each kind.
struct SessionKind {
    bool erase;
    std::vector<std::string> (*file)(const std::vector<std::uint8_t>&);
    bool (*isAck)(const std::string&);
};

constexpr SessionKind DATABASE{false, DatabaseFile, DatabaseAck};
constexpr SessionKind FIRMWARE{true, HexFile, FirmwareAck};

// Sync, file information, the erase for firmware, then the paced transfer of the image.
std::vector<std::string> Transfer(CTargetDriver& host, const SessionKind& kind,
                                  const std::vector<std::uint8_t>& image) {
    host.BeginSession();
    if (kind.erase) {
        host.Write("[cmd<erase>]\n");
    }
    return host.PacedTransfer(kind.file(image), BLOCK, kind.isAck);
}

struct KqvtrLatchCase {
    const char* name;
    void (*drive)(CTargetDriver&);
    bool reports;
    bool listens;
};

void PrintTo(const KqvtrLatchCase& c, std::ostream* os) {
    *os << c.name;
}

class KqvtrTargetLatch : public ::testing::TestWithParam<KqvtrLatchCase> {};

TEST_P(KqvtrTargetLatch, ReportsThreeVersionsOnSelectOneOnly) {
    CKqvtrTarget target(ReadTargetSettings(Object()));
    CTargetDriver host(target);
    host.PowerOn();
    GetParam().drive(host);
    EXPECT_EQ(host.output.Text(), GetParam().reports ? KQVTR_REPORT : "");
    EXPECT_EQ(target.IsListening(), GetParam().listens);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, KqvtrTargetLatch,
    ::testing::Values(
        KqvtrLatchCase{"KqvtrQuery", [](CTargetDriver& h) { h.InformationQuery(KQVTR_QUERY); }, true,
                  false},
        KqvtrLatchCase{"GenericQuery", [](CTargetDriver& h) { h.InformationQuery(GENERIC_QUERY); },
                  false, false},
        KqvtrLatchCase{"SyncPreamble", [](CTargetDriver& h) { h.SyncPreamble(); }, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KqvtrTarget, FactoryChoosesItForKqvtrWithItsDefaultVersions) {
    std::unique_ptr<ISimTarget> target = CreateSimTarget({{"model", "KQ-VTR"}});
    ASSERT_NE(dynamic_cast<CKqvtrTarget*>(target.get()), nullptr);
    CTargetDriver host(*target);
    host.PowerOn();
    host.InformationQuery(KQVTR_QUERY);
    EXPECT_EQ(host.output.Text(), KQVTR_REPORT);
    EXPECT_EQ(dynamic_cast<CKqvtrTarget*>(CreateSimTarget({{"model", "KQ-VTRX"}}).get()), nullptr);
}

struct SessionCase {
    const char* name;
    SessionKind kind;
    std::string firmware;
    std::string database;
};

void PrintTo(const SessionCase& c, std::ostream* os) {
    *os << c.name;
}

class KqvtrTargetSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(KqvtrTargetSession, ReceivesTheImageThenReportsAndSavesItsVersion) {
    const SessionCase& c = GetParam();
    CKqvtrTarget target(ReadTargetSettings(Object()));
    CTargetDriver host(target);
    std::vector<std::uint8_t> image = TaggedImage(c.kind.erase ? c.firmware : c.database);
    EXPECT_EQ(Transfer(host, c.kind, image),
              (std::vector<std::string>{OK_LINE, OK_LINE, OK_LINE, COMPLETE}));
    host.Write("[cmd<update>end]");
    EXPECT_EQ(host.output.Text(), END);

    EXPECT_EQ(c.kind.erase ? target.Image() : target.Database(), image);
    EXPECT_TRUE((c.kind.erase ? target.Database() : target.Image()).empty());
    EXPECT_EQ(target.FirmwareVersion(), c.firmware);
    EXPECT_EQ(target.DatabaseVersion(), c.database);
    host.output.Clear();
    host.InformationQuery(KQVTR_QUERY);
    EXPECT_EQ(host.output.Text(), Report(c.firmware, c.database));
    nlohmann::json saved = nlohmann::json::object();
    target.SaveState(saved);
    EXPECT_EQ(
        saved,
        (nlohmann::json{{"bootloader", "B2"}, {"firmware", c.firmware}, {"database", c.database}}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, KqvtrTargetSession,
                         ::testing::Values(SessionCase{"Database", DATABASE, "1.07", "0040"},
                                           SessionCase{"Firmware", FIRMWARE, "2.00", "0031"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KqvtrTarget, DatabaseAtAnAddressKeepsItsBase) {
    CKqvtrTarget target(ReadTargetSettings(Object()));
    CTargetDriver host(target);
    host.BeginSession();
    host.Write("[cmd<update>start]");
    host.SendRecords({DatabaseLine(HexLine(0, 0x04, {0x00, 0x02})),
                      DatabaseLine(HexLine(0x0010, 0x00, {0xAB, 0xCD})), DatabaseLine(HEX_EOF)});
    EXPECT_EQ(target.DatabaseBase(), 0x00020010u);
    EXPECT_EQ(target.Database(), (std::vector<std::uint8_t>{0xAB, 0xCD}));
}

struct AnswerCase {
    const char* name;
    nlohmann::json switches;
    SessionKind kind;
    std::vector<std::string> answers;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class KqvtrTargetAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(KqvtrTargetAnswers, PaceTheHostsTransfer) {
    const AnswerCase& c = GetParam();
    CKqvtrTarget target(ReadTargetSettings(Object(c.switches)));
    CTargetDriver host(target);
    EXPECT_EQ(Transfer(host, c.kind, TaggedImage("0040")), c.answers);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, KqvtrTargetAnswers,
    ::testing::Values(
        AnswerCase{"OkWithoutLineFeedServesFirmware",
                   {{"ok_line_feed", false}},
                   FIRMWARE,
                   {OK, OK, OK, COMPLETE}},
        // The database session waits for the line feed and times out.
        AnswerCase{"OkWithoutLineFeedStallsDatabase", {{"ok_line_feed", false}}, DATABASE, {OK}},
        AnswerCase{"NextForDatabase",
                   {{"block_reply", "next"}},
                   DATABASE,
                   {OK_LINE, NEXT, NEXT, COMPLETE}},
        AnswerCase{"NextForFirmware",
                   {{"block_reply", "next"}, {"ok_line_feed", false}},
                   FIRMWARE,
                   {OK, NEXT, NEXT, COMPLETE}},
        // The host takes "bad parse" for a silent poll; the target says nothing more.
        AnswerCase{"BadParseAtRecord12",
                   {{"record_fault", "bad parse"}, {"record_fault_at", 12}},
                   DATABASE,
                   {OK_LINE, OK_LINE, BAD_PARSE}},
        AnswerCase{"SilenceAtRecord21",
                   {{"record_fault", "silence"}, {"record_fault_at", 21}},
                   FIRMWARE,
                   {OK_LINE, OK_LINE, OK_LINE}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each message as "text@ms" after the command.
std::vector<std::string> Timed(const CTargetDriver& host) {
    std::vector<std::string> timed;
    for (const SentMessage& m : host.output.messages) {
        timed.push_back(m.text + "@" + std::to_string((m.at - host.now) / 1000));
    }
    return timed;
}

struct KqvtrReplyCase {
    const char* name;
    nlohmann::json switches;
    std::string command;
    std::vector<std::string> replies;
};

void PrintTo(const KqvtrReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class KqvtrTargetReply : public ::testing::TestWithParam<KqvtrReplyCase> {};

TEST_P(KqvtrTargetReply, AnswersCommandAtItsTime) {
    CKqvtrTarget target(ReadTargetSettings(Object(GetParam().switches)));
    CTargetDriver host(target);
    host.PowerOn();
    host.SyncPreamble();
    host.output.Clear();
    host.Write(GetParam().command);
    EXPECT_EQ(Timed(host), GetParam().replies);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, KqvtrTargetReply,
    ::testing::Values(
        KqvtrReplyCase{"Sync", {}, "[cmd<sync>]\n", {SYNC_OK + "@2"}},
        // After the host's one read, 50 ms after the command.
        KqvtrReplyCase{"LateSync", {{"late_sync_reply", true}}, "[cmd<sync>]\n", {SYNC_OK + "@150"}},
        KqvtrReplyCase{"EarlyEraseReply",
                  {{"early_erase_reply", true}},
                  "[cmd<sync>]\n",
                  {SYNC_OK + "@2", ERASE_OK + "@2"}},
        KqvtrReplyCase{"EarlyEraseReplyFollowsLateSync",
                  {{"early_erase_reply", true}, {"late_sync_reply", true}},
                  "[cmd<sync>]\n",
                  {SYNC_OK + "@150", ERASE_OK + "@150"}},
        KqvtrReplyCase{"EarlyEraseReplyNeedsTheSyncAnswer",
                  {{"early_erase_reply", true}, {"no_sync_reply", true}},
                  "[cmd<sync>]\n",
                  {}},
        KqvtrReplyCase{"EraseAfterEarlyReply",
                  {{"early_erase_reply", true}, {"erase_ms", 800}},
                  "[cmd<erase>]\n",
                  {ERASE_OK + "@800"}},
        KqvtrReplyCase{"UpdateStart", {{"reply_ms", 5}}, "[cmd<update>start]", {OK_LINE + "@5"}},
        KqvtrReplyCase{"UpdateStartWithoutLineFeed",
                  {{"ok_line_feed", false}},
                  "[cmd<update>start]",
                  {OK + "@2"}},
        KqvtrReplyCase{"FileSizeUnanswered", {}, "[info<file_size>16A2]\n", {}},
        KqvtrReplyCase{"OkBeforeStart",
                  {{"ok_before_start", true}},
                  "[info<file_size>16A2]\n",
                  {OK_LINE + "@2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KqvtrTarget, EarlyEraseReplyErasesNothing) {
    CKqvtrTarget target(ReadTargetSettings(Object({{"early_erase_reply", true}})));
    CTargetDriver host(target);
    host.BeginSession();
    EXPECT_EQ(target.FirmwareVersion(), "1.07");
    // No erase command came: the transfer is a database one.
    host.Write("[cmd<update>start]");
    host.SendRecords(DatabaseFile(TaggedImage("0040")));
    EXPECT_EQ(target.Database(), TaggedImage("0040"));
}

std::string Saved(const CKqvtrTarget& target, const char* key) {
    nlohmann::json saved = nlohmann::json::object();
    target.SaveState(saved);
    return saved.value(key, "missing");
}

TEST(KqvtrTarget, FirmwareEraseEmptiesTheFirmwareVersionDatabaseSessionsEraseNothing) {
    CKqvtrTarget target(ReadTargetSettings(Object()));
    CTargetDriver host(target);
    std::vector<std::string> half = DatabaseFile(TaggedImage("0040"));
    half.resize(half.size() / 2);
    host.BeginSession();
    host.Write("[cmd<update>start]");
    host.SendRecords(half);
    host.Write("[cmd<update>end]");
    EXPECT_EQ(target.FirmwareVersion(), "1.07") << "an incomplete database session";
    EXPECT_EQ(target.DatabaseVersion(), "0031");

    host.BeginSession();
    host.Write("[cmd<erase>]\n[cmd<update>end]");
    host.output.Clear();
    host.InformationQuery(KQVTR_QUERY);
    EXPECT_EQ(host.output.Text(), Report("", "0031"));
    EXPECT_EQ(Saved(target, "firmware"), "");

    Transfer(host, DATABASE, TaggedImage("0040"));
    host.Write("[cmd<update>end]");
    EXPECT_EQ(target.DatabaseVersion(), "0040");
    EXPECT_EQ(target.FirmwareVersion(), "") << "a database does not give back the firmware";
    EXPECT_EQ(Saved(target, "database"), "0040");
}

struct BadRecordCase {
    const char* name;
    SessionKind kind;
    std::string line;
    std::string seen;
};

void PrintTo(const BadRecordCase& c, std::ostream* os) {
    *os << c.name;
}

class KqvtrTargetRecord : public ::testing::TestWithParam<BadRecordCase> {};

// Three good records, the line under test, the end record, then the update end.
TEST_P(KqvtrTargetRecord, IsRefusedOrPassedOver) {
    const BadRecordCase& c = GetParam();
    CKqvtrTarget target(ReadTargetSettings(Object()));
    CTargetDriver host(target);
    host.BeginSession();
    if (c.kind.erase) {
        host.Write("[cmd<erase>]\n");
    }
    host.Write("[cmd<update>start]");
    std::vector<std::string> lines = c.kind.file(std::vector<std::uint8_t>(12, 0x3C));
    lines.insert(lines.end() - 1, c.line);
    host.output.Clear();
    host.SendRecords(lines);
    host.Write("[cmd<update>end]");
    EXPECT_EQ(host.output.Text(), c.seen);
    EXPECT_EQ(target.DatabaseVersion(), "0031");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KqvtrTargetRecord,
    ::testing::Values(
        BadRecordCase{"DatabaseChecksum", DATABASE, DatabaseLine(HexLine(0x20, 0, {1, 2}, 1)),
                      "[res<update>error]kdx-cksum"},
        BadRecordCase{"DatabaseLengthDisagrees", DATABASE, ">0400300002337A1D", BAD_PARSE},
        BadRecordCase{"DatabaseNonHexDigit", DATABASE, ">03003000G2337A1E", BAD_PARSE},
        BadRecordCase{"FirmwareChecksum", FIRMWARE, HexLine(0x20, 0, {1, 2}, 1),
                      "[res<update>error]kmx-cksum"},
        // Records of the other kind are no records of this transfer.
        BadRecordCase{"FirmwareRecordInDatabase", DATABASE, HexLine(0x20, 0, {1, 2}, 1),
                      COMPLETE + END},
        BadRecordCase{"DatabaseRecordInFirmware", FIRMWARE,
                      DatabaseLine(HexLine(0x20, 0, {1, 2}, 1)), COMPLETE + END}),
    [](const auto& info) { return std::string(info.param.name); });

struct SwitchCase {
    const char* name;
    nlohmann::json switches;
    SessionKind kind;
    std::string seen;
    bool unplugged;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class KqvtrFaultSwitch : public ::testing::TestWithParam<SwitchCase> {};

// One session with all its packets sent at once: 12 data records and the end record.
TEST_P(KqvtrFaultSwitch, ShowsInSession) {
    const SwitchCase& c = GetParam();
    std::unique_ptr<ISimTarget> target = CreateSimTarget(Object(c.switches));
    CTargetDriver host(*target);
    // The session stops where the dongle disappears, as the link would.
    auto run = [&](const std::string& text) {
        if (!host.output.Unplugged()) {
            host.Write(text);
        }
    };
    host.PowerOn();
    host.SyncPreamble();
    run("[cmd<sync>]\n");
    if (c.kind.erase) {
        run("[cmd<erase>]\n");
    }
    run("[cmd<update>start]");
    for (const std::string& line : c.kind.file(std::vector<std::uint8_t>(48, 0x11))) {
        run("[" + line + "]");
    }
    run("[cmd<update>end]");
    EXPECT_EQ(host.output.Text(), c.seen);
    EXPECT_EQ(host.output.Unplugged(), c.unplugged);
}

const std::string DATABASE_RUN = OK_LINE + OK_LINE + COMPLETE + END;
const std::string FIRMWARE_RUN = ERASE_OK + DATABASE_RUN;

INSTANTIATE_TEST_SUITE_P(
    Switches, KqvtrFaultSwitch,
    ::testing::Values(
        SwitchCase{"Database", {}, DATABASE, KQVTR_REPORT + SYNC_OK + DATABASE_RUN, false},
        SwitchCase{"Firmware", {}, FIRMWARE, KQVTR_REPORT + SYNC_OK + FIRMWARE_RUN, false},
        SwitchCase{"Silent", {{"silent", true}}, DATABASE, "", false},
        SwitchCase{"WrongModel",
                   {{"wrong_model", "KM7-HS21"}},
                   DATABASE,
                   "[info<btldr>B2][info<KM7-HS21>1.07][info<db>0031]" + SYNC_OK + DATABASE_RUN,
                   false},
        SwitchCase{
            "NoSyncReply", {{"no_sync_reply", true}}, DATABASE, KQVTR_REPORT + DATABASE_RUN, false},
        SwitchCase{"EarlyEraseReply",
                   {{"early_erase_reply", true}},
                   FIRMWARE,
                   KQVTR_REPORT + SYNC_OK + ERASE_OK + FIRMWARE_RUN,
                   false},
        SwitchCase{"EraseNeverConfirmed",
                   {{"erase_never_confirmed", true}},
                   FIRMWARE,
                   KQVTR_REPORT + SYNC_OK + DATABASE_RUN,
                   false},
        SwitchCase{"EndNeverConfirmed",
                   {{"end_never_confirmed", true}},
                   DATABASE,
                   KQVTR_REPORT + SYNC_OK + OK_LINE + OK_LINE + COMPLETE,
                   false},
        SwitchCase{"InnerAtRecord3",
                   {{"record_fault", "inner"}, {"record_fault_at", 3}},
                   DATABASE,
                   KQVTR_REPORT + SYNC_OK + OK_LINE + "[res<update>inner]",
                   false},
        SwitchCase{"UnplugAtRecord11",
                   {{"record_fault", "unplug"}, {"record_fault_at", 11}},
                   FIRMWARE,
                   KQVTR_REPORT + SYNC_OK + ERASE_OK + OK_LINE + OK_LINE,
                   true},
        SwitchCase{"UnplugAtSync", {{"unplug_at", "sync"}}, DATABASE, KQVTR_REPORT, true},
        SwitchCase{"UnplugAtErase", {{"unplug_at", "erase"}}, FIRMWARE, KQVTR_REPORT + SYNC_OK, true},
        SwitchCase{"UnplugAtEnd",
                   {{"unplug_at", "end"}},
                   DATABASE,
                   KQVTR_REPORT + SYNC_OK + OK_LINE + OK_LINE + COMPLETE,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
