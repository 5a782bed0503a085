// quillon-cli history: the update sessions recorded in the history file, one line each, or with
// --json the records as one JSON array.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quillon/cli/CliOptions.h"

// The record as one row: time, serial, model, kind, "before -> after" of what it updated,
// outcome (with the last log line when not a success), file. Fields a record lacks show as "?".
std::vector<std::string> HistoryRow(const nlohmann::ordered_json& record);

// Exit code 0, or EXIT_SESSION_FAILED when the file is there but cannot be read.
int RunHistory(const CliOptions& options, std::ostream& out, std::ostream& err);
