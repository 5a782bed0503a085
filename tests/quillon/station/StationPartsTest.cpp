// The station's parts that need no dongle: the hash that pins a file, the profile's refusals,
// what a target's report says, the order of versions, the record's journal entry and the
// history's CSV form.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quillon/cli/HistoryCsv.h"
#include "quillon/station/Sha256.h"
#include "quillon/station/StationProfile.h"
#include "quillon/station/StationRecords.h"
#include "quillon/station/UnitProbe.h"
#include "tests/support/KmxImage.h"
#include "tests/support/TempDir.h"

namespace {

// Reinterprets the string's characters as unsigned bytes in place, so a test can hash literal text
// and file contents the same way and compare the hex digests with what the profile code reports.
std::string Sha(const std::string& text) {
    return Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A dongle parameters file Bramlet Update takes.
const std::string PARAMETERS =
    "[Bus Power]\n?50\n[Device Version]\n?2.0\n[Product String]\n?Bramlet\n[VID]\n?10C4\n"
    "[PID]\n?EA61\n[Serial Number]\n?0020000100\n[Port]\n?0\n";

// The profile's keys that pin a dongle parameters file by name and checksum.
std::string DongleParameters(const std::string& sha) {
    // Yields a fragment ending in a comma and a space, so it is spliced in just before "models"
    // inside a profile object. The caller passes the checksum, which lets a case pin a wrong one,
    // such as 64 zeros, to see the refusal.
    return R"("dongle_parameters": "deviceparameters.txt", "dongle_parameters_sha256": ")" + sha +
           R"(", )";
}

// The cases span the edges of the 64-byte block: no input at all, a short input, 56 bytes, and a
// million bytes, which is 15625 full blocks and then padding.
TEST(StationSha256, MatchesTheStandardsVectorsAcrossBlockEdges) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the padding needs a block of its own.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // Streaming the input's size, not the input, names the failing case without printing a
        // million characters.
        EXPECT_EQ(Sha(c.input), c.digest) << c.input.size();
    }
}

