// Several real programs at once on emulated chips, through real libusb, started as a bench starts
// them: never together, but up to 300 ms apart. Each case runs 20 times; every run must leave each
// chip written once, by one program, and a program that found its dongle busy must say by whom.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/SleepCap.h"
#include "tests/support/TempDir.h"
#include "tests/umockdev/ChipContents.h"
#include "tests/umockdev/UsbTestbed.h"

namespace {

using namespace std::chrono_literals;

constexpr int RUNS = 20;
constexpr unsigned SKEW_MS = 300;
constexpr const char* SKEW_VARIABLE = "TESTBED_START_SKEW_MS";
// Long enough per write that a dongle update outlasts a second program started up to SKEW_MS
// later, short of the 2 s the configuration library allows a control transfer.
constexpr auto SLOW_WRITE = 100ms;
// How long a run may take before the test stops waiting for it: far beyond a run's own limits.
constexpr auto RUN_LIMIT = 30s;
constexpr int EXIT_IN_USE = 3;
// The port of the one dongle two programs share, and the doctor's check of the bridge there.
constexpr std::uint8_t SHARED_PORT = 2;
const std::string DOCTOR_SAW_DONGLE = "bridge 1-" + std::to_string(SHARED_PORT) + ":";

constexpr const char* SUCCESS_LINE =
    "\tUpdate to version 2 successfull :>\n\tPlease reconnect the Bramlet to PC\n";
constexpr const char* FAILURE_LINE = "\tUpdate to version 2 unsuccessfull :<\n";

// What the sample parameters make of a chip as plugged in, and the writes that takes: everything
// but the VID, which already holds 10C4.
const Cp210xIdentity UPDATED = {0x10C4, 0xEA61, 0x0200, 50, "Bramlet", "0020000100"};
const std::vector<std::uint16_t> WRITES = {0x3702, 0x3703, 0x3704, 0x3706, 0x3707};

Cp210xSetup OutOfDateCp2103(std::uint8_t port, std::chrono::milliseconds writeTime = 0ms) {
    Cp210xSetup setup;
    setup.port = port;
    setup.partNumber = 0x03;
    setup.portConfig = FIXED_PORT_BLOCK;
    setup.identity.serial = "00100000" + std::to_string(10 + port);
    setup.writeTime = writeTime;
    return setup;
}

// The customisation requests the chip received, by wValue (the latch has its own tests).
std::vector<std::uint16_t> Writes(const CEmulatedCp210x& chip) {
    std::vector<std::uint16_t> writes;
    for (const ReceivedControl& control : chip.VendorControls()) {
        if (control.requestType == 0x40 && control.request == 0xFF && control.value >= 0x3701 &&
            control.value <= 0x370F) {
            writes.push_back(control.value);
        }
    }
    return writes;
}

// Written once: every value the chip needed, each by one request, and the chip holds them.
void ExpectWrittenOnce(const CEmulatedCp210x& chip) {
    std::vector<std::uint16_t> writes = Writes(chip);
    std::sort(writes.begin(), writes.end());
    EXPECT_EQ(writes, WRITES) << "port " << int{chip.Port()};
    EXPECT_EQ(chip.Stored(), UPDATED) << "port " << int{chip.Port()};
}

// What a second program may do to a dongle another program writes: nothing on its UART, its
// latch or its interface. Whatever it did is listed.
void ExpectUntouchedBySecond(const CEmulatedCp210x& chip) {
    std::ostringstream touched;
    for (const ReceivedControl& control : chip.VendorControls()) {
        const bool latch =
            control.request == 0xFF && (control.value == 0x00C2 || control.value == 0x37E1);
        if (control.requestType == 0x41 || latch) {
            touched << std::hex << " request " << int{control.requestType} << " "
                    << int{control.request} << " " << control.value << ";";
        }
    }
    for (const std::string& event : chip.Events()) {
        if (event == "claim 0 refused") {
            touched << " " << event << ";";
        }
    }
    EXPECT_EQ(touched.str(), "") << "port " << int{chip.Port()};
}

std::string Said(const ProgramRun& run) {
    return run.output + run.errors;
}

bool SaysInUseBy(const ProgramRun& run, pid_t holder) {
    const std::string text = Said(run);
    return text.find("in use by ") != std::string::npos &&
           text.find("(process " + std::to_string(holder) + ")") != std::string::npos;
}

// Whether the program has ended, without waiting for it.
bool HasEnded(const StartedProgram& program) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(program.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == program.pid;
}

class ProgramsTogether : public testing::Test {
protected:
    void SetUp() override { unsetenv("BRAMLET_SIMULATOR"); }

