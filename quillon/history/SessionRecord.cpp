// The record's JSON form, log lines and time text.
#include "quillon/history/SessionRecord.h"

#include <errno.h>

#include <ctime>

#include "platform/clock/Clock.h"
#include "platform/text/ControlEscape.h"
#include "platform/text/WideText.h"

namespace {
constexpr std::u16string_view LINE_END = u"\r\n";
constexpr double MICROS_PER_SECOND = 1e6;
constexpr std::size_t UTC_TEXT_SIZE = sizeof "2024-05-01T09:30:00Z";

}  // namespace

SessionRecord NewSessionRecord() {
    SessionRecord record;
    record.time = UtcTimeText(std::chrono::system_clock::now());
    record.program = program_invocation_short_name;
    return record;
}

void to_json(nlohmann::ordered_json& json, const VersionSet& versions) {
    json = {{"bootloader", versions.bootloader}, {"firmware", versions.firmware}};
    if (versions.database) {
        json["database"] = *versions.database;
    }
}

nlohmann::ordered_json RecordJson(const SessionRecord& record) {
    nlohmann::ordered_json json = {
        {"time", record.time},
        {"program", record.program},
        {"serial", record.serial},
        {"model", record.model},
        {"kind", record.kind},
        {"file", record.file},
        {"file_size", record.fileSize},
        {"before", record.before},
        {"after", OrNull(record.after)},
        {"outcome", record.outcome},
        {"result", record.result},
        {"duration", record.durationSeconds},
        {"log", record.log},
    };
    if (record.simulated) {
        json["simulated"] = true;
    }
    return json;
}

std::vector<std::string> LogLines(std::u16string_view log) {
    std::vector<std::string> lines;
    while (!log.empty()) {
        const std::size_t end = log.find(LINE_END);
        std::u16string_view line = log.substr(0, end);
        if (line.ends_with(u'\n')) {
            line.remove_suffix(1);
        }
        lines.push_back(ToUtf8(line));
        log.remove_prefix(end == std::u16string_view::npos ? log.size() : end + LINE_END.size());
    }
    return lines;
}

double SecondsSince(std::int64_t startMicros) {
    return static_cast<double>(TheClock().NowMicros() - startMicros) / MICROS_PER_SECOND;
}

std::string UtcTimeText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[UTC_TEXT_SIZE] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string JsonText(const nlohmann::ordered_json& value, int indent) {
    return EscapeJsonControls(
        value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
