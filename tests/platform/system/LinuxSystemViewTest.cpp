// The real system view on a scratch folder and on this process, and which view start-up picks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/system/LinuxSystemView.h"
#include "tests/support/TempDir.h"

namespace {

class LinuxSystemView : public testing::Test {
protected:
    CTempDir dir;
    CLinuxSystemView system;
};

TEST_F(LinuxSystemView, ReadsFilesFoldersAndLinks) {
    dir.Put("b.rules", "ATTR{idVendor}==\"10c4\"\n");
    dir.Put("a.rules", "");
    std::filesystem::create_directory(dir.Path() / "c");
    std::filesystem::create_symlink("/dev/null", dir.Path() / "masked.rules");

    EXPECT_EQ(system.ReadFile(dir.File("b.rules")), "ATTR{idVendor}==\"10c4\"\n");
    EXPECT_EQ(system.ReadFile(dir.File("masked.rules")), "");
    EXPECT_EQ(system.ReadFile(dir.File("missing")), std::nullopt);
    EXPECT_EQ(system.ListFolder(dir.Path().string()),
              (std::vector<std::string>{"a.rules", "b.rules", "c", "masked.rules"}));
    EXPECT_EQ(system.ListFolder(dir.File("missing")), std::vector<std::string>{});
    EXPECT_EQ(system.ReadLink(dir.File("masked.rules")), "/dev/null");
    EXPECT_EQ(system.ReadLink(dir.File("b.rules")), std::nullopt);
}

// /proc and /sys report no size; a file is read whole up to the limit, and no further.
TEST_F(LinuxSystemView, ReadsWhatReportsNoSizeAndStopsAtTheLimit) {
    EXPECT_EQ(
        system.ReadFile("/proc/self/stat").value_or("").substr(0, std::to_string(getpid()).size()),
        std::to_string(getpid()));
    dir.Put("big", std::string(FILE_READ_LIMIT + 10, 'x'));
    EXPECT_EQ(system.ReadFile(dir.File("big")).value_or("").size(), FILE_READ_LIMIT);
}

TEST_F(LinuxSystemView, StatusAndOpeningOfAFile) {
    const std::string file = dir.Put("node", "");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);

    const std::optional<FileStatus> status = system.Status(file);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->mode, 0640u);
    EXPECT_EQ(status->owner, system.User().name);
    EXPECT_TRUE(system.CanReadWrite(file));
    EXPECT_FALSE(system.CanReadWrite(dir.File("missing")));
    EXPECT_EQ(system.Status(dir.File("missing")), std::nullopt);
}

TEST_F(LinuxSystemView, ThisProcessAndItsEnvironment) {
    EXPECT_EQ(system.ProcessId(), getpid());
    const UserIdentity user = system.User();
    EXPECT_FALSE(user.name.empty());
    ASSERT_FALSE(user.groups.empty());
    // The first group is the primary one: a new file takes it, and the user database names it.
    EXPECT_EQ(system.Status(dir.Put("mine", ""))->group, user.groups.front());
    EXPECT_TRUE(system.ListedInGroup(user.name, user.groups.front()));
    EXPECT_FALSE(system.ListedInGroup(user.name, "quillon-no-such-group"));
    setenv("QUILLON_SYSTEM_VIEW_TEST", "set", 1);
    EXPECT_EQ(system.Environment("QUILLON_SYSTEM_VIEW_TEST"), "set");
    unsetenv("QUILLON_SYSTEM_VIEW_TEST");
    EXPECT_EQ(system.Environment("QUILLON_SYSTEM_VIEW_TEST"), std::nullopt);
}

TEST(SystemViewChoice, TheSimulatorStandsInForTheMachine) {
    setenv("BRAMLET_SIMULATOR", "/tmp/state.json", 1);
    const std::unique_ptr<ISystemView> simulated = CreateSystemView();
    EXPECT_EQ(simulated->Unavailable(),
              "BRAMLET_SIMULATOR is set (/tmp/state.json): real dongles are not looked for");
    EXPECT_EQ(simulated->ListFolder("/proc"), std::vector<std::string>{});
    unsetenv("BRAMLET_SIMULATOR");
    const std::unique_ptr<ISystemView> machine = CreateSystemView();
    EXPECT_EQ(machine->Unavailable(), std::nullopt);
    EXPECT_FALSE(machine->ListFolder("/proc").empty());
}

}  // namespace
