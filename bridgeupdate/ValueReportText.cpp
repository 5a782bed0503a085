// The report's words and each value's line.
#include "bridgeupdate/ValueReportText.h"

#include <array>
#include <cstdio>

#include "bridgeupdate/AnsiText.h"
#include "platform/text/WideText.h"

namespace {
constexpr std::array<ActionText, 4> ACTION_TEXTS = {{
    {ValueAction::HELD, "held", "already held"},
    {ValueAction::WRITTEN, "written", "written"},
    {ValueAction::FAILED, "failed", "write failed"},
    {ValueAction::HELD_BACK, "held-back", "not written: a write before it failed"},
}};
// After the reset: the value read back as written, or what the chip reads back instead.
constexpr const char* READ_BACK_TEXT = ", read back";
constexpr const char* READS_BACK_TEXT = ", reads back ";

std::string StatusText(int status) {
    char text[sizeof "(status 0xFF)"] = {};
    std::snprintf(text, sizeof text, "(status 0x%02X)", static_cast<unsigned>(status & 0xFF));
    return text;
}
}  // namespace

std::string Utf8FromAnsi(const std::string& ansi) {
    return ToUtf8(FromAnsi(ansi));
}

const ActionText& TextOf(ValueAction action) {
    for (const ActionText& text : ACTION_TEXTS) {
        if (text.action == action) {
            return text;
        }
    }
    return ACTION_TEXTS.front();
}

std::string ValueLine(const ValueReport& value) {
    std::string line = std::string(SectionName(value.section)) + " " + Utf8FromAnsi(value.wanted) +
                       ": " + TextOf(value.action).text;
    if (value.action == ValueAction::FAILED) {
        line += " " + StatusText(value.status);
    }
    if (value.action == ValueAction::WRITTEN && value.held) {
        line += " (was " + Utf8FromAnsi(*value.held) + ")";
    }
    if (value.readBack && value.action == ValueAction::WRITTEN) {
        line += *value.readBack == value.wanted ? std::string(READ_BACK_TEXT)
                                                : READS_BACK_TEXT + Utf8FromAnsi(*value.readBack);
    } else if (value.readBack && *value.readBack != value.wanted) {
        line += READS_BACK_TEXT + Utf8FromAnsi(*value.readBack);
    }
    return line;
}

std::optional<std::string> SerialBefore(const ReprogramReport& report) {
    for (const ValueReport& value : report.values) {
        if (value.section == PARAM_SERIAL_NUMBER && value.held) {
            return Utf8FromAnsi(*value.held);
        }
    }
    return std::nullopt;
}
