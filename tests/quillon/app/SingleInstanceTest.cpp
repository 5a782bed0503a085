// One Quillon per display, with the real executable on the offscreen platform: a second start
// ends at once with status 0 while the first runs on, and what a crashed Quillon leaves behind
// (its lock and socket) does not keep the next one from starting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// Generous: a loaded machine running the sanitizer build may take seconds to start Qt.
constexpr unsigned START_LIMIT_SECONDS = 30;
constexpr auto START_LIMIT = std::chrono::seconds(START_LIMIT_SECONDS);
constexpr auto POLL = std::chrono::milliseconds(50);

class SingleInstance : public testing::Test {
protected:
    void SetUp() override {
        runtime = dir.Path() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        CTempDir::Write(dir.File("bramlet.json"), R"({"dongles":[]})");
    }
    void TearDown() override {
        for (pid_t pid : running) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    // A start that does not end on its own (a second window) is ended by an alarm, so that the
    // test fails rather than waits.
    ProgramStart Start() const {
        return {.command = {QUILLON_EXECUTABLE},
                .environment = {{"QT_QPA_PLATFORM", "offscreen"},
                                {"DISPLAY", std::nullopt},
                                {"WAYLAND_DISPLAY", std::nullopt},
                                {"XDG_RUNTIME_DIR", runtime.string()},
                                {"XDG_STATE_HOME", dir.File("state")},
                                {"BRAMLET_SIMULATOR", dir.File("bramlet.json")}},
                .beforeExec = [] { alarm(START_LIMIT_SECONDS); }};
    }

    // Starts a Quillon that keeps running, and waits until it listens for later starts.
    pid_t StartFirst() {
        const ProgramStart start = Start();
        const pid_t pid = fork();
        if (pid == 0) {
            const int quiet = open("/dev/null", O_RDWR);
            dup2(quiet, STDIN_FILENO);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            for (const auto& [name, value] : start.environment) {
                value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
            }
            execl(QUILLON_EXECUTABLE, QUILLON_EXECUTABLE, static_cast<char*>(nullptr));
            _exit(127);
        }
        running.push_back(pid);
        const auto until = std::chrono::steady_clock::now() + START_LIMIT;
        while (!Listening(pid) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(POLL);
        }
        EXPECT_TRUE(Listening(pid)) << "the first Quillon never listened";
        return pid;
    }

    // pid runs and a socket in the runtime folder takes connections (a crashed Quillon's socket
    // is still there but refuses them).
    bool Listening(pid_t pid) const {
        if (!Runs(pid)) {
            return false;
        }
        for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
            struct stat info {};
            if (stat(entry.path().c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
                TakesConnections(entry.path().string())) {
                return true;
            }
        }
        return false;
    }

    static bool TakesConnections(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            return false;
        }
        path.copy(address.sun_path, path.size());
        const int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool taken =
            peer >= 0 && connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (peer >= 0) {
            close(peer);
        }
        return taken;
    }

    static bool Runs(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

    void Forget(pid_t pid) { std::erase(running, pid); }

    CTempDir dir;
    std::filesystem::path runtime;
    std::vector<pid_t> running;
};

TEST_F(SingleInstance, SecondStartRaisesTheFirstAndEndsWithSuccess) {
    const pid_t first = StartFirst();
    const ProgramRun second = RunProgram(Start());
    EXPECT_TRUE(second.exited) << "the second Quillon did not end by itself";
    EXPECT_EQ(second.exitStatus, 0) << second.errors;
    EXPECT_EQ(second.errors, "quillon: already running on this display: its window is in front\n");
    EXPECT_TRUE(Runs(first)) << "the first Quillon runs on";
}

// A Quillon killed without a chance to clean up leaves its lock and its socket; the next start
// takes them over and is the one a later start finds.
TEST_F(SingleInstance, WhatACrashedQuillonLeftDoesNotBlockAStart) {
    const pid_t crashed = StartFirst();
    kill(crashed, SIGKILL);
    waitpid(crashed, nullptr, 0);
    Forget(crashed);
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(runtime)) {
        ++left;
    }
    ASSERT_EQ(left, 2u) << "the lock and the socket stay behind";

    const pid_t next = StartFirst();
    EXPECT_TRUE(Runs(next));
    const ProgramRun later = RunProgram(Start());
    EXPECT_EQ(later.exitStatus, 0) << later.errors;
    EXPECT_TRUE(Runs(next));
}

}  // namespace
