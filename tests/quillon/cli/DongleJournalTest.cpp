// quillon-cli dongle-update in the system journal (Bramlet Update's runs take the same path): one
// entry with exactly the expected fields for a run that reached a dongle, none for a run that did
// not, and the run's outcome whatever the journal does with it.
#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/journal/RecordingJournal.h"
#include "quillon/cli/CliOutcome.h"
#include "tests/quillon/cli/CliFixture.h"

namespace {

using Json = nlohmann::json;

// The one simulated dongle most cases plug in, given only its serial number, which the entries
// expect in MESSAGE and QUILLON_SERIAL.
const Json OLD_DONGLE = {{"serial", "0010000001"}};

class DongleJournalTest : public CliRunTest {
protected:
    // The recording journal is installed after the base setup, so every run in the test sends its
    // entries into journal for the test to compare.
    void SetUp() override {
        CliRunTest::SetUp();
        InstallJournal(&journal);
    }
    void TearDown() override {
        // Uninstalled before the base teardown, so no installed pointer to journal outlives the
        // fixture that owns it.
        InstallJournal(nullptr);
        CliRunTest::TearDown();
    }

    // The simulator's state: its dongles and the configuration library's faults.
    void PlugState(const Json& state) { CTempDir::Write(StatePath(), state.dump()); }

