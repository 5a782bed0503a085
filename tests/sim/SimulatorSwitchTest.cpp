// What a program says at start-up about the simulator switch: nothing without it, the state file
// it runs on, and why no dongle is there when that file cannot give one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "sim/SimulatorSwitch.h"
#include "tests/support/TempDir.h"

namespace {

TEST(SimulatorSwitch, NoticeNamesTheStateFileAndWhatKeepsItFromGivingADongle) {
    const CTempDir dir;
    const std::string running = "quillon-cli: running on the simulated Bramlet of ";
    const std::string set = " (BRAMLET_SIMULATOR is set), not on real dongles";
    std::filesystem::create_directory(dir.File("folder"));
    const struct {
        std::string stateFile;
        std::string problem;  // empty: the file can be read
    } cases[] = {
        {dir.Put("bramlet.json", R"({"dongles": []})"), ""},
        {dir.File("missing.json"), "; that file does not exist, so no dongle is plugged in"},
        {dir.File("folder"), "; that file is a folder, so no dongle is plugged in"},
    };
    for (const auto& c : cases) {
        setenv(SIMULATOR_VARIABLE, c.stateFile.c_str(), 1);
        EXPECT_EQ(SimulatorNotice("quillon-cli"), running + c.stateFile + set + c.problem);
    }
    setenv(SIMULATOR_VARIABLE, "", 1);
    EXPECT_EQ(SimulatorNotice("quillon-cli"), std::nullopt);
    unsetenv(SIMULATOR_VARIABLE);
    EXPECT_EQ(SimulatorNotice("quillon-cli"), std::nullopt);
}

}  // namespace
