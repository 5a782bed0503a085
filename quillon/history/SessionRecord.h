// One update session as the history keeps it, and its JSON form. quillon-cli's --json output
// shares the pieces: versions, log lines and the JSON text.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The versions an updater shows; only a model with a database has the third.
struct VersionSet {
    std::string bootloader;
    std::string firmware;
    std::optional<std::string> database;

    bool operator==(const VersionSet&) const = default;
};

// How a session ended.
inline constexpr std::string_view OUTCOME_SUCCESS = "success";
inline constexpr std::string_view OUTCOME_FAILURE = "failure";
// The dialog was closed while the session ran.
inline constexpr std::string_view OUTCOME_INTERRUPTED = "interrupted";

// What a session updated.
inline constexpr std::string_view KIND_FIRMWARE = "firmware";
inline constexpr std::string_view KIND_DATABASE = "database";

struct SessionRecord {
    std::string time;     // when the session began (UtcTimeText)
    std::string program;  // the program that ran it
    std::string serial;   // of the dongle
    std::string model;
    std::string kind;  // KIND_FIRMWARE or KIND_DATABASE
    std::string file;
    std::uint64_t fileSize = 0;
    VersionSet before;
    std::optional<VersionSet> after;  // read again only after a success
    std::string outcome;
    std::string result;  // the log's last line
    double durationSeconds = 0;
    std::vector<std::string> log;
    bool simulated = false;  // the dongle was the simulator's, not a real one
};

// A record of a session that begins now, run by this program.
SessionRecord NewSessionRecord();

// {"bootloader": ..., "firmware": ...[, "database": ...]}
void to_json(nlohmann::ordered_json& json, const VersionSet& versions);
// The record's fields, and "simulated": true for a session on the simulator (left out otherwise).
nlohmann::ordered_json RecordJson(const SessionRecord& record);

// The value, or null when there is none.
template <class T>
nlohmann::ordered_json OrNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

// The updater's log line by line. Lines end in "\r\n"; a time stamp brings its own "\n" before
// that, which is no part of the line.
std::vector<std::string> LogLines(std::u16string_view log);

// Seconds from a time of the process clock (TheClock) until now.
double SecondsSince(std::int64_t startMicros);

// ISO 8601 in UTC to the second, e.g. "2024-05-01T09:30:00Z".
std::string UtcTimeText(std::chrono::system_clock::time_point time);

// The JSON text of a value; a string that is not UTF-8 (a file name from the command line) has
// its bad bytes replaced instead of failing the output. Besides the controls JSON escapes anyway,
// DEL and the C1 controls are written as \u escapes, so the text is safe on a terminal and still
// holds every value.
std::string JsonText(const nlohmann::ordered_json& value, int indent = -1);
