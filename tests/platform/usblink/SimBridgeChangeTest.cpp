// The simulated library's change notice, on the real clock: a plug written to the state file
// wakes a waiter at once, other files in the folder do not count as a change, and without any
// write the wait lasts its whole time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/usblink/sim/SimUsbBridge.h"
#include "sim/SimStateFile.h"
#include "tests/support/TempDir.h"

namespace {
using Clock = std::chrono::steady_clock;

// Far beyond the write's delay, even in a loaded sanitizer run: a wait that lasts this long was
// not woken.
constexpr int LONG_WAIT_MS = 20000;
constexpr int SHORT_WAIT_MS = 300;
constexpr auto WRITE_AFTER = std::chrono::milliseconds(100);

TEST(SimBridgeChange, AStateFileWriteWakesTheWaiterAndNothingElseCountsAsAChange) {
    CTempDir dir;
    const std::string path = dir.File("bramlet.json");
    CTempDir::Write(path, R"({"dongles": [{"attached": false}]})");
    const struct {
        const char* name;
        std::function<void()> write;  // made on another thread, after WRITE_AFTER
        int waitMs;
        bool changed;
    } cases[] = {
        {"a dongle plugged in",
         [&] {
             CSimStateFile(path).ModifyDongle(
                 0, [](nlohmann::json& entry) { entry["attached"] = true; });
         },
         LONG_WAIT_MS, true},
        {"the file written in place", [&] { CTempDir::Write(path, R"({"dongles": []})"); },
         LONG_WAIT_MS, true},
        {"another file in the folder", [&] { dir.Put("bramlet.json.dongle1.lock", "x"); },
         SHORT_WAIT_MS, false},
        {"nothing", [] {}, SHORT_WAIT_MS, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        CSimUsbBridge library(path);
        ASSERT_GE(library.BridgeChangeFd(), 0);
        std::thread writer([&] {
            std::this_thread::sleep_for(WRITE_AFTER);
            each.write();
        });
        const Clock::time_point start = Clock::now();
        bool changed = library.WaitForBridgeChange(each.waitMs);
        // Another file's notice ends a wait early, said as no change; the rest of the time
        // still passes without one.
        while (!changed && Clock::now() - start < std::chrono::milliseconds(each.waitMs)) {
            changed = library.WaitForBridgeChange(SHORT_WAIT_MS);
        }
        const auto waited = Clock::now() - start;
        writer.join();
        EXPECT_EQ(changed, each.changed);
        if (each.changed) {
            EXPECT_LT(waited, std::chrono::milliseconds(LONG_WAIT_MS / 2));
            // The notice was taken: one write is one change, whatever else the folder heard.
            EXPECT_FALSE(library.WaitForBridgeChange(0));
        } else {
            EXPECT_GE(waited, std::chrono::milliseconds(each.waitMs));
        }
    }
}

}  // namespace
