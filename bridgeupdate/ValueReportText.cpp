// The report's words and each value's line.
#include "bridgeupdate/ValueReportText.h"

#include <array>

#include "bridgeupdate/AnsiText.h"
#include "bridgeupdate/ConfigStatusText.h"
#include "platform/text/WideText.h"

namespace {
constexpr std::array<ActionText, 5> ACTION_TEXTS = {{
    {ValueAction::HELD, "held", "already held"},
    {ValueAction::WRITTEN, "written", "written"},
    {ValueAction::FAILED, "failed", "write failed:"},
    {ValueAction::MAY_BE_STORED, "may-be-stored",
     "may have been stored, the next read of the dongle tells:"},
    {ValueAction::HELD_BACK, "held-back",
     "not written: a write before it failed or was not confirmed"},
}};
// After the reset: the value read back as written, or what the chip reads back instead.
constexpr const char* READ_BACK_TEXT = ", read back";
constexpr const char* READS_BACK_TEXT = ", reads back ";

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
    if (value.action == ValueAction::FAILED || value.action == ValueAction::MAY_BE_STORED) {
        line += " " + ConfigStatusText(value.status);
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