    // Collects the entries each run sends; Refuse makes it fail instead.
    CRecordingJournal journal;
};

// One run: the simulator state to plug in, the exit code expected and the one entry expected,
// compared whole, so an extra or missing field fails the case.
struct DongleJournalCase {
    const char* name;
    Json state;
    int code;
    std::optional<JournalEntry> entry;  // nothing: no entry at all
};

// Lets gtest name a failing case by its name rather than dump the struct's bytes.
void PrintTo(const DongleJournalCase& c, std::ostream* os) {
    *os << c.name;
}

// The entry names the parameters file by its absolute path, though the run is given PARAMETERS as
// it stands.
const std::string FILE_PATH = std::filesystem::absolute(PARAMETERS).string();

// The message counts match the QUILLON_VALUE lines: in Updated, Device Version, Port, PID and
// Serial Number are written and Bus Power, Product String and VID already held, giving 4 written,
// 3 held; in WriteFailed, PID fails after 2 writes and Serial Number is held back, giving 2, 1, 1,
// 3. Priority 6 is syslog's informational level and 3 its error level.
const DongleJournalCase DONGLE_JOURNAL_CASES[] = {
    {"Updated",
     {{"dongles", {OLD_DONGLE}}},
     EXIT_OK,
     JournalEntry{
         {"MESSAGE",
          "Dongle 0010000001 configuration updated: 4 written, 3 held (deviceparameters.txt)"},
         {"PRIORITY", "6"},
         {"SYSLOG_IDENTIFIER", "quillon"},
         {"QUILLON_KIND", "dongle"},
         {"QUILLON_SERIAL", "0010000001"},
         {"QUILLON_DONGLE", "1"},
         {"QUILLON_FILE", FILE_PATH},
         {"QUILLON_DEVICE_VERSION_BEFORE", "1.0"},
         {"QUILLON_DEVICE_VERSION_AFTER", "2.0"},
         {"QUILLON_SERIAL_AFTER", "0020000100"},
         {"QUILLON_OUTCOME", "updated"},
         {"QUILLON_SECONDS", "0.2"},
         {"QUILLON_VALUE", "[Bus Power] 50: already held"},
         {"QUILLON_VALUE", "[Device Version] 2.0: written (was 1.0), read back"},
         {"QUILLON_VALUE", "[Product String] Bramlet: already held"},
         {"QUILLON_VALUE", "[Port] 54CEFFCB54CE00: written (was 00000000000000), read back"},
         {"QUILLON_VALUE", "[VID] 10C4: already held"},
         {"QUILLON_VALUE", "[PID] EA61: written (was EA60), read back"},
         {"QUILLON_VALUE", "[Serial Number] 0020000100: written (was 0010000001), read back"},
         {"QUILLON_SIMULATED", "true"},
     }},
    // The PID's write fails: nothing more is written and the chip is not reset or read again.
    {"WriteFailed",
     {{"config_faults", {{"SetPid", 2}}}, {"dongles", {OLD_DONGLE}}},
     EXIT_SESSION_FAILED,
     JournalEntry{
         {"MESSAGE",
          "Dongle 0010000001 configuration failed: 2 written, 1 failed, 1 held-back, 3 held "
          "(deviceparameters.txt)"},
         {"PRIORITY", "3"},
         {"SYSLOG_IDENTIFIER", "quillon"},
         {"QUILLON_KIND", "dongle"},
         {"QUILLON_SERIAL", "0010000001"},
         {"QUILLON_DONGLE", "1"},
         {"QUILLON_FILE", FILE_PATH},
         {"QUILLON_DEVICE_VERSION_BEFORE", "1.0"},
         {"QUILLON_OUTCOME", "failed"},
         {"QUILLON_SECONDS", "0"},
         {"QUILLON_VALUE", "[Bus Power] 50: already held"},
         {"QUILLON_VALUE", "[Device Version] 2.0: written (was 1.0)"},
         {"QUILLON_VALUE", "[Product String] Bramlet: already held"},
         {"QUILLON_VALUE", "[Port] 54CEFFCB54CE00: written (was 00000000000000)"},
         {"QUILLON_VALUE", "[VID] 10C4: already held"},
         {"QUILLON_VALUE",
          "[PID] EA61: write failed: the value was refused before it was sent (status 2, "
          "INVALID_PARAMETER)"},
         {"QUILLON_VALUE",
          "[Serial Number] 0020000100: not written: a write before it failed or was not "
          "confirmed"},
         {"QUILLON_SIMULATED", "true"},
     }},
    // A one-time programmable part is left untouched: nothing of it was read.
    {"ChipLeftUntouched",
     {{"dongles", {{{"serial", "0010000001"}, {"part_number", 4}}}}},
     EXIT_SESSION_FAILED,
     JournalEntry{
         {"MESSAGE", "Dongle 1 configuration failed: nothing written (deviceparameters.txt)"},
         {"PRIORITY", "3"},
         {"SYSLOG_IDENTIFIER", "quillon"},
         {"QUILLON_KIND", "dongle"},
         {"QUILLON_DONGLE", "1"},
         {"QUILLON_FILE", FILE_PATH},
         {"QUILLON_OUTCOME", "failed"},
         {"QUILLON_SECONDS", "0"},
         {"QUILLON_SIMULATED", "true"},
     }},
    {"NoDongle", {{"dongles", Json::array()}}, EXIT_NO_DONGLE, std::nullopt},
};

class DongleJournalEntryTest : public DongleJournalTest,
                               public testing::WithParamInterface<DongleJournalCase> {};

TEST_P(DongleJournalEntryTest, HoldsExactlyTheRunsFields) {
    const DongleJournalCase& c = GetParam();
    PlugState(c.state);
    // The run's error stream is printed when the exit code differs, to show why.
    EXPECT_EQ(Run({"dongle-update", "--params", PARAMETERS}), c.code) << err.str();
    if (c.entry) {
        // ASSERT, so entries[0] is never read from an empty list.
        ASSERT_EQ(journal.entries.size(), 1u);
        EXPECT_EQ(journal.entries[0], *c.entry);
    } else {
        // A run that found no dongle sends no entry at all.
        EXPECT_TRUE(journal.entries.empty());
    }
}

// Each instance is named by its case's name.
INSTANTIATE_TEST_SUITE_P(Cases, DongleJournalEntryTest, testing::ValuesIn(DONGLE_JOURNAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DongleJournalTest, RefusedParametersFileReachesNoDongleAndSendsNothing) {
    PlugState({{"dongles", {OLD_DONGLE}}});
    // A parameters file the run refuses ends it with EXIT_BAD_USAGE before any dongle is reached,
    // so there is nothing to journal.
    EXPECT_EQ(Run({"dongle-update", "--params", dir.Put("parameters.txt", "[VID]\n?10C4\n")}),
              EXIT_BAD_USAGE);
    EXPECT_TRUE(journal.entries.empty());
}

TEST_F(DongleJournalTest, JournalThatRefusesLeavesTheRunAsItWasButForOneLine) {
    // The journal fails each entry with the negated errno, as a refused connection.
    journal.Refuse(-ECONNREFUSED);
    PlugState({{"dongles", {OLD_DONGLE}}});
    // The failure line goes to the process's own standard error, not to err, so it is captured
    // there.
    testing::internal::CaptureStderr();
    const int code = Run({"dongle-update", "--params", PARAMETERS, "--json"});
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, EXIT_OK);
    EXPECT_EQ(OutJson()["outcome"], "updated");
    EXPECT_EQ(err.str(), "");
    // The dongle was still written: the simulator state holds the new serial.
    EXPECT_EQ(State()["dongles"][0]["serial"], "0020000100");
    // program_invocation_short_name is glibc's short name of the running program, so the line
    // begins with the test binary's name and ends with the errno's text.
    EXPECT_EQ(said, std::string(program_invocation_short_name) +
                        ": dongle update not sent to the system journal: Connection refused\n");
}

}  // namespace
