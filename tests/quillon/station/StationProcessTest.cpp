// quillon-cli station on the real clock against a scratch simulator: units plugged one after
// another while it runs, each ending in one record with its outcome; its stop by signal; a
// profile refused before any dongle is touched; records that survive kill -9.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quillon/history/HistoryFile.h"
#include "quillon/station/Sha256.h"
#include "sim/SimStateFile.h"
#include "tests/support/KmxImage.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {
using Json = nlohmann::json;
// Long enough for a loaded sanitizer run; a passing run takes a second or two per unit.
constexpr auto RECORD_DEADLINE = std::chrono::seconds(60);

// A unit as the simulator's state file holds it: a dongle of its own and its target.
Json Unit(const std::string& serial, const Json& target) {
    return {{"serial", serial}, {"target", target}};
}

Json Target(const std::string& model, const std::string& firmware, Json faults = Json::object()) {
    Json target = {
        {"model", model}, {"bootloader", "r6"}, {"firmware", firmware}, {"erase_ms", 50}};
    target.update(faults);
    return target;
}

class StationProcessTest : public testing::Test {
protected:
    StationProcessTest() {
        const std::string image = MakeKmxImage("KM7-HS21", "1.05", 512).kmx;
        dir.Put("KM7-HS21-1.05.kmx", image);
        sha256 =
            Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
        WriteProfile(sha256);
        CTempDir::Write(StatePath(), R"({"dongles": []})");
    }
    ~StationProcessTest() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // With dongleUpdate, the sample dongle parameters pinned beside the firmware.
    void WriteProfile(const std::string& pin, int retries = 1, bool dongleUpdate = false) {
        std::string dongle = R"("dongle_update": false)";
        if (dongleUpdate) {
            const std::string parameters =
                CTempDir::Read(QUILLON_SAMPLES_DIR "/deviceparameters.txt");
            dir.Put("deviceparameters.txt", parameters);
            dongle = R"("dongle_update": true, "dongle_parameters": "deviceparameters.txt", )"
                     R"("dongle_parameters_sha256": ")" +
                     Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(parameters.data()),
                                         parameters.size())) +
                     "\"";
        }
        dir.Put(
            "profile.json",
            R"({"station": "line-3", "retries": )" + std::to_string(retries) + ", " + dongle +
                R"(, "jobs": 4, "models": {"KM7-HS21": {"firmware": "KM7-HS21-1.05.kmx", "sha256": ")" +
                pin + R"(", "version": "1.05"}}})");
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> Environment() const {
        return {{"BRAMLET_SIMULATOR", StatePath()},
                {"BRAMLET_SIM_TRACE", dir.File("sim.trace")},
                {"XDG_STATE_HOME", dir.File("state")},
                {"XDG_RUNTIME_DIR", dir.Path().string()}};
    }

    // Starts quillon-cli station --json in the background, its outputs into files.
    void Start() {
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies takes its station along
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(dir.File("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            // Where a dongle update finds its deviceparameters.txt.
            if (chdir(dir.Path().c_str()) != 0) {
                _exit(126);
            }
            for (const auto& [name, value] : Environment()) {
                setenv(name.c_str(), value->c_str(), 1);
            }
            execl(QUILLON_CLI_PATH, QUILLON_CLI_PATH, "station", "--json",
                  dir.File("profile.json").c_str(), nullptr);
            _exit(127);
        }
        ASSERT_GT(pid, 0);
    }

    // Sends the signal and waits for the end: the exit code, -1 when a signal ended it.
    int Stop(int signalNumber) {
        kill(pid, signalNumber);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The records printed so far, once there are count of them.
    std::vector<Json> AwaitRecords(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + RECORD_DEADLINE;
        std::vector<Json> records;
        do {
            records.clear();
            std::istringstream lines(CTempDir::Read(dir.File("stdout")));
            for (std::string line; std::getline(lines, line);) {
                records.push_back(Json::parse(line));
            }
            if (records.size() >= count) {
                return records;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << "no record " << count << "; stderr:\n"
                      << CTempDir::Read(dir.File("stderr"));
        return records;
    }

    // Replaces the dongles with these: a changed entry is a dongle unplugged and plugged again.
    // Faults of the simulated configuration library, by operation, come with them.
    void Plug(const std::vector<Json>& dongles, const Json& configFaults = nullptr) const {
        CSimStateFile state(StatePath());
        ASSERT_EQ(state.Modify([&](Json& root) {
            root["dongles"] = Json(dongles);
            root["config_faults"] = configFaults.is_null() ? Json::object() : configFaults;
        }),
                  SIM_FILE_OK);
    }

    std::size_t TraceCount(const std::string& text) const {
        const std::string trace = CTempDir::Read(dir.File("sim.trace"));
        std::size_t count = 0;
        for (std::size_t at = trace.find(text); at != std::string::npos;
             at = trace.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    std::string StatePath() const { return dir.File("bramlet.json"); }

    CTempDir dir;
    std::string sha256;
    pid_t pid = -1;
};

TEST_F(StationProcessTest, UnitsPluggedOneByOneGetOneRecordEachAndOnlyTheOutdatedOneIsWritten) {
    const struct {
        std::vector<Json> dongles;
        const char* serial;  // of the unit whose record comes
        const char* outcome;
        const char* reason;  // part of it
        int attempts;
        Json after;
    } units[] = {
        {{Unit("0020000001", Target("KM7-HS21", "1.04"))}, "0020000001", "pass", "", 1, "1.05"},
        {{Unit("0020000002", Target("KM7-HS21", "1.05"))}, "0020000002", "pass", "", 0, "1.05"},
        // The same dongle unplugged and plugged again: a new unit.
        {{Unit("0020000002", Target("KM7-HS21", "1.05", {{"leading_zeros", 1}}))},
         "0020000002",
         "pass",
         "",
         0,
         "1.05"},
        {{Unit("0020000003", Target("KM7-HS21", "1.06"))},
         "0020000003",
         "skipped",
         "newer",
         0,
         nullptr},
        {{Unit("0020000004", Target("yMOR", "1.20"))},
         "0020000004",
         "skipped",
         "not in the profile",
         0,
         nullptr},
        {{Unit("0020000005", Target("KM7-HS21", "1.04", {{"wrong_model", "KM9-ZZ"}}))},
         "0020000005",
         "skipped",
         "no known model",
         0,
         nullptr},
        // A dongle whose configuration is out of date (its serial number says so): untouched.
        {{Unit("0010000007", Target("KM7-HS21", "1.04"))},
         "0010000007",
         "skipped",
         "configuration update",
         0,
         nullptr},
        // The first unit again, plugged anew: a new unit, already current.
        {{Unit("0020000001", Target("KM7-HS21", "1.05"))}, "0020000001", "pass", "", 0, "1.05"},
    };
    Start();
    std::size_t expected = 0;
    for (const auto& unit : units) {
        Plug(unit.dongles);
        const std::vector<Json> records = AwaitRecords(++expected);
        ASSERT_EQ(records.size(), expected);
        const Json& record = records.back();
        EXPECT_EQ(record["serial"], unit.serial);
        EXPECT_EQ(record["station"], "line-3");
        EXPECT_EQ(record["slot"], "sim:1");
        EXPECT_EQ(record["outcome"], unit.outcome) << record.dump();
        EXPECT_NE(record["reason"].get<std::string>().find(unit.reason), std::string::npos)
            << record.dump();
        EXPECT_EQ(record["attempts"], unit.attempts);
        EXPECT_EQ(record["firmware_after"], unit.after);
        EXPECT_EQ(record["simulated"], true);
    }
    // A dongle another program holds: skipped, never opened.
    const int claim = open((StatePath() + ".dongle2.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(claim, LOCK_EX | LOCK_NB), 0);
    Plug({Unit("0020000001", Target("KM7-HS21", "1.05")),
          Unit("0020000006", Target("KM7-HS21", "1.04"))});
    // The first dongle's entry did not change: only the held one is new.
    const std::vector<Json> all = AwaitRecords(++expected);
    ASSERT_EQ(all.size(), expected);
    const Json& held = all.back();
    EXPECT_EQ(held["serial"], "0020000006");
    EXPECT_EQ(held["outcome"], "skipped");
    EXPECT_EQ(held["reason"], "dongle held by another program");
    close(claim);

    EXPECT_EQ(Stop(SIGINT), 0);
    EXPECT_NE(CTempDir::Read(dir.File("stderr")).find("Station line-3: 4 pass, 0 fail, 5 skipped"),
              std::string::npos);
    EXPECT_EQ(AwaitRecords(expected).size(), expected);  // nothing more on standard output
    // One session in all: no other unit was synchronised, let alone erased.
    EXPECT_EQ(TraceCount("tx [cmd<sync>]"), 1u);
    EXPECT_EQ(TraceCount("tx [cmd<erase>]"), 1u);
    // The same records in the history, whole.
    const HistoryContents history = ReadHistory(dir.File("state") + "/quillon/history.jsonl");
    EXPECT_EQ(history.skipped, 0u);
    std::size_t units_recorded = 0;
    for (const auto& record : history.records) {
        units_recorded += record.contains("station") ? 1 : 0;
    }
    EXPECT_EQ(units_recorded, expected);
}

// With dongle_update, an out-of-date dongle gets its configuration first (quillon-cli
// dongle-update with the profile's pinned parameters), then the unit its update; a dongle update
// that fails ends the unit as failed before anything is sent to the target.
TEST_F(StationProcessTest, AnOutOfDateDongleIsUpdatedFirstAndItsFailureFailsTheUnitUntouched) {
    WriteProfile(sha256, 0, true);
    constexpr int FAILED_STATUS = 0x08;  // the chip refuses the write
    const struct {
        const char* serial;  // plugged in
        Json configFaults;
        const char* outcome;
        const char* reason;       // part of it
        const char* serialAfter;  // in the record
        bool dongleUpdated;
        int attempts;
        Json after;
    } units[] = {
        {"0010000007", nullptr, "pass", "", "0020000100", true, 1, "1.05"},
        {"0010000008",
         {{"SetPid", FAILED_STATUS}},
         "fail",
         "dongle update failed",
         "0010000008",
         false,
         0,
         nullptr},
    };
    Start();
    std::size_t expected = 0;
    for (const auto& unit : units) {
        SCOPED_TRACE(unit.serial);
        Plug({Unit(unit.serial, Target("KM7-HS21", "1.04"))}, unit.configFaults);
        const std::vector<Json> records = AwaitRecords(++expected);
        ASSERT_EQ(records.size(), expected);
        const Json& record = records.back();
        EXPECT_EQ(record["outcome"], unit.outcome) << record.dump();
        EXPECT_NE(record["reason"].get<std::string>().find(unit.reason), std::string::npos)
            << record.dump();
        EXPECT_EQ(record["serial"], unit.serialAfter);
        EXPECT_EQ(record["dongle_updated"], unit.dongleUpdated);
        EXPECT_EQ(record["attempts"], unit.attempts);
        EXPECT_EQ(record["firmware_after"], unit.after);
    }
    EXPECT_EQ(Stop(SIGINT), 1);
    // Only the unit behind the updated dongle was erased.
    EXPECT_EQ(TraceCount("tx [cmd<erase>]"), 1u);
}

TEST_F(StationProcessTest, AFailingUnitIsTriedAgainThenFailsAndTheStopSaysSoInItsExitCode) {
    WriteProfile(sha256, 1);
    Start();
    Plug({Unit("0020000011", Target("KM7-HS21", "1.04", {{"record_fault", "error"}}))});
    const std::vector<Json> records = AwaitRecords(1);
    ASSERT_EQ(records.size(), 1u);
    const Json& record = records.back();
    EXPECT_EQ(record["outcome"], "fail");
    EXPECT_EQ(record["attempts"], 2);
    EXPECT_FALSE(record["reason"].get<std::string>().empty());
    EXPECT_EQ(Stop(SIGTERM), 1);
    EXPECT_NE(CTempDir::Read(dir.File("stderr")).find("0 pass, 1 fail, 0 skipped"),
              std::string::npos);
}

TEST_F(StationProcessTest, TheFirstStopLetsTheRunningSessionGoOnAndTheSecondStopsIt) {
    Start();
    // An erase that takes far longer than the test waits.
    Plug({Unit("0020000041", Target("KM7-HS21", "1.04", {{"erase_ms", 600000}}))});
    const auto deadline = std::chrono::steady_clock::now() + RECORD_DEADLINE;
    while (TraceCount("tx [cmd<erase>]") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(TraceCount("tx [cmd<erase>]"), 1u);
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);  // still running: the session goes on
    const int code = Stop(SIGINT);
    const std::vector<Json> records = AwaitRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["outcome"], "fail");
    EXPECT_EQ(records[0]["attempts"], 1);  // not tried again once stopped
    EXPECT_EQ(code, 1);
}

TEST_F(StationProcessTest, AProfileThatDoesNotHoldStartsNothing) {
    Plug({Unit("0020000021", Target("KM7-HS21", "1.04"))});
    for (const std::string& pin : {std::string(64, 'a'), std::string("not a hash")}) {
        WriteProfile(pin);
        ProgramStart start{
            .command = {QUILLON_CLI_PATH, "station", "--json", dir.File("profile.json")},
            .folder = dir.Path().string()};
        start.environment = Environment();
        const ProgramRun run = RunProgram(start);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors.find("SHA-256"), std::string::npos) << run.errors;
    }
    // No dongle was opened: the simulator traced nothing.
    EXPECT_FALSE(std::filesystem::exists(dir.File("sim.trace")));
}

TEST_F(StationProcessTest, RecordsOutputSurviveKillNineWhole) {
    Start();
    for (int unit = 1; unit <= 3; ++unit) {
        Plug({Unit("00200000" + std::to_string(30 + unit), Target("yMOR", "1.20"))});
        AwaitRecords(static_cast<std::size_t>(unit));
    }
    Plug({Unit("0020000034", Target("KM7-HS21", "1.04"))});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // its session under way
    EXPECT_EQ(Stop(SIGKILL), -1);
    const std::vector<Json> printed = AwaitRecords(3);
    const HistoryContents history = ReadHistory(dir.File("state") + "/quillon/history.jsonl");
    EXPECT_EQ(history.skipped, 0u);  // no line cut short
    // Every record printed was in the history before it was printed.
    for (const Json& record : printed) {
        bool found = false;
        for (const auto& kept : history.records) {
            found = found || kept.value("serial", "") == record["serial"].get<std::string>();
        }
        EXPECT_TRUE(found) << record.dump();
    }
}

}  // namespace
