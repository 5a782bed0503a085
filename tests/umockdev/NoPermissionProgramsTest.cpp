// The programs themselves on a dongle whose device node the user may not open: the udev rule
// that grants access reaches the user on standard error, beside the program's own failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/SleepCap.h"
#include "tests/support/TempDir.h"
#include "tests/umockdev/UsbTestbed.h"

namespace {

struct ProgramCase {
    const char* name;
    std::vector<std::string> command;
    const char* ownFailure;  // what the program itself says, on either output, unchanged
};

class NoPermissionProgram : public testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override { unsetenv("BRAMLET_SIMULATOR"); }

    CUsbTestbed bus;
    CTempDir dir;
};

// bramlet-update's waits for its user are cut short.
TEST_P(NoPermissionProgram, NamesTheUdevRule) {
    const CEmulatedCp210x& chip = bus.Plug();
    bus.DenyAccess(chip);
    dir.Put("deviceparameters.txt", CTempDir::Read(SAMPLE_PARAMETERS_PATH));

    // As a user without root's way past file permissions; the testbed and the preload library
    // reach the program through the environment.
    const ProgramRun run = RunProgram(WithoutLongSleeps(
        {GetParam().command, dir.Path().string(), {}, CFilePermissionsEnforced::DropForChild}));
    EXPECT_NE((run.output + run.errors).find(GetParam().ownFailure), std::string::npos)
        << run.output << run.errors;
    EXPECT_NE(run.errors.find("No permission to open the USB device " + bus.NodeOf(chip) +
                              ". Install the udev rule 60-bramlet.rules"),
              std::string::npos)
        << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, NoPermissionProgram,
    testing::Values(ProgramCase{"BramletUpdate", {BRAMLET_UPDATE_PATH}, "Device not found.\n"},
                    ProgramCase{"QuillonCli",
                                {QUILLON_CLI_PATH, "info", "--model", "KM7-HS21"},
                                "WARNING: Device not found."}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

}  // namespace
