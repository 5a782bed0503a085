// The history file, $XDG_STATE_HOME/quillon/history.jsonl: one JSON record a line, each appended
// with one write to the file opened for appending, so records of two processes never interleave.
#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "quillon/history/SessionRecord.h"

inline constexpr const char* HISTORY_FOLDER = "quillon";
inline constexpr const char* HISTORY_FILE_NAME = "history.jsonl";

// By the XDG base directory rules: XDG_STATE_HOME when it names an absolute path, else
// $HOME/.local/state. Empty when neither gives an absolute folder.
std::filesystem::path HistoryFilePath();

// Appends the record as one line and flushes it to disk (fsync), creating missing folders (0700) and the file (0600). Only a
// regular file is written, never through a symbolic link, without waiting on a FIFO. Returns why
// it could not.
std::optional<std::string> AppendRecord(const std::filesystem::path& file,
                                        const nlohmann::ordered_json& record);

// Adds the session to the user's history. A history that cannot be written never fails the
// session: the reason is one line on standard error.
void RecordSession(const SessionRecord& record);

struct HistoryContents {
    std::vector<nlohmann::ordered_json> records;  // in the order they were written
    // Lines that are no record (one cut short by a crash, one too long to be one).
    std::size_t skipped = 0;
    // The file is there but cannot be read, or is not a regular file (never waited on).
    std::optional<std::string> error;
};

// A history file that does not exist yet is an empty history.
HistoryContents ReadHistory(const std::filesystem::path& file);
