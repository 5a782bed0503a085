// Showing the history file.
#include "quillon/cli/HistoryCommand.h"

#include <ostream>

#include "quillon/cli/CliOutcome.h"
#include "quillon/cli/HistoryCsv.h"
#include "quillon/cli/TextTable.h"
#include "quillon/history/HistoryFile.h"

namespace {
// The kind column of a station's unit record, before the station and slot.
constexpr const char* UNIT_AT = "unit at ";
// One heading per column, in the order HistoryRow returns its fields.
const TableRow HEADING = {"Time", "Serial", "Model", "Kind", "Versions", "Outcome", "File"};

// A text field of a record, or "?" when it has none.
std::string Field(const nlohmann::ordered_json& object, const std::string& key) {
    // A record that is not an object shows "?" in every field.
    if (!object.is_object()) {
        return UNKNOWN_VALUE;
    }
    const auto found = object.find(key);
    // A value that is present but not a string, such as a number, also shows as "?".
    return found != object.end() && found->is_string() ? found->get<std::string>() : UNKNOWN_VALUE;
}

std::string OutcomeText(const nlohmann::ordered_json& record) {
    const std::string outcome = Field(record, "outcome");
    // A success shows alone. Any other outcome, "?" among them, is followed by the result field,
    // giving "?: ?" when both are missing.
    return outcome == OUTCOME_SUCCESS ? outcome : outcome + ": " + Field(record, "result");
}
}  // namespace

std::vector<std::string> HistoryRow(const nlohmann::ordered_json& record) {
    // Records with a station are unit records, which keep their own firmware_before,
    // firmware_after and reason fields. All other records are session records.
    if (record.contains("station")) {
        const std::string outcome = Field(record, "outcome");
        const std::string reason = Field(record, "reason");
        return {Field(record, "time"),
                Field(record, "serial"),
                Field(record, "model"),
                UNIT_AT + Field(record, "station") + " " + Field(record, "slot"),
                Field(record, "firmware_before") + " -> " + Field(record, "firmware_after"),
                reason.empty() || reason == UNKNOWN_VALUE ? outcome : outcome + ": " + reason,
                Field(record, "file")};
    }
    const std::string kind = Field(record, "kind");
    // A session's versions are read under its kind inside "before" and "after", so kind "firmware"
    // reads before.firmware. A missing object becomes null, which Field shows as "?".
    const auto versions = [&](const char* when) {
        return Field(record.value(when, nlohmann::ordered_json()), kind);
    };
    return {Field(record, "time"),
            Field(record, "serial"),
            Field(record, "model"),
            kind,
            versions("before") + " -> " + versions("after"),
            OutcomeText(record),
            Field(record, "file")};
}

int RunHistory(const CliOptions& options, std::ostream& out, std::ostream& err) {
    const std::filesystem::path file = HistoryFilePath();
    const HistoryContents history = ReadHistory(file);
    // An unreadable file stops before anything is written to out.
    if (history.error) {
        err << CLI_PROGRAM << ": " << *history.error << "\n";
        return EXIT_SESSION_FAILED;
    }
    // Skipped lines are reported but do not change the exit code.
    if (history.skipped > 0) {
        err << CLI_PROGRAM << ": " << file.string() << ": " << history.skipped
            << " line(s) that are no record skipped\n";
    }
    std::vector<nlohmann::ordered_json> records;
    for (const nlohmann::ordered_json& record : history.records) {
        // The station is compared as a JSON value, so a record whose station is missing or is not
        // that string is left out whenever --station is given.
        if (options.station.empty() || record.value("station", nlohmann::ordered_json()) ==
                                           nlohmann::ordered_json(options.station)) {
            records.push_back(record);
        }
    }
    // The forms are checked in order, so --csv wins when --json is also given.
    if (options.csv) {
        out << CsvLine(CsvHeading());
        for (const nlohmann::ordered_json& record : records) {
            out << CsvLine(CsvValues(record));
        }
    } else if (options.json) {
        PrintJson(out, records);
    } else if (records.empty()) {
        // An empty path is left out of the sentence.
        out << "No update sessions recorded" << (file.empty() ? "" : " in " + file.string())
            << ".\n";
    } else {
        std::vector<TableRow> rows;
        for (const nlohmann::ordered_json& record : records) {
            rows.push_back(HistoryRow(record));
        }
        PrintTable(out, HEADING, rows);
    }
    return EXIT_OK;
}
