// Records as CSV.
#include "quillon/cli/HistoryCsv.h"

#include <cstdlib>

#include "platform/journal/Journal.h"

namespace {
using Json = nlohmann::ordered_json;

// A column: its name, the key of a unit record, and the value of a session record.
struct Column {
    const char* name;
    // A nullptr marks the one column that unit records fill with UNIT_KIND instead of a field.
    const char* unitKey;
    // A session record's value for the column. Columns that have no session counterpart return an
    // empty string.
    std::string (*session)(const Json& record);
};

// Strings are kept as they are, numbers go through NumberText, and booleans become true or false.
// Null, objects and arrays become an empty cell.
std::string Text(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number()) {
        return NumberText(value.get<double>());
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "true" : "false";
    }
    return {};
}

std::string Field(const Json& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() ? Text(*found) : std::string();
}

std::string Version(const Json& record, const char* when, const char* which) {
    const auto found = record.find(when);
    // A missing "before" or "after", or one that is not an object, gives an empty cell.
    return found != record.end() && found->is_object() ? Field(*found, which) : std::string();
}

// The session kind's own version: the database's for a database session.
const char* KindVersion(const Json& record) {
    // Any other kind, a missing one among them, reads the firmware version.
    return Field(record, "kind") == "database" ? "database" : "firmware";
}

// This order is the column order of the heading and of every row. CsvValues gives one value per
// entry, so rows and heading always line up.
const std::vector<Column> COLUMNS = {
    {"time", "time", [](const Json& r) { return Field(r, "time"); }},
    {"station", "station", [](const Json&) { return std::string(); }},
    {"slot", "slot", [](const Json&) { return std::string(); }},
    {"serial", "serial", [](const Json& r) { return Field(r, "serial"); }},
    {"dongle_updated", "dongle_updated", [](const Json&) { return std::string(); }},
    {"model", "model", [](const Json& r) { return Field(r, "model"); }},
    {"kind", nullptr, [](const Json& r) { return Field(r, "kind"); }},
    {"bootloader", "bootloader", [](const Json& r) { return Version(r, "before", "bootloader"); }},
    {"before", "firmware_before",
     [](const Json& r) { return Version(r, "before", KindVersion(r)); }},
    {"after", "firmware_after", [](const Json& r) { return Version(r, "after", KindVersion(r)); }},
    {"database_before", "database_before", [](const Json&) { return std::string(); }},
    {"database_after", "database_after", [](const Json&) { return std::string(); }},
    {"file", "file", [](const Json& r) { return Field(r, "file"); }},
    {"sha256", "sha256", [](const Json&) { return std::string(); }},
    {"database", "database", [](const Json&) { return std::string(); }},
    {"database_sha256", "database_sha256", [](const Json&) { return std::string(); }},
    {"attempts", "attempts", [](const Json&) { return std::string("1"); }},
    {"seconds", "seconds", [](const Json& r) { return Field(r, "duration"); }},
    {"outcome", "outcome", [](const Json& r) { return Field(r, "outcome"); }},
    {"reason", "reason", [](const Json& r) { return Field(r, "result"); }},
    {"simulated", "simulated", [](const Json& r) { return Field(r, "simulated"); }},
};

// The kind column of a unit record, the only column without a unitKey.
constexpr const char* UNIT_KIND = "unit";

// The whole text must parse: "-5" counts, "-5x" does not, and an empty text never does.
bool IsNumber(const std::string& text) {
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

std::string CsvField(std::string field) {
    // A cell starting with = + - @ tab or CR gets a leading apostrophe, so a spreadsheet does not
    // read it as a formula. Numbers such as "-1.5" are left as they are.
    if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string::npos &&
        !IsNumber(field)) {
        field.insert(0, "'");
    }
    // A cell is quoted only when it holds a comma, quote, CR or LF, and its quotes are doubled, so
    // a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}
}  // namespace

const std::vector<std::string>& CsvHeading() {
    // Built once on the first call and kept for the whole process, so the returned reference stays
    // valid.
    static const std::vector<std::string> heading = [] {
        std::vector<std::string> names;
        for (const Column& column : COLUMNS) {
            names.emplace_back(column.name);
        }
        return names;
    }();
    return heading;
}

std::vector<std::string> CsvValues(const Json& record) {
    // The same station test that HistoryRow uses to tell unit records from session records.
    const bool unit = record.contains("station");
    std::vector<std::string> values;
    for (const Column& column : COLUMNS) {
        if (!unit) {
            values.push_back(column.session(record));
        } else {
            values.push_back(column.unitKey != nullptr ? Field(record, column.unitKey) : UNIT_KIND);
        }
    }
    return values;
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        line += (i == 0 ? "" : ",") + CsvField(fields[i]);
    }
    // Each line, the last one included, ends in CR LF.
    return line + "\r\n";
}
