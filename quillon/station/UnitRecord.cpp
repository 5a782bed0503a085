// The unit record's words and JSON form.
#include "quillon/station/UnitRecord.h"

#include "quillon/history/SessionRecord.h"

// Fail falls out of the switch to the final return, so any value outside the three enumerators
// also reads "fail".
std::string_view UnitOutcomeWord(UnitOutcome outcome) {
    switch (outcome) {
        case UnitOutcome::Pass:
            return "pass";
        case UnitOutcome::Skipped:
            return "skipped";
        case UnitOutcome::Fail:
            break;
    }
    return "fail";
}

// ordered_json keeps the keys in the order listed here. Empty texts become null through
// textOrNull, while station, slot, time and reason stay strings even when empty, so a pass gives
// "reason": "".
nlohmann::ordered_json UnitRecordJson(const UnitRecord& record) {
    const auto textOrNull = [](const std::string& text) {
        return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
    };
    nlohmann::ordered_json json = {
        {"time", record.time},
        {"station", record.station},
        {"slot", record.place},
        {"serial", textOrNull(record.serial)},
        {"dongle_updated", record.dongleUpdated},
        {"model", textOrNull(record.model)},
        {"bootloader", textOrNull(record.bootloader)},
        {"firmware_before", textOrNull(record.firmwareBefore)},
        {"firmware_after", OrNull(record.firmwareAfter)},
        {"database_before", OrNull(record.databaseBefore)},
        {"database_after", OrNull(record.databaseAfter)},
        {"file", textOrNull(record.file)},
        {"sha256", textOrNull(record.sha256)},
        {"database", OrNull(record.database)},
        {"database_sha256", OrNull(record.databaseSha256)},
        {"attempts", record.attempts},
        {"seconds", record.seconds},
        {"outcome", std::string(UnitOutcomeWord(record.outcome))},
        {"reason", record.reason},
    };
    // Added only when true, so the records of real units carry no "simulated" key at all.
    if (record.simulated) {
        json["simulated"] = true;
    }
    return json;
}
