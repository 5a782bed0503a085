// The real shell: starts programs detached in a terminal window and opens web addresses with
// xdg-open; maps Windows folders onto this machine.
#include "platform/shell/Shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/shell/Terminal.h"
#include "platform/text/WideText.h"

extern char** environ;

namespace {

constexpr std::u16string_view WINDOWS_PROGRAM_FILES = u"C:\\Program Files";
constexpr const char* PROGRAM_FILES_VARIABLE = "QUILLON_PROGRAM_FILES";
constexpr const char* DEFAULT_PROGRAM_FILES = "/opt";
constexpr const char* TERMINAL_VARIABLE = "TERMINAL";
// How long a terminal is watched for giving up at once, and how often.
constexpr int TERMINAL_GRACE_MS = 500;
constexpr int GRACE_STEP_MS = 10;
constexpr const char* OWN_EXECUTABLE_LINK = "/proc/self/exe";

// A program file this process may run: a regular file with execute permission.
bool IsProgramFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// This process's environment with the variables of extra set to their values, as "NAME=value".
std::vector<std::string> EnvironmentWith(const ProgramEnvironment& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&text](const auto& set) {
            return text.starts_with(set.first + "=");
        });
        if (!replaced) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : extra) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// Starts argv in folder, detached: the grandchild is re-parented, so nobody waits for it and no
// zombie is left. Returns false when the program could not be executed, or when it ended with a
// failure within graceMs (a terminal that cannot open its window gives up at once).
bool SpawnDetached(const std::vector<std::string>& argv, const std::string& folder, int graceMs,
                   const ProgramEnvironment& extra = {}) {
    // Built before fork: the child of a threaded process must not allocate.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> environment = EnvironmentWith(extra);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(errorPipe[0]);
        close(errorPipe[1]);
        return false;
    }
    if (child == 0) {
        setsid();
        signal(SIGHUP, SIG_IGN);
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            if (chdir(folder.c_str()) == 0) {
                execvpe(args[0], args.data(), envp.data());
            }
            const int error = errno;
            (void)!write(errorPipe[1], &error, sizeof error);
            _exit(127);
        }
        if (grandchild < 0) {
            _exit(1);
        }
        for (int waited = 0; waited < graceMs; waited += GRACE_STEP_MS) {
            int status = 0;
            if (waitpid(grandchild, &status, WNOHANG) == grandchild) {
                _exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
            }
            const timespec step{0, GRACE_STEP_MS * 1000000L};
            nanosleep(&step, nullptr);
        }
        _exit(0);
    }
    close(errorPipe[1]);
    int status = 0;
    waitpid(child, &status, 0);
    int execError = 0;
    const ssize_t got = read(errorPipe[0], &execError, sizeof execError);
    close(errorPipe[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

bool HasDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

class CRealShell final : public IShell {
public:
    // Runs the program in its own folder, where the files it reads lie beside it, inside a
    // terminal window. A console program started without one would run where nobody sees it
    // or answers it, so without a terminal that opens nothing is started.
    bool OpenProgram(const std::u16string& path, const ProgramEnvironment& environment) override {
        const std::string program = ToUtf8(path);
        if (!IsProgramFile(program) || !HasDisplay()) {
            return false;
        }
        const std::string folder = FolderOf(program);
        const char* preferred = std::getenv(TERMINAL_VARIABLE);
        for (const std::vector<std::string>& line :
             TerminalCommandLines(preferred != nullptr ? preferred : "", program, folder)) {
            if (SpawnDetached(line, folder, TERMINAL_GRACE_MS, environment)) {
                return true;
            }
        }
        return false;
    }

    bool OpenAddress(const std::u16string& address) override {
        return SpawnDetached({"xdg-open", ToUtf8(address)}, ".", 0);
    }
};

CRealShell realShell;
IShell* installedShell = &realShell;

}  // namespace

std::u16string IShell::ExecutableFolder() const {
    std::vector<char> target(PATH_MAX + 1, '\0');
    const ssize_t length = readlink(OWN_EXECUTABLE_LINK, target.data(), PATH_MAX);
    if (length <= 0) {
        return {};
    }
    return FromUtf8(FolderOf(std::string(target.data(), static_cast<std::size_t>(length))));
}

IShell& TheShell() {
    return *installedShell;
}

void InstallShell(IShell* shell) {
    installedShell = shell != nullptr ? shell : &realShell;
}

std::u16string ProgramFilesFolder() {
    const char* folder = std::getenv(PROGRAM_FILES_VARIABLE);
    return FromUtf8(folder != nullptr && *folder != '\0' ? folder : DEFAULT_PROGRAM_FILES);
}

std::u16string MapWindowsPath(std::u16string_view windowsPath) {
    std::u16string path;
    if (windowsPath.substr(0, WINDOWS_PROGRAM_FILES.size()) == WINDOWS_PROGRAM_FILES) {
        path = ProgramFilesFolder();
        windowsPath.remove_prefix(WINDOWS_PROGRAM_FILES.size());
    }
    for (char16_t ch : windowsPath) {
        path.push_back(ch == u'\\' ? u'/' : ch);
    }
    return path;
}
