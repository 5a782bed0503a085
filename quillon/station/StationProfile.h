// The station's profile: the JSON file a line owner writes once, naming for each model the one
// firmware (and database) that may be written, pinned by SHA-256 and version. Every pinned file
// is read once here, checked whole and kept in memory; the run never reads it from disk again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A file the profile pins, as read at start.
struct PinnedFile {
    std::string name;    // as the profile names it, relative to the profile's folder
    std::string sha256;  // lower-case hex
    std::vector<std::uint8_t> bytes;
    std::string version;  // the last word of the file's first line
    // The station's private copy of the bytes (mode 0400, in a folder of its own) that its
    // sessions send: what was checked and hashed is what is written, whatever the share holds.
    std::string copy;
};

struct PinnedModel {
    std::string model;    // one of the sixteen
    std::string version;  // the firmware version the file carries and the unit must report
    PinnedFile firmware;
    std::optional<PinnedFile> database;  // only the KQ-VTR has one
};

struct StationProfile {
    std::string station;
    std::map<std::string, PinnedModel> models;  // by model name
    bool allowOlder = false;  // also write a unit whose firmware is newer than the pinned one
    int retries = 1;          // further sessions after a failed one while the unit stays
    int jobs = 8;             // sessions at once
    // Update an out-of-date dongle first (quillon-cli dongle-update) instead of skipping it, with
    // the dongle parameters file the profile pins for it.
    bool dongleUpdate = false;
    std::optional<PinnedFile> dongleParameters;
    std::string copies;  // the private folder of the copies; RemoveCopies takes it away
};

// Removes the profile's private copies and their folder.
void RemoveCopies(const StationProfile& profile);

// Sessions at once at most: one per dongle of a large hub.
constexpr int MAX_JOBS = 64;

// The profile's text alone, no file read: its keys, kinds of value and model names. The models'
// pins name their files; the files' bytes, versions and copies stay empty.
std::variant<StationProfile, std::string> ParseStationProfile(std::string_view text);

// Reads and checks the profile and every file it pins. The reason, one line naming the key or
// file at fault, when anything is wrong: a key not known, a value of the wrong kind, a model
// outside the sixteen, a file that cannot be read or fails the updater's checks, a SHA-256 or
// version that is not the pinned one.
std::variant<StationProfile, std::string> LoadStationProfile(const std::filesystem::path& path);
