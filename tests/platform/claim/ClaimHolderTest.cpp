// Who holds a dongle's claim, asked without taking it: the doctor asks while another program
// resets the dongle, and must not keep that program from taking it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/claim/DongleClaim.h"

namespace {

class ClaimHolderTest : public testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("claim-holder-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        lockPath = (folder / "dongle-1-2.lock").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::string lockPath;
};

TEST_F(ClaimHolderTest, NamesTheHolderOnlyWhileTheClaimIsHeld) {
    EXPECT_EQ(ClaimHolder(lockPath), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(lockPath)) << "asking created the lock file";

    CDongleClaim held;
    ASSERT_TRUE(held.Take(lockPath));
    const std::optional<std::string> holder = ClaimHolder(lockPath);
    ASSERT_TRUE(holder.has_value());
    EXPECT_TRUE(holder->starts_with("in use by ")) << *holder;

    // Asking took nothing: the claim can still be released and taken by another.
    held.Release();
    EXPECT_EQ(ClaimHolder(lockPath), std::nullopt);
    CDongleClaim other;
    EXPECT_TRUE(other.Take(lockPath));
}

TEST_F(ClaimHolderTest, AskingLeavesTheClaimWithItsHolder) {
    CDongleClaim held;
    ASSERT_TRUE(held.Take(lockPath));
    ASSERT_TRUE(ClaimHolder(lockPath).has_value());
    CDongleClaim other;
    EXPECT_FALSE(other.Take(lockPath));
}

}  // namespace
