// What quillon-cli doctor reads of the machine: udev rule folders, /sys, /proc, device nodes and
// whether this user may open them, the user and their groups, the login seat, the environment.
// One seam, so that tests build a small machine for each finding.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FileStatus {
    std::string owner;  // user name, or the number when it has none
    std::string group;  // group name, or the number when it has none
    unsigned mode = 0;  // permission bits, e.g. 0660
};

struct UserIdentity {
    std::string name;                 // login name, or the number when it has none
    std::vector<std::string> groups;  // the process's groups, primary and supplementary, by name
};

// Contract: every operation answers from the machine as it is now, needs no privilege and never
// throws; what cannot be read (missing, no permission) is answered as absent: nothing, false or
// empty. Called from one thread.
class ISystemView {
public:
    virtual ~ISystemView() = default;

    // Why this view does not show the machine the dongles are on (BRAMLET_SIMULATOR chose the
    // simulator); nothing when it does.
    virtual std::optional<std::string> Unavailable() const = 0;

    // The file's text, at most its first FILE_READ_LIMIT bytes (through symbolic links).
    virtual std::optional<std::string> ReadFile(const std::string& path) const = 0;
    // The names in a folder, sorted, without "." and "..".
    virtual std::vector<std::string> ListFolder(const std::string& path) const = 0;
    // Where a symbolic link points, as written in it.
    virtual std::optional<std::string> ReadLink(const std::string& path) const = 0;
    // Owner, group and permission bits (through symbolic links).
    virtual std::optional<FileStatus> Status(const std::string& path) const = 0;
    // Whether this process may open the file for reading and writing, ACLs and capabilities
    // included. Meant for device nodes whose open has no effect of its own (usbfs).
    virtual bool CanReadWrite(const std::string& path) const = 0;

    virtual UserIdentity User() const = 0;
    // Whether the group database lists the user in the group, as a member or by its primary
    // group: what a new login would give the process.
    virtual bool ListedInGroup(const std::string& user, const std::string& group) const = 0;
    // The seats on which this user has the active session (systemd-logind), where udev's uaccess
    // tag gives the user access to a device; empty for a user logged in over SSH only.
    virtual std::vector<std::string> ActiveSeats() const = 0;
    virtual std::optional<std::string> Environment(const std::string& name) const = 0;
    virtual int ProcessId() const = 0;
};

// Bytes read of one file at most: rule files and /proc and /sys entries are far smaller.
constexpr std::size_t FILE_READ_LIMIT = 1 << 20;

// Chosen once at start-up: with BRAMLET_SIMULATOR set the dongles are simulated, and a view that
// says so stands in for the machine; otherwise the machine itself (CLinuxSystemView).
std::unique_ptr<ISystemView> CreateSystemView();
