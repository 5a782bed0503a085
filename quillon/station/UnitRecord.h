// What a station keeps of one unit, from its arrival on a slot to its end: the record that goes
// to standard output, the history file and the journal alike.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// How a unit ended.
enum class UnitOutcome {
    Pass,     // the target reports the pinned version (written now, or held already)
    Fail,     // every attempt failed, or the unit left during one
    Skipped,  // left untouched, with the reason
};

// "pass", "fail" or "skipped".
std::string_view UnitOutcomeWord(UnitOutcome outcome);

struct UnitRecord {
    std::string station;         // the profile's station name
    std::string place;           // the slot: where its dongle sits on the bus ("1-2.3", "sim:1")
    std::string serial;          // of the dongle; after a dongle update, the one it has now
    bool dongleUpdated = false;  // the station rewrote the dongle's configuration first
    std::string model;           // as the target reported it; empty when none answered as a model
    std::string bootloader;
    std::string firmwareBefore;
    std::optional<std::string> firmwareAfter;   // read again after a session; none when skipped
    std::optional<std::string> databaseBefore;  // only for a model with a database
    std::optional<std::string> databaseAfter;
    std::string file;  // the pinned firmware's file name, as the profile names it
    std::string sha256;
    std::optional<std::string> database;  // the pinned database file, where the model has one
    std::optional<std::string> databaseSha256;
    int attempts = 0;  // sessions started on the unit; 0 for a unit that needed none
    double seconds = 0;
    UnitOutcome outcome = UnitOutcome::Fail;
    std::string reason;      // why it failed or was skipped; empty for a pass
    std::string time;        // when the unit arrived (UTC, ISO 8601 to the second)
    bool simulated = false;  // the dongle was the simulator's
};

// The record as one JSON object: the keys the history and --json share. Values not known are
// null; "simulated": true only on the simulator, left out otherwise.
nlohmann::ordered_json UnitRecordJson(const UnitRecord& record);
