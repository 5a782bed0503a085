// The machine itself as ISystemView shows it: the file system, the process's credentials, the
// group database and systemd-logind.
#pragma once

#include "platform/system/SystemView.h"

// Answers each ISystemView question from the running machine through system calls, the passwd and
// group databases and logind; it holds no state, so every call reads anew.
class CLinuxSystemView final : public ISystemView {
public:
    // Always nothing: this view is the machine itself, while the simulator's view returns its
    // reason here.
    std::optional<std::string> Unavailable() const override { return std::nullopt; }
    std::optional<std::string> ReadFile(const std::string& path) const override;
    std::vector<std::string> ListFolder(const std::string& path) const override;
    std::optional<std::string> ReadLink(const std::string& path) const override;
    std::optional<FileStatus> Status(const std::string& path) const override;
    bool CanReadWrite(const std::string& path) const override;
    UserIdentity User() const override;
    bool ListedInGroup(const std::string& user, const std::string& group) const override;
    std::vector<std::string> ActiveSeats() const override;
    std::optional<std::string> Environment(const std::string& name) const override;
    int ProcessId() const override;
};
