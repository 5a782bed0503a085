// Two real quillon-cli processes on one simulated dongle, the second started 0-300 ms after the
// first, twenty times: the one that claims the dongle first does its work, the other touches
// nothing and names the process that holds it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/quillon/cli/SampleFiles.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

using Json = nlohmann::json;

constexpr int REPEATS = 20;
constexpr int SKEW_STEP_MS = 15;  // 0, 15, ... 285 ms
constexpr int EXIT_IN_USE = 3;

const std::string UPDATED_SERIAL = "0020000100";  // what the sample parameters file writes
const std::string OLD_FIRMWARE = "1.04";          // the sample target's, before an update
const std::string NEW_FIRMWARE = "1.05";          // KM7_FILE's

struct Started {
    ProgramRun run;
    int pid = 0;
};

class DongleClaimProcessTest : public testing::Test {
protected:
    // quillon-cli with args on the scratch simulator, started after delayMs; its process id is
    // what it writes into pidFile before it becomes quillon-cli.
    std::future<Started> Start(std::vector<std::string> args, int delayMs,
                               const std::string& name) const {
        ProgramStart start{.command = {QUILLON_CLI_PATH}, .folder = dir.Path().string()};
        start.command.insert(start.command.end(), args.begin(), args.end());
        start.environment = {{"BRAMLET_SIMULATOR", State()}, {"XDG_STATE_HOME", dir.File("state")}};
        const std::string pidFile = dir.File(name + ".pid");
        start.beforeExec = [delayMs, pidFile] {
            usleep(static_cast<useconds_t>(delayMs) * 1000);
            CTempDir::Write(pidFile, std::to_string(getpid()));
        };
        return std::async(std::launch::async, [start, pidFile] {
            Started started{RunProgram(start), 0};
            started.pid = std::stoi(CTempDir::Read(pidFile));
            return started;
        });
    }

    std::string State() const { return dir.File("bramlet.json"); }
    Json Dongle() const { return Json::parse(CTempDir::Read(State()))["dongles"][0]; }

    static std::string InUseBy(const Started& holder) {
        return "in use by quillon-cli (process " + std::to_string(holder.pid) + ")";
    }
    // A holder that lets the dongle go between the refused claim and the look for who holds it
    // is no longer seen: it is then "another program".
    static std::string InUseByGone() { return "in use by another program"; }
    static bool Says(const ProgramRun& run, const std::string& text) {
        return run.errors.find(text) != std::string::npos ||
               run.output.find(text) != std::string::npos;
    }

    CTempDir dir;
};

// A firmware update through the dongle and a dongle update of it: never both. The update that
// loses the dongle leaves the target's firmware as it was; the dongle update that loses it leaves
// the dongle's configuration as it was.
TEST_F(DongleClaimProcessTest, FirmwareUpdateAndDongleUpdateNeverShareTheDongle) {
    const std::string parameters = dir.Put("parameters.txt", CTempDir::Read(PARAMETERS));
    for (int repeat = 0; repeat < REPEATS; ++repeat) {
        SCOPED_TRACE("second program started " + std::to_string(repeat * SKEW_STEP_MS) +
                     " ms after the first");
        CTempDir::Write(State(), CTempDir::Read(SAMPLES + "/sim/KM7-HS21.json"));
        const std::string serialBefore = Dongle()["serial"];
        auto firmware = Start({"update", "--model", "KM7-HS21", KM7_FILE}, 0, "firmware");
        auto dongle =
            Start({"dongle-update", "--params", parameters}, repeat * SKEW_STEP_MS, "dongle");
        const Started update = firmware.get();
        const Started configure = dongle.get();
        const Json after = Dongle();

        const bool updateWon = update.run.exitStatus == 0;
        const bool dongleWon = configure.run.exitStatus == 0;
        ASSERT_NE(updateWon, dongleWon) << update.run.errors << configure.run.errors;
        if (updateWon) {
            EXPECT_EQ(configure.run.exitStatus, EXIT_IN_USE);
            EXPECT_TRUE(Says(configure.run, "is " + InUseBy(update) + ": nothing written"))
                << configure.run.errors;
            EXPECT_EQ(after["serial"], serialBefore);
            EXPECT_EQ(after["target"]["firmware"], NEW_FIRMWARE);
        } else {
            EXPECT_EQ(update.run.exitStatus, EXIT_IN_USE);
            EXPECT_TRUE(Says(update.run, "The Bramlet is " + InUseBy(configure) + ".") ||
                        Says(update.run, "The Bramlet is " + InUseByGone() + "."))
                << update.run.errors;
            EXPECT_EQ(after["serial"], UPDATED_SERIAL);
            EXPECT_EQ(after["target"]["firmware"], OLD_FIRMWARE);
        }
    }
}

// doctor while a dongle update runs: its latch check, which opens the dongle as Connect does,
// finds it in use and names the update, and nothing talks to the target. A doctor that claimed
// the dongle first leaves the update to find it in use and write nothing.
TEST_F(DongleClaimProcessTest, DoctorDuringADongleUpdateTouchesNothing) {
    const std::string parameters = dir.Put("parameters.txt", CTempDir::Read(PARAMETERS));
    for (int repeat = 0; repeat < REPEATS; ++repeat) {
        SCOPED_TRACE("doctor started " + std::to_string(repeat * SKEW_STEP_MS) +
                     " ms after the dongle update");
        CTempDir::Write(State(), CTempDir::Read(SAMPLES + "/sim/KM7-HS21.json"));
        const std::string serialBefore = Dongle()["serial"];
        auto dongle = Start({"dongle-update", "--params", parameters}, 0, "dongle");
        auto checks = Start({"doctor", "--model", "KM7-HS21"}, repeat * SKEW_STEP_MS, "doctor");
        const Started configure = dongle.get();
        const Started doctor = checks.get();
        const Json after = Dongle();

        if (configure.run.exitStatus == 0) {
            EXPECT_EQ(after["serial"], UPDATED_SERIAL);
            // Either doctor met the update, or it opened the dongle before or after it.
            const bool met =
                Says(doctor.run, "dongle 1 latch: cannot be opened: it is " + InUseBy(configure)) ||
                Says(doctor.run, "dongle 1 latch: cannot be opened: it is " + InUseByGone());
            EXPECT_TRUE(met || Says(doctor.run, "dongle 1 latch: opened")) << doctor.run.output;
            if (met) {
                EXPECT_TRUE(Says(doctor.run, "dongle 1 target: skipped: the dongle did not open"))
                    << doctor.run.output;
            }
        } else {
            EXPECT_EQ(configure.run.exitStatus, EXIT_IN_USE) << configure.run.errors;
            EXPECT_TRUE(Says(configure.run, "is " + InUseBy(doctor) + ": nothing written") ||
                        Says(configure.run, "is " + InUseByGone() + ": nothing written"))
                << configure.run.errors;
            EXPECT_EQ(after["serial"], serialBefore);
        }
        EXPECT_EQ(after["target"]["firmware"], OLD_FIRMWARE);
    }
}

}  // namespace
