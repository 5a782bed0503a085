// A shell that records what would have been started or opened, for tests. Only the programs in
// startable start; its own executable lies in executableFolder.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/shell/Shell.h"

class CRecordingShell final : public IShell {
public:
    bool OpenProgram(const std::u16string& path, const ProgramEnvironment& environment) override {
        programs.push_back(path);
        environments.push_back(environment);
        return startable.contains(path);
    }
    bool OpenAddress(const std::u16string& address) override {
        addresses.push_back(address);
        return true;
    }
    std::u16string ExecutableFolder() const override { return executableFolder; }

    std::set<std::u16string> startable;
    std::u16string executableFolder = u"/opt/quillon";
    std::vector<std::u16string> programs;  // every start asked for, in order
    std::vector<ProgramEnvironment> environments;  // what each start was given
    std::vector<std::u16string> addresses;
};
