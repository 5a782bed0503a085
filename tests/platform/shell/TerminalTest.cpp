// Starting a console program: the terminal emulators' command lines and their order, and the
// real shell starting programs through fake terminals found on PATH, never without one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/Shell.h"
#include "platform/shell/Terminal.h"
#include "platform/text/WideText.h"
#include "tests/support/TempDir.h"

namespace {

using Lines = std::vector<std::vector<std::string>>;

// A folder with a space, a quote and a dollar sign: none of them may split or expand anything.
const std::string FOLDER = "/srv/Vellmar's $HOME tools";
const std::string PROGRAM = FOLDER + "/Bramlet Update.exe";

TEST(TerminalCommandLinesTest, UsualTerminalsInOrderEachWithItsOwnForm) {
    const Lines expected = {
        {"x-terminal-emulator", "-e", PROGRAM},
        {"gnome-terminal", "--working-directory=" + FOLDER, "--", PROGRAM},
        {"konsole", "--workdir=" + FOLDER, "-e", PROGRAM},
        {"xfce4-terminal", "--working-directory=" + FOLDER, "-x", PROGRAM},
        {"xterm", "-e", PROGRAM},
    };
    EXPECT_EQ(TerminalCommandLines("", PROGRAM, FOLDER), expected);
}

TEST(TerminalCommandLinesTest, PreferredTerminalComesFirstAndIsNotTriedTwice) {
    struct Case {
        std::string preferred;
        std::vector<std::string> first;
        std::size_t count;
    };
    const Case cases[] = {
        {"/usr/local/bin/xfce4-terminal",
         {"/usr/local/bin/xfce4-terminal", "--working-directory=" + FOLDER, "-x", PROGRAM},
         6},
        {"alacritty", {"alacritty", "-e", PROGRAM}, 6},
        {"xterm", {"xterm", "-e", PROGRAM}, 5},
        {"x-terminal-emulator", {"x-terminal-emulator", "-e", PROGRAM}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred);
        const Lines lines = TerminalCommandLines(c.preferred, PROGRAM, FOLDER);
        ASSERT_EQ(lines.size(), c.count);
        EXPECT_EQ(lines.front(), c.first);
        EXPECT_EQ(lines.back().front(), c.preferred == "xterm" ? "xfce4-terminal" : "xterm");
    }
}

// The real shell with PATH holding only fake terminals, which write down how they were started
// and exit with the status they are given.
class RealShellTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"PATH", "DISPLAY", "WAYLAND_DISPLAY", "TERMINAL"}) {
            const char* value = std::getenv(name);
            saved[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }
        bin = dir.Path() / "bin";
        records = dir.Path() / "records";
        folder = dir.Path() / "Vellmar's $HOME tools";
        for (const auto& made : {bin, records, folder}) {
            std::filesystem::create_directories(made);
        }
        program = (folder / "Bramlet Update.exe").string();
        Script(program, RecordingBody("program", 0));
        setenv("PATH", bin.c_str(), 1);
        setenv("DISPLAY", ":99", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("TERMINAL");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    // A shell script that appends its name to the "tried" list and writes its folder and
    // arguments, one a line, into records/<name>.
    std::string RecordingBody(const std::string& name, int exitCode) const {
        const std::string record = (records / name).string();
        const std::string tried = (records / "tried").string();
        return "printf '%s\\n' " + name + " >> " + tried + "\n" +
               "{ printf 'cwd=%s\\n' \"$(pwd)\"\n" +
               "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; } > " + record + ".part\n" +
               "/bin/mv " + record + ".part " + record + "\n" + "exit " + std::to_string(exitCode) +
               "\n";
    }
    static void Script(const std::string& path, const std::string& body) {
        CTempDir::Write(path, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
    }
    void FakeTerminal(const std::string& name, int exitCode) const {
        Script((bin / name).string(), RecordingBody(name, exitCode));
    }

    // What records/<name> says, once it is there (a program started directly runs on its own).
    std::string Record(const std::string& name) const {
        const std::filesystem::path path = records / name;
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return CTempDir::Read(path.string());
    }
    std::string Tried() const { return CTempDir::Read((records / "tried").string()); }

    std::string Expected(const std::vector<std::string>& args) const {
        std::string text = "cwd=" + folder.string() + "\n";
        for (const std::string& arg : args) {
            text += "arg=" + arg + "\n";
        }
        return text;
    }

    CTempDir dir;
    std::filesystem::path bin;
    std::filesystem::path records;
    std::filesystem::path folder;
    std::string program;
    std::map<std::string, std::optional<std::string>> saved;
};

TEST_F(RealShellTest, PathWithSpacesReachesTheTerminalAsOneArgumentInTheProgramsFolder) {
    FakeTerminal("x-terminal-emulator", 0);
    EXPECT_TRUE(TheShell().OpenProgram(FromUtf8(program)));
    EXPECT_EQ(Record("x-terminal-emulator"), Expected({"-e", program}));
    EXPECT_EQ(Tried(), "x-terminal-emulator\n");
}

// The variables given reach the terminal, and through it the program, over any the process has;
// the process's own environment stays as it was.
TEST_F(RealShellTest, ProgramGetsTheVariablesGiven) {
    setenv("BRAMLET_DONGLE", "1-9", 1);
    const std::string seen = (records / "seen").string();
    Script((bin / "x-terminal-emulator").string(), "printf '%s' \"$BRAMLET_DONGLE\" > " + seen +
                                                       ".part\n/bin/mv " + seen + ".part " + seen +
                                                       "\n");
    EXPECT_TRUE(TheShell().OpenProgram(FromUtf8(program), {{"BRAMLET_DONGLE", "1-3"}}));
    EXPECT_EQ(Record("seen"), "1-3");
    EXPECT_STREQ(std::getenv("BRAMLET_DONGLE"), "1-9");
    unsetenv("BRAMLET_DONGLE");
}

TEST_F(RealShellTest, TerminalsAreTriedInOrderUntilOneStarts) {
    setenv("TERMINAL", "no-such-terminal", 1);  // not installed
    FakeTerminal("gnome-terminal", 1);          // gives up at once
    FakeTerminal("konsole", 0);
    FakeTerminal("xterm", 0);
    EXPECT_TRUE(TheShell().OpenProgram(FromUtf8(program)));
    EXPECT_EQ(Tried(), "gnome-terminal\nkonsole\n");
    EXPECT_EQ(Record("konsole"), Expected({"--workdir=" + folder.string(), "-e", program}));
}

TEST_F(RealShellTest, PreferredTerminalIsTriedFirst) {
    setenv("TERMINAL", (bin / "xfce4-terminal").c_str(), 1);
    FakeTerminal("xfce4-terminal", 0);
    FakeTerminal("x-terminal-emulator", 0);
    EXPECT_TRUE(TheShell().OpenProgram(FromUtf8(program)));
    EXPECT_EQ(Tried(), "xfce4-terminal\n");
    EXPECT_EQ(Record("xfce4-terminal"),
              Expected({"--working-directory=" + folder.string(), "-x", program}));
}

// A console program never runs where nobody sees it: without a display, or when no terminal
// emulator starts, nothing is started and the caller is told.
TEST_F(RealShellTest, WithoutATerminalOrADisplayNothingStarts) {
    struct Case {
        const char* name;
        bool display;
        bool terminal;
    };
    for (const Case& c : {Case{"NoTerminalStarts", true, false}, Case{"NoDisplay", false, true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(records);
        std::filesystem::create_directories(records);
        if (c.display) {
            setenv("DISPLAY", ":99", 1);
        } else {
            unsetenv("DISPLAY");
        }
        if (c.terminal) {
            FakeTerminal("xterm", 0);
        }
        EXPECT_FALSE(TheShell().OpenProgram(FromUtf8(program)));
        // A program started on its own would have written its record by the time its
        // terminal-less start returned or soon after; give it that time.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(std::filesystem::exists(records / "program")) << "the program ran unseen";
        EXPECT_FALSE(std::filesystem::exists(records / "xterm")) << "no terminal without a display";
    }
}

TEST_F(RealShellTest, WhatIsNotAProgramFileIsNotStarted) {
    FakeTerminal("x-terminal-emulator", 0);
    const std::string notExecutable = (folder / "deviceparameters.txt").string();
    CTempDir::Write(notExecutable, "VID=10C4\n");
    const std::filesystem::path directory = folder / "Bramlet Update.exe.d";
    std::filesystem::create_directories(directory);
    chmod(directory.c_str(), 0755);
    for (const std::string& path :
         {(folder / "missing.exe").string(), notExecutable, directory.string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(TheShell().OpenProgram(FromUtf8(path)));
    }
    EXPECT_EQ(Tried(), "");
}

TEST(ExecutableFolderTest, IsTheFolderOfThisProcesssExecutable) {
    EXPECT_EQ(ToUtf8(TheShell().ExecutableFolder()),
              std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

}  // namespace
