// The machine read through the C library and sd-login; every failure is an absent answer.
#include "platform/system/LinuxSystemView.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Buffer for the reentrant passwd and group lookups; an entry that does not fit makes the lookup
// fail, and the callers then fall back to the number or to false.
constexpr std::size_t NAME_BUFFER_SIZE = 16384;
// Keeps the permission, setuid, setgid and sticky bits of st_mode and drops the file type, so a
// character device with mode 020660 reports 0660.
constexpr unsigned PERMISSION_BITS = 07777;
constexpr std::size_t READ_CHUNK = 4096;

// When the uid has no entry or the lookup fails, its decimal number stands in, e.g. uid 1001
// without an entry gives "1001".
std::string UserName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::string buffer(NAME_BUFFER_SIZE, '\0');
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return entry.pw_name;
    }
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    group entry{};
    group* found = nullptr;
    std::string buffer(NAME_BUFFER_SIZE, '\0');
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return entry.gr_name;
    }
    return std::to_string(gid);
}

}  // namespace

// Reads until end of file, an error, or until at least FILE_READ_LIMIT bytes are gathered; a
// missing or unopenable file gives nothing, an empty one an empty string.
std::optional<std::string> CLinuxSystemView::ReadFile(const std::string& path) const {
    // Non-blocking, so that a FIFO in a rule folder is read as empty rather than waited on; a
    // rule masked by a link to /dev/null reads as empty too.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // /proc and /sys report no size: read in chunks up to the limit.
    std::string text;
    char chunk[READ_CHUNK];
    bool failed = false;
    while (text.size() < FILE_READ_LIMIT) {
        const ssize_t count = read(fd, chunk, sizeof chunk);
        // An interrupted read is retried rather than taken for the end.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // EAGAIN, from a non-blocking source with no data yet, ends the loop keeping what was
        // read; only another error discards the text.
        failed = count < 0 && errno != EAGAIN;
        if (count <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(count));
    }
    close(fd);
    if (failed) {
        return std::nullopt;
    }
    // The last chunk may overshoot the limit: with 1048000 bytes gathered, a full 4096-byte chunk
    // gives 1052096, cut back here to 1048576.
    text.resize(std::min(text.size(), FILE_READ_LIMIT));
    return text;
}

// A missing or unreadable folder gives the same empty list as an empty folder; sorting makes the
// order independent of readdir's.
std::vector<std::string> CLinuxSystemView::ListFolder(const std::string& path) const {
    std::vector<std::string> names;
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// readlink writes no terminating NUL and returns the byte count, so the buffer is trimmed to it; a
// path that is no link, or missing, gives nothing.
std::optional<std::string> CLinuxSystemView::ReadLink(const std::string& path) const {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

std::optional<FileStatus> CLinuxSystemView::Status(const std::string& path) const {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStatus{UserName(info.st_uid), GroupName(info.st_gid),
                      static_cast<unsigned>(info.st_mode) & PERMISSION_BITS};
}

// The open itself, closed at once: access(2) judges by the real user, and grants root everything
// even with its capabilities dropped. Opening a usbfs node claims nothing.
bool CLinuxSystemView::CanReadWrite(const std::string& path) const {
    // O_NONBLOCK keeps an open that would wait from blocking, and O_NOCTTY keeps a terminal device
    // from becoming this process's controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// Effective ids: the effective group comes first, then the supplementary groups in getgroups
// order, each name once, so a primary group also listed as supplementary appears once.
UserIdentity CLinuxSystemView::User() const {
    UserIdentity user{UserName(geteuid()), {GroupName(getegid())}};
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> ids(count > 0 ? static_cast<std::size_t>(count) : 0);
    // If the group count changed between the two calls, the supplementary groups are left out and
    // only the effective group remains.
    if (count > 0 && getgroups(count, ids.data()) == count) {
        for (const gid_t id : ids) {
            const std::string name = GroupName(id);
            if (std::find(user.groups.begin(), user.groups.end(), name) == user.groups.end()) {
                user.groups.push_back(name);
            }
        }
    }
    return user;
}

// Reads the group database, not the process's credentials, so a group added since login counts
// here while User does not show it; an unknown group or user gives false.
bool CLinuxSystemView::ListedInGroup(const std::string& user, const std::string& groupName) const {
    group entry{};
    group* found = nullptr;
    std::string buffer(NAME_BUFFER_SIZE, '\0');
    if (getgrnam_r(groupName.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return false;
    }
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (user == *member) {
            return true;
        }
    }
    // Not among the listed members: the user still belongs when the group is the primary group of
    // their passwd entry.
    passwd account{};
    passwd* accountFound = nullptr;
    std::string accountBuffer(NAME_BUFFER_SIZE, '\0');
    return getpwnam_r(user.c_str(), &account, accountBuffer.data(), accountBuffer.size(),
                      &accountFound) == 0 &&
           accountFound != nullptr && account.pw_gid == entry.gr_gid;
}

// With require_active set to 1 only seats where the user's session is active are listed; the
// library allocates the array and each name, all freed here, and freeing a null array after a
// failed call does nothing.
std::vector<std::string> CLinuxSystemView::ActiveSeats() const {
    std::vector<std::string> seats;
    char** names = nullptr;
    // Without logind (a container, another init) the call fails: no seat, as over SSH.
    if (sd_uid_get_seats(geteuid(), 1, &names) > 0 && names != nullptr) {
        for (char** name = names; *name != nullptr; ++name) {
            seats.emplace_back(*name);
            std::free(*name);
        }
    }
    std::free(names);
    return seats;
}

// Tells an unset variable (nothing) from one set to the empty string (an empty string).
std::optional<std::string> CLinuxSystemView::Environment(const std::string& name) const {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

int CLinuxSystemView::ProcessId() const {
    return static_cast<int>(getpid());
}
