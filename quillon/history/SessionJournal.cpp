// The session's journal entry: its fields, priority and one-line message.
#include "quillon/history/SessionJournal.h"

#include <syslog.h>

#include <array>
#include <filesystem>
#include <string>

namespace {
using Value = std::string (*)(const SessionRecord&);

struct SessionField {
    std::string_view name;
    Value value;
};

const std::array<SessionField, 14> SESSION_FIELDS = {{
    {FIELD_KIND, [](const SessionRecord& r) { return r.kind; }},
    {FIELD_SERIAL, [](const SessionRecord& r) { return r.serial; }},
    {"QUILLON_MODEL", [](const SessionRecord& r) { return r.model; }},
    {FIELD_FILE, [](const SessionRecord& r) { return r.file; }},
    {"QUILLON_FILE_SIZE", [](const SessionRecord& r) { return std::to_string(r.fileSize); }},
    {"QUILLON_BOOTLOADER_BEFORE", [](const SessionRecord& r) { return r.before.bootloader; }},
    {"QUILLON_FIRMWARE_BEFORE", [](const SessionRecord& r) { return r.before.firmware; }},
    {"QUILLON_DATABASE_BEFORE",
     [](const SessionRecord& r) { return r.before.database.value_or(std::string()); }},
    {"QUILLON_BOOTLOADER_AFTER",
     [](const SessionRecord& r) { return r.after ? r.after->bootloader : std::string(); }},
    {"QUILLON_FIRMWARE_AFTER",
     [](const SessionRecord& r) { return r.after ? r.after->firmware : std::string(); }},
    {"QUILLON_DATABASE_AFTER",
     [](const SessionRecord& r) {
         return r.after ? r.after->database.value_or(std::string()) : std::string();
     }},
    {FIELD_OUTCOME, [](const SessionRecord& r) { return r.outcome; }},
    {"QUILLON_RESULT", [](const SessionRecord& r) { return r.result; }},
    {FIELD_SECONDS, [](const SessionRecord& r) { return NumberText(r.durationSeconds); }},
}};

struct OutcomePriority {
    std::string_view outcome;
    int priority;
};
constexpr std::array<OutcomePriority, 3> OUTCOME_PRIORITIES = {{
    {OUTCOME_SUCCESS, LOG_INFO},
    {OUTCOME_INTERRUPTED, LOG_WARNING},
    {OUTCOME_FAILURE, LOG_ERR},
}};

// A version the dialog showed empty, in the message.
constexpr std::string_view NO_VERSION = "?";
constexpr std::string_view WHAT_IS_SENT = "session";

int PriorityOf(std::string_view outcome) {
    for (const OutcomePriority& entry : OUTCOME_PRIORITIES) {
        if (entry.outcome == outcome) {
            return entry.priority;
        }
    }
    return LOG_ERR;
}

// The version of what the session updated.
std::string UpdatedVersion(const SessionRecord& record, const VersionSet& versions) {
    const std::string version = record.kind == KIND_DATABASE
                                    ? versions.database.value_or(std::string())
                                    : versions.firmware;
    return version.empty() ? std::string(NO_VERSION) : version;
}

// "KM7-HS21 firmware update success: 1.04 -> 1.05 (KM7-HS21-1.05.kmx, dongle 0020001234)"; a
// session without versions after it gives its log's last line instead.
std::string Message(const SessionRecord& record) {
    const std::string detail = record.after ? UpdatedVersion(record, record.before) + " -> " +
                                                  UpdatedVersion(record, *record.after)
                                            : record.result;
    std::string message = record.model + " " + record.kind + " update " + record.outcome;
    if (!detail.empty()) {
        message += ": " + detail;
    }
    return message + " (" + std::filesystem::path(record.file).filename().string() + ", dongle " +
           record.serial + ")";
}
}  // namespace

JournalEntry SessionEntry(const SessionRecord& record) {
    JournalEntry entry = NewJournalEntry(Message(record), PriorityOf(record.outcome));
    for (const SessionField& field : SESSION_FIELDS) {
        AddField(entry, field.name, field.value(record));
    }
    AddSimulatedField(entry, record.simulated);
    return entry;
}

void JournalSession(const SessionRecord& record) {
    SendToJournal(SessionEntry(record), WHAT_IS_SENT);
}