// A profile folder with one KM7-HS21 firmware file, and a profile text built around it.
class StationProfileTest : public ::testing::Test {
protected:
    // Both files go into the share folder before any profile is loaded, so each test's profile can
    // name them by their bare file names.
    StationProfileTest() {
        firmware = MakeKmxImage("KM7-HS21", "1.05", 256).kmx;
        dir.Put("KM7-HS21-1.05.kmx", firmware);
        dir.Put("deviceparameters.txt", PARAMETERS);
        // The private copies go where this test can see them.
        const char* was = std::getenv("XDG_RUNTIME_DIR");
        // XDG_RUNTIME_DIR belongs to the whole process, so the previous value is kept here and put
        // back by the destructor. Without that, later tests in the same binary would put their
        // private copies in this fixture's folder.
        runtimeWas = was != nullptr ? std::optional<std::string>(was) : std::nullopt;
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    }
    ~StationProfileTest() override {
        // When the variable was unset before, it is unset again rather than set to an empty
        // string.
        if (runtimeWas) {
            setenv("XDG_RUNTIME_DIR", runtimeWas->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    std::variant<StationProfile, std::string> Load(const std::string& profile) {
        // Each call overwrites profile.json in the same folder, so the cases in a loop never see
        // one another's profiles.
        return LoadStationProfile(dir.Put("profile.json", profile));
    }

    // An empty sha means the hash of the current firmware, taken at call time. The extra text must
    // begin with a comma, because it goes after the version: Model(R"(, "speed": 1)") ends in
    // "version": "1.05", "speed": 1}.
    std::string Model(const std::string& extra = "", const std::string& sha = "",
                      const std::string& version = "1.05") {
        return R"("KM7-HS21": {"firmware": "KM7-HS21-1.05.kmx", "sha256": ")" +
               (sha.empty() ? Sha(firmware) : sha) + R"(", "version": ")" + version + "\"" + extra +
               "}";
    }

    CTempDir dir;
    // Kept apart from dir so that its emptiness after a refusal shows that no private copy was
    // left behind.
    CTempDir runtime;
    std::optional<std::string> runtimeWas;
    std::string firmware;
};

TEST_F(StationProfileTest, AGoodProfileIsReadWithItsFileCopiedPrivately) {
    auto loaded = Load(R"({"station": "line-3", "jobs": 2, "retries": 0, "dongle_update": true, )" +
                       DongleParameters(Sha(PARAMETERS)) + R"("models": {)" + Model() + "}}");
    ASSERT_TRUE(std::holds_alternative<StationProfile>(loaded)) << std::get<std::string>(loaded);
    const StationProfile& profile = std::get<StationProfile>(loaded);
    EXPECT_EQ(profile.station, "line-3");
    EXPECT_EQ(profile.jobs, 2);
    EXPECT_EQ(profile.retries, 0);
    EXPECT_TRUE(profile.dongleUpdate);
    const PinnedModel& model = profile.models.at("KM7-HS21");
    EXPECT_EQ(model.firmware.sha256, Sha(firmware));
    EXPECT_EQ(CTempDir::Read(model.firmware.copy), firmware);
    // The folder of copies must be readable only by its owner, mode 0700, because the station
    // sends files from there, not from the share.
    struct stat info = {};
    ASSERT_EQ(stat(profile.copies.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_TRUE(profile.dongleParameters.has_value());
    EXPECT_EQ(CTempDir::Read(profile.dongleParameters->copy), PARAMETERS);
    // The share's files replaced afterwards change nothing the station sends or writes.
    dir.Put("KM7-HS21-1.05.kmx", MakeKmxImage("KM7-HS21", "1.05", 512).kmx);
    dir.Put("deviceparameters.txt", "[VID]\n?1234\n");
    EXPECT_EQ(CTempDir::Read(model.firmware.copy), firmware);
    EXPECT_EQ(CTempDir::Read(profile.dongleParameters->copy), PARAMETERS);
    // After RemoveCopies the whole folder of copies is gone, not only the files in it.
    RemoveCopies(profile);
    EXPECT_FALSE(std::filesystem::exists(profile.copies));
}

TEST_F(StationProfileTest, EveryFaultOfTheProfileIsRefusedWithItsReason) {
    // More than USB allows: Bramlet Update refuses it.
    const std::string tooMuchPower = [] {
        std::string text = PARAMETERS;
        // Only the "?50" under [Bus Power] becomes "?300". The rest of the file is unchanged, so
        // the refusal can only come from that value.
        return text.replace(text.find("?50"), 3, "?300");
    }();
    dir.Put("power.txt", tooMuchPower);
    const struct {
        std::string profile;
        const char* reason;
    } cases[] = {
        {R"({"station": "l", "models": {)" + Model("", std::string(64, '0')) + "}}", "SHA-256"},
        {R"({"station": "l", "models": {)" + Model("", "", "1.06") + "}}", "holds version 1.05"},
        {R"({"station": "l", "line": 3, "models": {)" + Model() + "}}", "unknown key \"line\""},
        {R"({"station": "l", "models": {)" + Model(R"(, "speed": 1)") + "}}",
         "unknown key \"speed\""},
        {R"({"station": "l", "models": {"KM9-XX": {"firmware": "KM7-HS21-1.05.kmx", "sha256": "0", "version": "1"}}})",
         "no such model"},
        {R"({"station": "l", "models": {)" +
             Model(R"(, "database": "x.kdx", "database_sha256": "0")") + "}}",
         "only the KQ-VTR has a database"},
        {R"({"station": "l", "jobs": 0, "models": {)" + Model() + "}}", "\"jobs\""},
        {R"({"station": "l", "jobs": 65, "models": {)" + Model() + "}}", "\"jobs\""},
        {R"({"station": "l", "retries": -1, "models": {)" + Model() + "}}", "\"retries\""},
        {R"({"station": "l", "dongle_update": 1, "models": {)" + Model() + "}}", "dongle_update"},
        // A dongle's configuration is written only from a pinned parameters file that checks.
        {R"({"station": "l", "dongle_update": true, "models": {)" + Model() + "}}",
         "\"dongle_parameters\""},
        {R"({"station": "l", "dongle_update": true, )" + DongleParameters(std::string(64, '0')) +
             R"("models": {)" + Model() + "}}",
         "deviceparameters.txt: SHA-256 is"},
        {R"({"station": "l", )" + DongleParameters(Sha(PARAMETERS)) + R"("models": {)" + Model() +
             "}}",
         "goes with \"dongle_update\": true"},
        {R"({"station": "l", "dongle_update": true, "dongle_parameters": "power.txt", )"
         R"("dongle_parameters_sha256": ")" +
             Sha(tooMuchPower) + R"(", "models": {)" + Model() + "}}",
         "power.txt: "},
        {R"({"station": "l", "allow_older": "yes", "models": {)" + Model() + "}}", "allow_older"},
        {R"({"models": {)" + Model() + "}}", "\"station\""},
        {R"({"station": "l", "models": {}})", "at least one model"},
        {R"({"station": "l", "models": {"yMOR": {"firmware": "none.kmx", "sha256": "0", "version": "1"}}})",
         "none.kmx"},
        {"{\"station\": ", "not JSON"},
    };
    // Each case must be refused, and its message must contain the expected substring. ASSERT stops
    // at the first profile that is accepted instead of reading a string out of a profile.
    for (const auto& c : cases) {
        auto loaded = Load(c.profile);
        ASSERT_TRUE(std::holds_alternative<std::string>(loaded)) << c.profile;
        EXPECT_NE(std::get<std::string>(loaded).find(c.reason), std::string::npos)
            << std::get<std::string>(loaded);
    }
    // A refused profile leaves no private copies behind.
    EXPECT_TRUE(std::filesystem::is_empty(runtime.Path()));
}

TEST_F(StationProfileTest, AFileTheUpdaterWouldRefuseIsRefusedThoughItsHashIsPinned) {
    // The text has the model and version but an incomplete data line. Its pinned hash still
    // matches, because firmware is replaced before Model() hashes it.
    const std::string damaged = "KM7-HS21 1.05\r\n:10400000FF\r\n";
    dir.Put("KM7-HS21-1.05.kmx", damaged);
    firmware = damaged;
    auto loaded = Load(R"({"station": "l", "models": {)" + Model() + "}}");
    ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
    // The reason begins with the file's name, which tells it apart from the "SHA-256" refusal of a
    // wrong hash.
    EXPECT_NE(std::get<std::string>(loaded).find("KM7-HS21-1.05.kmx: "), std::string::npos);
}

// An unknown model still counts as answered but gives an empty model. Empty input or noise counts
// as no answer at all. Only the KQ-VTR report carries a database version, in the third field of
// the set.
TEST(StationReport, TheModelAndVersionsComeFromTheTargetsOwnReport) {
    const struct {
        std::u16string report;
        bool answered;
        const char* model;
        VersionSet versions;
    } cases[] = {
        {u"[info<btldr>r6][info<KM7-HS21>1.04]", true, "KM7-HS21", {"r6", "1.04", {}}},
        {u"[info<btldr>r2][info<KQ-VTR>1.07][info<db>0032]",
         true,
         "KQ-VTR",
         {"r2", "1.07", "0032"}},
        {u"[info<btldr>r6][info<KM9-ZZ>1.00]", true, "", {}},
        {u"", false, "", {}},
        {u"noise", false, "", {}},
    };
    for (const auto& c : cases) {
        const UnitAnswer answer = ParseUnitReport(c.report);
        EXPECT_EQ(answer.answered, c.answered);
        EXPECT_EQ(answer.model, c.model);
        // Versions are checked only when a model was recognised; the cases leave them unspecified
        // otherwise.
        if (!std::string(c.model).empty()) {
            EXPECT_EQ(answer.versions, c.versions);
        }
    }
}

// Each dotted part is compared as a number: "1.10" is newer than "1.9" because 10 > 9, although a
// string comparison would say otherwise. "1.5" is not newer than "1.5.1", and an empty version is
// never newer.
TEST(StationVersions, NewerComparesDottedNumbersAsNumbers) {
    const struct {
        const char* version;
        const char* than;
        bool newer;
    } cases[] = {
        {"1.06", "1.05", true},  {"1.05", "1.05", false}, {"1.04", "1.05", false},
        {"1.10", "1.9", true},   {"2", "1.99", true},     {"0033", "0032", true},
        {"1.5", "1.5.1", false}, {"r7", "r6", true},      {"", "1.05", false},
    };
    for (const auto& c : cases) {
        // The message names both versions, so a failure shows which case it was.
        EXPECT_EQ(VersionIsNewer(c.version, c.than), c.newer) << c.version << " vs " << c.than;
    }
}

// Every field is filled except the reason. The journal test relies on that to see that an absent
// value leaves out its field.
UnitRecord PassedUnit() {
    UnitRecord record;
    record.station = "line-3";
    record.place = "1-2.1";
    record.serial = "0020001234";
    record.model = "KM7-HS21";
    record.bootloader = "r6";
    record.firmwareBefore = "1.04";
    record.firmwareAfter = "1.05";
    record.file = "KM7-HS21-1.05.kmx";
    record.sha256 = "ab12";
    record.attempts = 1;
    record.seconds = 3.5;
    record.outcome = UnitOutcome::Pass;
    record.time = "2026-01-02T03:04:05Z";
    record.simulated = true;
    return record;
}

TEST(StationRecord, TheJournalEntryCarriesStationAndSlot) {
    const JournalEntry entry = UnitEntry(PassedUnit());
    // Returns "(none)" when no field has the name, so an absent field is told apart from one with
    // an empty value.
    const auto value = [&](std::string_view name) {
        for (const JournalField& field : entry) {
            if (field.name == name) {
                return field.value;
            }
        }
        return std::string("(none)");
    };
    // The message reads station, slot, model, outcome, versions before and after, then the file
    // and the dongle's serial in parentheses.
    EXPECT_EQ(value("MESSAGE"),
              "line-3 1-2.1: KM7-HS21 pass 1.04 -> 1.05 (KM7-HS21-1.05.kmx, dongle 0020001234)");
    EXPECT_EQ(value("QUILLON_STATION"), "line-3");
    EXPECT_EQ(value("QUILLON_SLOT"), "1-2.1");
    EXPECT_EQ(value("QUILLON_SHA256"), "ab12");
    EXPECT_EQ(value("QUILLON_OUTCOME"), "pass");
    EXPECT_EQ(value("QUILLON_SIMULATED"), "true");
    EXPECT_EQ(value("QUILLON_REASON"), "(none)");  // no value, no field
}

TEST(StationRecord, CsvHoldsUnitsAndSessionsUnderOneHeadingSafelyQuoted) {
    const std::vector<std::string> heading = CsvHeading();
    const std::vector<std::string> unit = CsvValues(UnitRecordJson(PassedUnit()));
    // A unit's row has exactly one value per heading column, so the rows line up under the single
    // heading.
    ASSERT_EQ(unit.size(), heading.size());
    // Looks up a column's position by its heading name, so the checks do not depend on the order
    // of the columns.
    const auto column = [&](const std::vector<std::string>& row, const std::string& name) {
        return row[static_cast<std::size_t>(std::find(heading.begin(), heading.end(), name) -
                                            heading.begin())];
    };
    EXPECT_EQ(column(unit, "station"), "line-3");
    EXPECT_EQ(column(unit, "before"), "1.04");
    EXPECT_EQ(column(unit, "after"), "1.05");
    EXPECT_EQ(column(unit, "outcome"), "pass");
    EXPECT_EQ(column(unit, "seconds"), "3.5");
    EXPECT_EQ(column(unit, "dongle_updated"), "false");
    // A session entry has no station and no dongle_updated field. Its "before" value is an object,
    // not a string.
    const nlohmann::ordered_json session = {
        {"time", "t"},
        {"serial", "s"},
        {"model", "KQ-VTR"},
        {"kind", "database"},
        {"file", "d.kdx"},
        {"before", {{"firmware", "1"}, {"database", "0032"}}},
        {"after", nullptr},
        {"outcome", "failure"},
        {"result", "Update Failed"},
    };
    const std::vector<std::string> row = CsvValues(session);
    EXPECT_EQ(column(row, "station"), "");
    // For this database session the "before" column takes the database version, "0032", not the
    // firmware version "1".
    EXPECT_EQ(column(row, "before"), "0032");
    EXPECT_EQ(column(row, "reason"), "Update Failed");
    // A session gets an empty dongle_updated column, whereas a unit gets "false".
    EXPECT_EQ(column(row, "dongle_updated"), "");

    // Every line ends in CRLF. A field holding a comma, a quote or a newline is wrapped in quotes,
    // with inner quotes doubled. A field starting with = or @ gets a leading apostrophe, while
    // "-1.5" is left as it is.
    const struct {
        std::vector<std::string> fields;
        const char* line;
    } cases[] = {
        {{"a", "b c"}, "a,b c\r\n"},
        {{"x,y", "say \"hi\""}, "\"x,y\",\"say \"\"hi\"\"\"\r\n"},
        {{"two\nlines"}, "\"two\nlines\"\r\n"},
        {{"=cmd()", "-1.5", "@x"}, "'=cmd(),-1.5,'@x\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvLine(c.fields), c.line);
    }
}

}  // namespace
