// Locating, appending to and reading the history file.
#include "quillon/history/HistoryFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/textfile/RegularFile.h"
#include "platform/textfile/TextFile.h"

namespace {
constexpr mode_t FOLDER_MODE = 0700;
constexpr mode_t FILE_MODE = 0600;
// A record holds one session's log, a few kilobytes; a longer line is no record, and reading it
// never takes more memory than this.
constexpr std::size_t RECORD_LINE_LIMIT = 4 * 1024 * 1024;

std::optional<std::filesystem::path> AbsoluteFolder(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

// Creates the folder and any missing parents, as the XDG rules ask: private to the user.
bool MakeFolders(const std::filesystem::path& folder) {
    if (mkdir(folder.c_str(), FOLDER_MODE) == 0 || errno == EEXIST) {
        return true;
    }
    if (errno != ENOENT || !folder.has_relative_path()) {
        return false;
    }
    return MakeFolders(folder.parent_path()) &&
           (mkdir(folder.c_str(), FOLDER_MODE) == 0 || errno == EEXIST);
}

std::string Reason(const std::filesystem::path& file, int error = errno) {
    return file.string() + ": " + OpenFailureText(error);
}
}  // namespace

std::filesystem::path HistoryFilePath() {
    std::filesystem::path state;
    if (const auto xdg = AbsoluteFolder("XDG_STATE_HOME")) {
        state = *xdg;
    } else if (const auto home = AbsoluteFolder("HOME")) {
        state = *home / ".local" / "state";
    } else {
        return {};
    }
    return state / HISTORY_FOLDER / HISTORY_FILE_NAME;
}

std::optional<std::string> AppendRecord(const std::filesystem::path& file,
                                        const nlohmann::ordered_json& record) {
    if (!MakeFolders(file.parent_path())) {
        return Reason(file.parent_path());
    }
    // A FIFO or device put in the file's place cannot hold the session up, and a link there does
    // not lead the record into another file.
    const OpenedFile opened = OpenRegularForAppending(file.string(), FILE_MODE);
    if (opened.fd < 0) {
        return Reason(file, opened.error);
    }
    const int fd = opened.fd;
    // One write: O_APPEND places the whole line at the end, after any other process's line.
    const std::string line = JsonText(record) + "\n";
    ssize_t written = -1;
    do {
        written = write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    std::optional<std::string> failure;
    if (written < 0) {
        failure = Reason(file);
    } else if (static_cast<std::size_t>(written) != line.size()) {
        failure = file.string() + ": the record was cut short";
    }
    // On disk before the caller goes on: a power cut after a record is reported keeps it.
    if (!failure && fsync(fd) != 0) {
        failure = Reason(file);
    }
    if (close(fd) != 0 && !failure) {
        failure = Reason(file);
    }
    return failure;
}

void RecordSession(const SessionRecord& record) {
    const std::filesystem::path file = HistoryFilePath();
    const std::optional<std::string> failure =
        file.empty() ? std::optional<std::string>("neither XDG_STATE_HOME nor HOME names a folder")
                     : AppendRecord(file, RecordJson(record));
    if (failure) {
        std::cerr << program_invocation_short_name
                  << ": session not added to the history: " << *failure << "\n";
    }
}

HistoryContents ReadHistory(const std::filesystem::path& file) {
    HistoryContents contents;
    CTextFile in(RECORD_LINE_LIMIT);
    if (!in.Open(file.string())) {
        if (in.OpenError() != ENOENT) {
            contents.error = Reason(file, in.OpenError());
        }
        return contents;
    }
    for (std::string line; in.ReadLine(line);) {
        if (in.LineWasCut()) {
            ++contents.skipped;
            continue;
        }
        nlohmann::ordered_json record = nlohmann::ordered_json::parse(line, nullptr, false);
        if (record.is_object()) {
            contents.records.push_back(std::move(record));
        } else {
            ++contents.skipped;
        }
    }
    return contents;
}