    // The programs of one run share their state and run folders, as on one machine.
    ProgramStart Start(std::vector<std::string> command, const CTempDir& dir) const {
        return {std::move(command),
                dir.Path().string(),
                {{"XDG_STATE_HOME", dir.File("state")}, {"XDG_RUNTIME_DIR", dir.Path().string()}}};
    }
    ProgramStart DongleUpdate(const CTempDir& dir, std::vector<std::string> more = {}) const {
        std::vector<std::string> command = {QUILLON_CLI_PATH, "dongle-update", "--params",
                                            dir.File("parameters.txt")};
        command.insert(command.end(), more.begin(), more.end());
        return Start(command, dir);
    }
    // Bramlet Update waits for its user before it touches the dongle; cut to nothing, it reaches
    // the dongle as soon as the dongle tool does, so the two really meet there.
    ProgramStart BramletUpdate(const CTempDir& dir) const {
        return WithoutLongSleeps(Start({BRAMLET_UPDATE_PATH}, dir));
    }
    // A folder with the parameters under both names the programs read.
    static void PutParameters(const CTempDir& dir) {
        const std::string parameters = CTempDir::Read(SAMPLE_PARAMETERS_PATH);
        dir.Put("parameters.txt", parameters);
        dir.Put("deviceparameters.txt", parameters);
    }
    std::chrono::milliseconds Skew() {
        return std::chrono::milliseconds(
            std::uniform_int_distribution<unsigned>(0, SKEW_MS)(random));
    }

