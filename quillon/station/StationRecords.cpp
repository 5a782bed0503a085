// The unit record in the history and the journal.
#include "quillon/station/StationRecords.h"

#include <errno.h>
#include <syslog.h>

#include <iostream>

#include "quillon/history/HistoryFile.h"

namespace {
// QUILLON_KIND of a station's unit, beside firmware, database and dongle.
constexpr const char* UNIT_KIND = "unit";

// Only the version before when no later version was read or it did not change; otherwise e.g.
// "1.04 -> 1.05".
std::string VersionChange(const UnitRecord& record) {
    if (!record.firmwareAfter || *record.firmwareAfter == record.firmwareBefore) {
        return record.firmwareBefore;
    }
    return record.firmwareBefore + " -> " + *record.firmwareAfter;
}

// Fail leaves the switch and falls to LOG_ERR, as does any value outside the three outcomes.
int PriorityOf(UnitOutcome outcome) {
    switch (outcome) {
        case UnitOutcome::Pass:
            return LOG_INFO;
        case UnitOutcome::Skipped:
            return LOG_NOTICE;
        case UnitOutcome::Fail:
            break;
    }
    return LOG_ERR;
}
}  // namespace

// The message puts "unit" in place of an empty model, adds the version change only when a version
// was read before, the reason only when one exists, and drops "file, " when no file was written,
// e.g. "line-3 1-4: unit fail: no answer (dongle 0020001234)".
JournalEntry UnitEntry(const UnitRecord& record) {
    std::string message = record.station + " " + record.place + ": " +
                          (record.model.empty() ? std::string("unit") : record.model) + " " +
                          std::string(UnitOutcomeWord(record.outcome));
    if (!record.firmwareBefore.empty()) {
        message += " " + VersionChange(record);
    }
    if (!record.reason.empty()) {
        message += ": " + record.reason;
    }
    message += " (" + (record.file.empty() ? std::string() : record.file + ", ") + "dongle " +
               record.serial + ")";
    JournalEntry entry = NewJournalEntry(message, PriorityOf(record.outcome));
    AddField(entry, FIELD_KIND, std::string(UNIT_KIND));
    AddField(entry, FIELD_STATION, record.station);
    AddField(entry, FIELD_SLOT, record.place);
    AddField(entry, FIELD_SERIAL, record.serial);
    AddField(entry, "QUILLON_MODEL", record.model);
    AddField(entry, "QUILLON_BOOTLOADER_BEFORE", record.bootloader);
    AddField(entry, "QUILLON_FIRMWARE_BEFORE", record.firmwareBefore);
    AddField(entry, "QUILLON_FIRMWARE_AFTER", record.firmwareAfter.value_or(""));
    AddField(entry, "QUILLON_DATABASE_BEFORE", record.databaseBefore.value_or(""));
    AddField(entry, "QUILLON_DATABASE_AFTER", record.databaseAfter.value_or(""));
    AddField(entry, FIELD_FILE, record.file);
    AddField(entry, "QUILLON_SHA256", record.sha256);
    AddField(entry, "QUILLON_DATABASE", record.database.value_or(""));
    AddField(entry, "QUILLON_DATABASE_SHA256", record.databaseSha256.value_or(""));
    AddField(entry, "QUILLON_ATTEMPTS", std::to_string(record.attempts));
    AddField(entry, FIELD_SECONDS, NumberText(record.seconds));
    AddField(entry, FIELD_OUTCOME, std::string(UnitOutcomeWord(record.outcome)));
    AddField(entry, "QUILLON_REASON", record.reason);
    // Added only when the dongle was updated; the field is absent otherwise rather than "false".
    if (record.dongleUpdated) {
        AddField(entry, "QUILLON_DONGLE_UPDATED", "true");
    }
    AddSimulatedField(entry, record.simulated);
    return entry;
}

// An empty history path counts as a failure with its own reason; either way the journal entry is
// still sent, so a unit is never left out of both only because the history could not be written.
void KeepUnitRecord(const UnitRecord& record) {
    const std::filesystem::path file = HistoryFilePath();
    const std::optional<std::string> failure =
        file.empty() ? std::optional<std::string>("neither XDG_STATE_HOME nor HOME names a folder")
                     : AppendRecord(file, UnitRecordJson(record));
    if (failure) {
        std::cerr << program_invocation_short_name
                  << ": unit not added to the history: " << *failure << "\n";
    }
    SendToJournal(UnitEntry(record), "unit record");
}
