// Taking and releasing a dongle's lock file, and naming who holds it.
#include "platform/claim/DongleClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/system/LinuxSystemView.h"
#include "platform/system/Processes.h"
#include "platform/text/ControlEscape.h"

namespace {

// What a program creates is private to its user.
constexpr mode_t CLAIM_FILE_MODE = 0600;
constexpr mode_t CLAIM_FOLDER_MODE = 0700;
constexpr const char* RUNTIME_VARIABLE = "XDG_RUNTIME_DIR";
constexpr const char* RUNTIME_SUBFOLDER = "/bramlet";
constexpr const char* FALLBACK_FOLDER = "/tmp/bramlet-";
constexpr const char* REAL_CLAIM_PREFIX = "/dongle-";
constexpr const char* REAL_CLAIM_SUFFIX = ".lock";

constexpr const char* IN_USE_BY = "in use by ";
constexpr const char* PROCESS_OPEN = " (process ";
constexpr const char* PROCESS_CLOSE = ")";
constexpr const char* HOLDER_SEPARATOR = ", ";
constexpr const char* UNSEEN_HOLDER = "in use by another program";

// The kernel's list of file locks: "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF", the file
// named by its device (major and minor in hex) and inode; a waiter's line has "->" after the
// number.
constexpr const char* LOCKS_FILE = "/proc/locks";
constexpr const char* FLOCK_KIND = "FLOCK";
constexpr const char* WAITER_MARK = "->";

// The folder of the lock files, made private to this user when it is new. A folder of that name
// that is a link or belongs to someone else is not used: the claim is then refused.
std::string ClaimFolder() {
    const char* runtime = std::getenv(RUNTIME_VARIABLE);
    const std::string folder = runtime != nullptr && *runtime == '/'
                                   ? std::string(runtime) + RUNTIME_SUBFOLDER
                                   : FALLBACK_FOLDER + std::to_string(getuid());
    mkdir(folder.c_str(), CLAIM_FOLDER_MODE);
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != getuid()) {
        return {};
    }
    return folder;
}

}  // namespace

CDongleClaim::CDongleClaim(CDongleClaim&& other) noexcept
    : fd(std::exchange(other.fd, -1)), path(std::move(other.path)) {}

CDongleClaim& CDongleClaim::operator=(CDongleClaim&& other) noexcept {
    if (this != &other) {
        Release();
        fd = std::exchange(other.fd, -1);
        path = std::move(other.path);
    }
    return *this;
}

bool CDongleClaim::Take(const std::string& lockPath) {
    if (Held() && lockPath == path) {
        return true;  // a second lock through a new descriptor would conflict with our own
    }
    if (lockPath.empty()) {
        return false;
    }
    const int taken =
        open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, CLAIM_FILE_MODE);
    if (taken < 0) {
        return false;
    }
    if (flock(taken, LOCK_EX | LOCK_NB) != 0) {
        close(taken);
        return false;
    }
    Release();
    fd = taken;
    path = lockPath;
    return true;
}

void CDongleClaim::Release() {
    if (fd >= 0) {
        close(fd);  // drops the lock
        fd = -1;
    }
}

std::string RealDongleClaimPath(const std::string& location) {
    const std::string folder = ClaimFolder();
    return folder.empty() ? std::string()
                          : folder + REAL_CLAIM_PREFIX + location + REAL_CLAIM_SUFFIX;
}

std::string InUseText(const std::vector<std::string>& files) {
    const CLinuxSystemView system;
    std::string holders;
    for (const FileHolder& holder : FileHolders(Processes(system, true), files)) {
        // A process names itself: its name is shown with control characters escaped.
        holders += (holders.empty() ? "" : HOLDER_SEPARATOR) + EscapeControls(holder.command) +
                   PROCESS_OPEN + std::to_string(holder.pid) + PROCESS_CLOSE;
    }
    return holders.empty() ? UNSEEN_HOLDER : IN_USE_BY + holders;
}

std::optional<std::string> ClaimHolder(const std::string& lockPath) {
    struct stat status {};
    if (lockPath.empty() || lstat(lockPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    std::ifstream locks(LOCKS_FILE);
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number;
        std::string kind;
        fields >> number >> kind;
        if (kind == WAITER_MARK) {
            continue;  // waits for the lock, does not hold it
        }
        std::string advisory;
        std::string access;
        std::string pid;
        std::string lockedFile;
        fields >> advisory >> access >> pid >> lockedFile;
        if (kind == FLOCK_KIND && lockedFile == file) {
            return InUseText({lockPath});
        }
    }
    return std::nullopt;
}
