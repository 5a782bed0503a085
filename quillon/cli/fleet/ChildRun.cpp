// Starting, reading and reaping a child run.
#include "quillon/cli/fleet/ChildRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

#include "quillon/cli/CliOptions.h"

// Declared so Start can copy this process's environment into the child's before the fork.
extern char** environ;

namespace {
// Bytes taken by one read in ReadFrom; longer output is appended over several calls as poll
// reports more.
constexpr std::size_t READ_CHUNK = 4096;
// Exit status of a child whose descriptors could not be set up or whose execve failed; shells use
// the same status for a command that could not be run.
constexpr int EXEC_FAILED = 127;
}  // namespace

// The read ends are closed before waiting, so a child still writing gets EPIPE instead of blocking
// on a full pipe, and the Wait below can return.
CChildRun::~CChildRun() {
    CloseAll();
    if (pid > 0) {
        Wait();
    }
}

// The moved-from object keeps pid -1 and every fd -1, so its destructor neither closes these
// descriptors nor waits on the child.
CChildRun::CChildRun(CChildRun&& other) noexcept
    : pid(std::exchange(other.pid, -1)),
      fds{std::exchange(other.fds[0], -1), std::exchange(other.fds[1], -1),
          std::exchange(other.fds[2], -1)} {}

bool CChildRun::Start(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& variable, const std::string& value, bool ownGroup) {
    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    std::vector<std::string> environment;
    // Any entry already naming variable is dropped, so the child sees it once, with value; with
    // variable "X", "X=1" is dropped but "XY=2" is kept, since the match includes the '='.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with(variable + "=")) {
            environment.push_back(text);
        }
    }
    environment.push_back(variable + "=" + value);
    // envp and argv point into environment and words, which stay alive on this frame until execve.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    std::array<std::array<int, 2>, 3> pipes{};
    for (auto& ends : pipes) {
        // With O_CLOEXEC on every end, only the dup2 copies survive into the executed program.
        if (pipe2(ends.data(), O_CLOEXEC) != 0) {
            return false;
        }
    }
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid = fork();
    if (pid == 0) {
        // dup2 leaves the copies open across exec; every other descriptor closes there.
        if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 ||
            dup2(pipes[0][1], STDOUT_FILENO) < 0 || dup2(pipes[1][1], STDERR_FILENO) < 0 ||
            dup2(pipes[2][1], PROGRESS_FD) < 0) {
            _exit(EXEC_FAILED);
        }
        signal(SIGPIPE, SIG_IGN);
        if (ownGroup) {
            setpgid(0, 0);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(EXEC_FAILED);
    }
    if (nothing >= 0) {
        close(nothing);
    }
    // The parent closes its write ends so that read returns end of file once the child's copies
    // close; this also runs when fork failed.
    for (std::size_t i = 0; i < pipes.size(); ++i) {
        close(pipes[i][1]);
        fds[i] = pipes[i][0];
    }
    // fds were filled just above, so a failed fork must close them again.
    if (pid < 0) {
        CloseAll();
        return false;
    }
    return true;
}

void CChildRun::Signal(int signalNumber) const {
    if (pid > 0) {
        kill(pid, signalNumber);
    }
}

// A descriptor that is not one of the three, or is already closed, matches nothing and gives
// false.
bool CChildRun::ReadFrom(int fd, std::string& text) {
    for (int& own : fds) {
        if (own != fd || own < 0) {
            continue;
        }
        std::array<char, READ_CHUNK> chunk{};
        const ssize_t count = read(own, chunk.data(), chunk.size());
        if (count > 0) {
            text.append(chunk.data(), static_cast<std::size_t>(count));
            return true;
        }
        // Interrupted before any data: the descriptor stays open and true asks the caller to poll
        // again.
        if (count < 0 && errno == EINTR) {
            return true;
        }
        // End of file (count 0) and any other read error both close the descriptor for good.
        close(own);
        own = -1;
        return false;
    }
    return false;
}

int CChildRun::Wait() {
    if (pid <= 0) {
        return EXIT_SESSION_FAILED;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            pid = -1;
            return EXIT_SESSION_FAILED;
        }
    }
    // Cleared once reaped, so a later Wait, Signal or the destructor never acts on a pid the
    // system may reuse.
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : EXIT_SESSION_FAILED;
}

void CChildRun::CloseAll() {
    for (int& fd : fds) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
}
