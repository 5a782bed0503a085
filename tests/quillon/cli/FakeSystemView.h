// A small machine for doctor's tests: files, links and device nodes held in maps, the user and
// their groups, the login seat and the environment, each set by the test that needs it.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/SystemView.h"

class CFakeSystemView final : public ISystemView {
public:
    std::optional<std::string> Unavailable() const override { return unavailable; }

    std::optional<std::string> ReadFile(const std::string& path) const override {
        const auto link = links.find(path);
        const auto file = files.find(link != links.end() ? link->second : path);
        if (file == files.end()) {
            return std::nullopt;
        }
        return file->second;
    }

    // A folder holds whatever a file, link or node below it is named after.
    std::vector<std::string> ListFolder(const std::string& path) const override {
        std::set<std::string> names;
        const std::string prefix = path + "/";
        auto collect = [&](const auto& paths) {
            for (const auto& [known, value] : paths) {
                if (known.starts_with(prefix)) {
                    const std::string rest = known.substr(prefix.size());
                    names.insert(rest.substr(0, rest.find('/')));
                }
            }
        };
        collect(files);
        collect(links);
        collect(statuses);
        return {names.begin(), names.end()};
    }

    std::optional<std::string> ReadLink(const std::string& path) const override {
        const auto link = links.find(path);
        if (link == links.end()) {
            return std::nullopt;
        }
        return link->second;
    }

    std::optional<FileStatus> Status(const std::string& path) const override {
        const auto status = statuses.find(path);
        if (status == statuses.end()) {
            return std::nullopt;
        }
        return status->second;
    }

    bool CanReadWrite(const std::string& path) const override { return openable.contains(path); }
    UserIdentity User() const override { return user; }
    bool ListedInGroup(const std::string& name, const std::string& group) const override {
        return listed.contains({name, group});
    }
    std::vector<std::string> ActiveSeats() const override { return seats; }
    std::optional<std::string> Environment(const std::string& name) const override {
        const auto value = environment.find(name);
        if (value == environment.end()) {
            return std::nullopt;
        }
        return value->second;
    }
    int ProcessId() const override { return processId; }

    std::optional<std::string> unavailable;
    std::map<std::string, std::string> files;  // path: text
    std::map<std::string, std::string> links;  // path: where it points
    std::map<std::string, FileStatus> statuses;
    std::set<std::string> openable;  // paths this user may read and write
    UserIdentity user{"alice", {"alice"}};
    std::set<std::pair<std::string, std::string>> listed;  // (user, group) in the group database
    std::vector<std::string> seats;
    std::map<std::string, std::string> environment;
    int processId = 4000;
};
