// The dongle update's journal entry: its fields, priority and one-line message.
#include "bridgeupdate/DongleJournal.h"

#include <syslog.h>

#include <array>
#include <filesystem>
#include <optional>

#include "bridgeupdate/ValueReportText.h"

namespace {
// Holds a reference to the report, so a run must not outlive the report it points to. It is built
// and used only inside DongleUpdateEntry.
struct DongleRun {
    std::string parametersPath;
    const ReprogramReport& report;
    double seconds;
};

constexpr std::string_view KIND_DONGLE = "dongle";
constexpr std::string_view FIELD_VALUE = "QUILLON_VALUE";
constexpr std::string_view NOTHING_WRITTEN = "nothing written";
constexpr std::string_view WHAT_IS_SENT = "dongle update";

// Only UPDATED counts. Every other outcome gives the failed word and LOG_ERR.
bool Updated(const ReprogramReport& report) {
    return report.outcome == ReprogramOutcome::UPDATED;
}

// Returns the first report for the section, or null when the run never got that far. A run refused
// before its writes has no reports at all.
const ValueReport* Find(const ReprogramReport& report, DeviceParameter section) {
    for (const ValueReport& value : report.values) {
        if (value.section == section) {
            return &value;
        }
    }
    return nullptr;
}

// What the chip held before the run, or read back after its reset.
std::string Held(const ReprogramReport& report, DeviceParameter section) {
    // Gives an empty text when there is no report or no value, so the field is still added, only
    // blank.
    const ValueReport* value = Find(report, section);
    return value != nullptr && value->held ? Utf8FromAnsi(*value->held) : std::string();
}
std::string ReadBack(const ReprogramReport& report, DeviceParameter section) {
    const ValueReport* value = Find(report, section);
    return value != nullptr && value->readBack ? Utf8FromAnsi(*value->readBack) : std::string();
}

using Value = std::string (*)(const DongleRun&);

struct DongleField {
    std::string_view name;
    Value value;
};

// These nine fields are added once each, in this order. QUILLON_DONGLE is the library index plus
// one, so index 0 is written as 1. The serial field is blank when no serial was known before the
// run.
const std::array<DongleField, 9> DONGLE_FIELDS = {{
    {FIELD_KIND, [](const DongleRun&) { return std::string(KIND_DONGLE); }},
    {FIELD_SERIAL,
     [](const DongleRun& r) { return SerialBefore(r.report).value_or(std::string()); }},
    {"QUILLON_DONGLE", [](const DongleRun& r) { return std::to_string(r.report.deviceIndex + 1); }},
    {FIELD_FILE, [](const DongleRun& r) { return r.parametersPath; }},
    {"QUILLON_DEVICE_VERSION_BEFORE",
     [](const DongleRun& r) { return Held(r.report, PARAM_DEVICE_VERSION); }},
    {"QUILLON_DEVICE_VERSION_AFTER",
     [](const DongleRun& r) { return ReadBack(r.report, PARAM_DEVICE_VERSION); }},
    {"QUILLON_SERIAL_AFTER",
     [](const DongleRun& r) { return ReadBack(r.report, PARAM_SERIAL_NUMBER); }},
    {FIELD_OUTCOME,
     [](const DongleRun& r) {
         return std::string(Updated(r.report) ? DONGLE_UPDATED : DONGLE_FAILED);
     }},
    {FIELD_SECONDS, [](const DongleRun& r) { return NumberText(r.seconds); }},
}};

// The order the message counts the values in.
constexpr std::array<ValueAction, 5> COUNTED_ACTIONS = {ValueAction::WRITTEN, ValueAction::FAILED,
                                                        ValueAction::MAY_BE_STORED,
                                                        ValueAction::HELD_BACK, ValueAction::HELD};

// "4 written, 3 held", or "nothing written" for a chip left untouched.
std::string Counts(const ReprogramReport& report) {
    // Goes through the actions in the fixed order, counting each one over every value. An action
    // with a count of zero is left out, so four WRITTEN and three HELD values give "4 written, 3
    // held".
    std::string counts;
    for (const ValueAction action : COUNTED_ACTIONS) {
        std::size_t count = 0;
        for (const ValueReport& value : report.values) {
            count += value.action == action ? 1 : 0;
        }
        if (count != 0) {
            counts +=
                (counts.empty() ? "" : ", ") + std::to_string(count) + " " + TextOf(action).word;
        }
    }
    return counts.empty() ? std::string(NOTHING_WRITTEN) : counts;
}

std::string Message(const DongleRun& run) {
    // The dongle is named by its serial number from before the run, or by its one-based index when
    // that is unknown.
    const std::string dongle =
        SerialBefore(run.report).value_or(std::to_string(run.report.deviceIndex + 1));
    // The message carries only the file's name; the full path goes into its own field.
    return "Dongle " + dongle + " configuration " +
           std::string(Updated(run.report) ? DONGLE_UPDATED : DONGLE_FAILED) + ": " +
           Counts(run.report) + " (" +
           std::filesystem::path(run.parametersPath).filename().string() + ")";
}

// The file that was read, wherever the run was started from.
std::string AbsolutePath(const std::string& path) {
    // Uses the non-throwing overload, so a path that cannot be made absolute is kept exactly as it
    // was given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}
}  // namespace

JournalEntry DongleUpdateEntry(const std::string& parametersPath, const ReprogramReport& report,
                               double seconds, bool simulated) {
    const DongleRun run{AbsolutePath(parametersPath), report, seconds};
    JournalEntry entry = NewJournalEntry(Message(run), Updated(report) ? LOG_INFO : LOG_ERR);
    for (const DongleField& field : DONGLE_FIELDS) {
        AddField(entry, field.name, field.value(run));
    }
    // QUILLON_VALUE is repeated once per value report, in report order, so a reader gets several
    // fields that share one name.
    for (const ValueReport& value : report.values) {
        AddField(entry, FIELD_VALUE, ValueLine(value));
    }
    AddSimulatedField(entry, simulated);
    return entry;
}

void JournalDongleUpdate(const std::string& parametersPath, const ReprogramReport& report,
                         double seconds, bool simulated) {
    // Choice needed, in use and any other outcome send no entry. A journal refusal is left to
    // SendToJournal and never reaches the run.
    if (report.outcome == ReprogramOutcome::UPDATED ||
        report.outcome == ReprogramOutcome::NOT_UPDATED) {
        SendToJournal(DongleUpdateEntry(parametersPath, report, seconds, simulated), WHAT_IS_SENT);
    }
}
