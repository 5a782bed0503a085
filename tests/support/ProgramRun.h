// Runs one of the project's executables as a user starts it from a terminal that gives it no
// input, and collects what it writes and how it ended.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

struct ProgramRun {
    std::string output;   // standard output
    std::string errors;   // standard error
    bool exited = false;  // ended by itself rather than by a signal
    int exitStatus = -1;  // when it exited; 126 when it could not be set up, 127 not executed
};

struct ProgramStart {
    std::vector<std::string> command{};  // the executable's path, then its arguments
    std::string folder = ".";          // its working directory
    // Variables set in its environment, or removed when without a value.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment{};
    // Runs in the child just before the program replaces it (dropping rights, limits).
    std::function<void()> beforeExec{};
};

// A program started and not yet waited for. Standard input is at end of file; standard output and
// error go to files of their own, so a program that writes much to both cannot stall on a full
// pipe.
struct StartedProgram {
    pid_t pid = -1;
    std::unique_ptr<CTempDir> outputs = std::make_unique<CTempDir>();
};

inline StartedProgram StartProgram(const ProgramStart& start) {
    StartedProgram started;
    const std::string outFile = started.outputs->File("stdout");
    const std::string errFile = started.outputs->File("stderr");
    started.pid = fork();
    if (started.pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(start.folder.c_str()) != 0) {
            _exit(126);
        }
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        for (const auto& [name, value] : start.environment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        if (start.beforeExec) {
            start.beforeExec();
        }
        std::vector<char*> argv;
        for (const std::string& argument : start.command) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return started;
}

// Waits for the program's end and collects what it wrote.
inline ProgramRun WaitForProgram(const StartedProgram& started) {
    ProgramRun run;
    int status = 0;
    if (started.pid > 0 && waitpid(started.pid, &status, 0) == started.pid && WIFEXITED(status)) {
        run.exited = true;
        run.exitStatus = WEXITSTATUS(status);
    }
    run.output = CTempDir::Read(started.outputs->File("stdout"));
    run.errors = CTempDir::Read(started.outputs->File("stderr"));
    return run;
}

inline ProgramRun RunProgram(const ProgramStart& start) {
    return WaitForProgram(StartProgram(start));
}