    std::mt19937 random{20};
};

// Two programs started at once, each told its own dongle: both list the bus before either resets
// its chip (the writes are slow), and each must then hear its own chip leave and come back. A
// program deaf to the bus would wait out its search and fail.
TEST_F(ProgramsTogether, EachProgramHearsItsDongleComeBack) {
    CUsbTestbed bus;
    const CEmulatedCp210x& first = bus.Plug(OutOfDateCp2103(2, SLOW_WRITE));
    const CEmulatedCp210x& second = bus.Plug(OutOfDateCp2103(3, SLOW_WRITE));
    const CTempDir dir;
    PutParameters(dir);

    const StartedProgram one = StartProgram(DongleUpdate(dir, {"--device", "1"}));
    const StartedProgram two = StartProgram(DongleUpdate(dir, {"--device", "2"}));
    const ProgramRun oneRun = WaitForProgram(one);
    const ProgramRun twoRun = WaitForProgram(two);

    EXPECT_EQ(oneRun.exitStatus, 0) << Said(oneRun);
    EXPECT_EQ(twoRun.exitStatus, 0) << Said(twoRun);
    ExpectWrittenOnce(first);
    ExpectWrittenOnce(second);
}

// --all starts one child per dongle; the shim skews each child's start, so that some children
// list the bus while others' dongles are away through their resets. Each dongle is still written
// once, by the child meant for it.
TEST_F(ProgramsTogether, AllWritesEachOfFourDonglesOnce) {
    for (int run = 0; run < RUNS; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        CUsbTestbed bus;
        std::vector<const CEmulatedCp210x*> chips;
        for (std::uint8_t port = 2; port < 6; ++port) {
            chips.push_back(&bus.Plug(OutOfDateCp2103(port)));
        }
        const CTempDir dir;
        PutParameters(dir);
        ProgramStart start = DongleUpdate(dir, {"--all"});
        start.environment.emplace_back(SKEW_VARIABLE, std::to_string(SKEW_MS));

        const ProgramRun all = RunProgram(start);

        EXPECT_EQ(all.exitStatus, 0) << Said(all);
        for (const CEmulatedCp210x* chip : chips) {
            ExpectWrittenOnce(*chip);
        }
        if (testing::Test::HasFailure()) {
            break;
        }
    }
}

// The dongle tool and Bramlet Update on one slow dongle, either first, the second up to 300 ms
// later: one writes and succeeds, the other finds the dongle in use, names the holder and writes
// nothing. On a loaded machine the second can come to the dongle only after the first let it go;
// it then finds it current and rightly says so without writing: such a run does not count and
// another is made, up to twice the runs.
TEST_F(ProgramsTogether, TwoProgramsOnOneDongleOneWritesTheOtherSaysInUse) {
    int together = 0;
    for (int run = 0; run < 2 * RUNS && together < RUNS; ++run) {
        const bool toolFirst = run % 2 == 0;
        const std::chrono::milliseconds skew = Skew();
        SCOPED_TRACE("run " + std::to_string(run) +
                     (toolFirst ? ": dongle tool" : ": Bramlet Update") + " first, the other " +
                     std::to_string(skew.count()) + " ms later");
        CUsbTestbed bus;
        const CEmulatedCp210x& chip = bus.Plug(OutOfDateCp2103(SHARED_PORT, SLOW_WRITE));
        const CTempDir dir;
        PutParameters(dir);

        const StartedProgram first =
            StartProgram(toolFirst ? DongleUpdate(dir) : BramletUpdate(dir));
        std::this_thread::sleep_for(skew);
        const StartedProgram second =
            StartProgram(toolFirst ? BramletUpdate(dir) : DongleUpdate(dir));
        const ProgramRun firstRun = WaitForProgram(first);
        const ProgramRun secondRun = WaitForProgram(second);
        const ProgramRun& tool = toolFirst ? firstRun : secondRun;
        const ProgramRun& bramlet = toolFirst ? secondRun : firstRun;
        const pid_t toolPid = toolFirst ? first.pid : second.pid;
        const pid_t bramletPid = toolFirst ? second.pid : first.pid;

        ExpectWrittenOnce(chip);
        const bool toolWrote = tool.exitStatus == 0;
        const bool bramletWrote = bramlet.output.ends_with(SUCCESS_LINE);
        if (toolWrote && bramletWrote && !testing::Test::HasFailure()) {
            continue;  // the later one found the dongle current, written once all the same
        }
        ++together;
        EXPECT_NE(toolWrote, bramletWrote) << "one program writes\n"
                                           << Said(tool) << "\n----\n"
                                           << Said(bramlet);
        if (toolWrote) {
            EXPECT_TRUE(bramlet.output.ends_with(FAILURE_LINE)) << bramlet.output;
            EXPECT_TRUE(SaysInUseBy(bramlet, toolPid)) << Said(bramlet);
        }
        if (bramletWrote) {
            EXPECT_EQ(tool.exitStatus, EXIT_IN_USE) << Said(tool);
            EXPECT_TRUE(SaysInUseBy(tool, bramletPid)) << Said(tool);
        }
        if (testing::Test::HasFailure()) {
            break;
        }
    }
    EXPECT_EQ(together, RUNS) << "too few runs had both programs at the dongle together";
}

// The doctor started while a dongle update writes the dongle, up to 300 ms after its first write:
// it leaves the dongle alone and, when it sees it, reports it in use; the update writes it once. A
// doctor that outlived the update could rightly have opened the dongle after it, so such a run does
// not count and another is made, up to twice the runs.
TEST_F(ProgramsTogether, DoctorDuringDongleUpdateTouchesNothing) {
    int inside = 0;
    for (int attempt = 0; attempt < 2 * RUNS && inside < RUNS; ++attempt) {
        const std::chrono::milliseconds skew = Skew();
        SCOPED_TRACE("attempt " + std::to_string(attempt) + ", doctor " +
                     std::to_string(skew.count()) + " ms after the first write");
        CUsbTestbed bus;
        const CEmulatedCp210x& chip = bus.Plug(OutOfDateCp2103(SHARED_PORT, SLOW_WRITE));
        const CTempDir dir;
        PutParameters(dir);

        const StartedProgram update = StartProgram(DongleUpdate(dir));
        const auto limit = std::chrono::steady_clock::now() + RUN_LIMIT;
        while (Writes(chip).empty() && !HasEnded(update) &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_FALSE(Writes(chip).empty()) << "the update never wrote:\n"
                                           << Said(WaitForProgram(update));
        std::this_thread::sleep_for(skew);
        const ProgramRun doctor = RunProgram(Start({QUILLON_CLI_PATH, "doctor"}, dir));
        const bool doctorInside = !HasEnded(update);
        const ProgramRun updateRun = WaitForProgram(update);

        EXPECT_EQ(updateRun.exitStatus, 0) << Said(updateRun);
        ExpectWrittenOnce(chip);
        if (doctorInside) {
            ++inside;
            ExpectUntouchedBySecond(chip);
            // While the dongle is away through the update's reset the doctor does not see it;
            // when it does, it names the update as the dongle's holder.
            if (Said(doctor).find(DOCTOR_SAW_DONGLE) != std::string::npos) {
                EXPECT_TRUE(SaysInUseBy(doctor, update.pid)) << Said(doctor);
            }
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    EXPECT_EQ(inside, RUNS) << "too few doctors ran while the update did";
}

}  // namespace
