// A child process whose standard output, standard error and progress pipe are read by its
// parent: started with its input at end of file and SIGPIPE ignored, so that a parent that goes
// away never ends a session half-way.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class CChildRun {
public:
    // The file descriptor the child's progress pipe has in the child.
    static constexpr int PROGRESS_FD = 3;

    CChildRun() = default;
    ~CChildRun();
    CChildRun(const CChildRun&) = delete;
    CChildRun& operator=(const CChildRun&) = delete;
    CChildRun(CChildRun&& other) noexcept;
    CChildRun& operator=(CChildRun&&) = delete;

    // Starts program with arguments and the environment of this process plus variable=value.
    // False when it could not be started.
    // With ownGroup the child leads a process group of its own, so that a terminal's interrupt
    // reaches only this process, which decides what its children do.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& variable, const std::string& value, bool ownGroup = false);

    // Sends the signal to the child while it runs.
    void Signal(int signalNumber) const;

    // The parent's ends of the three pipes; -1 once closed.
    int OutputFd() const { return fds[0]; }
    int ErrorFd() const { return fds[1]; }
    int ProgressFd() const { return fds[2]; }
    // Reads what is waiting on fd (one of the three) into text; closes fd at its end. False once
    // closed.
    bool ReadFrom(int fd, std::string& text);
    bool AllClosed() const { return fds[0] < 0 && fds[1] < 0 && fds[2] < 0; }

    // Waits for the child's end: its exit status, or EXIT_SESSION_FAILED when a signal ended it
    // or it could not be started.
    int Wait();

private:
    void CloseAll();

    pid_t pid = -1;
    int fds[3] = {-1, -1, -1};
};
