// Runs of the real bramlet-update executable, its waits for the user cut short, in a scratch
// working directory against a scratch simulator state file: missing file, invalid file, a serial
// number longer than the chip stores, and a dongle whose part is never written. The run with a
// good file, with its real waits, is part of the update path test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/SleepCap.h"
#include "tests/support/TempDir.h"

namespace {

const std::string PROMPT =
    "Vellmar\nBramlet firmware update\n\nConnect the Bramlet and press ENTER to start the "
    "update...\nPlease wait...\n";

const char* const STATE = R"({"dongles": [{"serial": "0010000001", "product": "Bramlet"}]})";

// bramlet-update in the scratch directory with an argument it must ignore.
ProgramRun RunBramletUpdate(const std::filesystem::path& workDir, const std::string& stateFile) {
    return RunProgram(WithoutLongSleeps({.command = {BRAMLET_UPDATE_PATH, "--ignored"},
                                         .folder = workDir.string(),
                                         .environment = {{"BRAMLET_SIMULATOR", stateFile}}}));
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

class BramletUpdateProcess : public testing::Test {
protected:
    CTempDir dir;
    std::string stateFile = dir.Put("state.json", STATE);
};

TEST_F(BramletUpdateProcess, MissingFile) {
    const ProgramRun run = RunBramletUpdate(dir.Path(), stateFile);
    EXPECT_EQ(run.output, PROMPT + "File failed to open.\n\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(CTempDir::Read(stateFile), STATE);
}

TEST_F(BramletUpdateProcess, SerialLongerThanTheChipStoresIsRefusedBeforeAnyWrite) {
    const std::string sample = CTempDir::Read(SAMPLE_PARAMETERS_PATH);
    dir.Put("deviceparameters.txt", Replaced(sample, "?0020000100", "?" + std::string(100, '0')));
    const ProgramRun run = RunBramletUpdate(dir.Path(), stateFile);
    EXPECT_EQ(run.output, PROMPT + "\tInvalid file parameter\n\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(CTempDir::Read(stateFile), STATE);
}

TEST_F(BramletUpdateProcess, OneTimeProgrammablePartIsLeftUntouched) {
    const std::string cp2104 =
        R"({"dongles": [{"serial": "0010000001", "product": "Bramlet", "part_number": 4}]})";
    const std::string state = dir.Put("cp2104.json", cp2104);
    dir.Put("deviceparameters.txt", CTempDir::Read(SAMPLE_PARAMETERS_PATH));
    const ProgramRun run = RunBramletUpdate(dir.Path(), state);
    // The chip is named before anything could be written to it.
    EXPECT_EQ(run.output, PROMPT +
                              "\tDongle at sim:1: CP2104, serial 0010000001, product Bramlet\n"
                              "\tUpdate to version 2 unsuccessfull :<\n");
    // The notice of the simulator stays on standard error, before the tool's own reasons.
    EXPECT_EQ(run.errors, "bramlet-update: running on the simulated Bramlet of " + state +
                              " (BRAMLET_SIMULATOR is set), not on real dongles\n"
                              "\tCP2104 (part number 0x04) not written: its configuration "
                              "memory is one-time programmable\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(CTempDir::Read(state), cp2104);
}

TEST_F(BramletUpdateProcess, InvalidFile) {
    const std::string sample = CTempDir::Read(SAMPLE_PARAMETERS_PATH);
    dir.Put("deviceparameters.txt", sample.substr(0, sample.find("[Port]")) + "[Port]\n0\n");
    const ProgramRun run = RunBramletUpdate(dir.Path(), stateFile);
    EXPECT_EQ(run.output, PROMPT + "\tInvalid file parameter\n\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(CTempDir::Read(stateFile), STATE);
}

}  // namespace
