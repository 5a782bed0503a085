// Reading /proc through the system view.
#include "platform/system/Processes.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

constexpr const char* PROC = "/proc";

// Strips spaces, tabs, carriage returns and newlines at both ends, e.g. the trailing newline of
// comm; text made only of these gives an empty string.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Accepts only an entry that is wholly a decimal number fitting an int: "1234" gives 1234, while
// "self", "net" or "12a" give nothing.
std::optional<int> ProcessNumber(const std::string& entry) {
    int pid = 0;
    const char* end = entry.data() + entry.size();
    const auto [stop, error] = std::from_chars(entry.data(), end, pid);
    if (entry.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return pid;
}

}  // namespace

std::vector<ProcessInfo> Processes(const ISystemView& system, bool withOpenFiles) {
    std::vector<ProcessInfo> processes;
    for (const std::string& entry : system.ListFolder(PROC)) {
        const std::optional<int> pid = ProcessNumber(entry);
        // Non-numeric entries of /proc are skipped, and so is this process itself.
        if (!pid || *pid == system.ProcessId()) {
            continue;
        }
        const std::string folder = std::string(PROC) + "/" + entry;
        // A process that ended after the listing, or whose comm cannot be read, is kept with an
        // empty command.
        ProcessInfo process{*pid, Trimmed(system.ReadFile(folder + "/comm").value_or("")), {}};
        if (withOpenFiles) {
            // Another user's fd folder is unreadable and lists empty, so such a process stays with
            // no open files.
            for (const std::string& descriptor : system.ListFolder(folder + "/fd")) {
                if (auto target = system.ReadLink(folder + "/fd/" + descriptor)) {
                    process.openFiles.push_back(std::move(*target));
                }
            }
        }
        processes.push_back(std::move(process));
    }
    return processes;
}

std::vector<FileHolder> FileHolders(const std::vector<ProcessInfo>& processes,
                                    const std::vector<std::string>& files) {
    std::vector<FileHolder> holders;
    for (const ProcessInfo& process : processes) {
        // find_first_of walks files in their own order, so the first of files the process holds is
        // reported, and each process appears at most once.
        const auto held = std::find_first_of(files.begin(), files.end(), process.openFiles.begin(),
                                             process.openFiles.end());
        if (held != files.end()) {
            holders.push_back({process.pid, process.command, *held});
        }
    }
    return holders;
}
