// Exit codes, outcome words and the JSON report from the message boxes and the log of a run.
#include "quillon/cli/CliOutcome.h"

#include <algorithm>
#include <array>
#include <ostream>

#include "platform/text/WideText.h"
#include "quillon/app/QuillonDlg.h"
#include "quillon/dialogs/UpdaterTexts.h"

namespace {
// The main window's warnings that mean the dongle is not usable as it is.
constexpr std::array<std::u16string_view, 5> DONGLE_PROBLEMS = {
    MSG_DEVICE_NOT_FOUND, MSG_CONNECTION_FAILED, MSG_NEEDS_UPDATE, MSG_MUST_BE_CONNECTED,
    MSG_COMMUNICATION_ERROR};

constexpr int JSON_INDENT = 2;

constexpr std::string_view WORD_READ = "read";
constexpr std::string_view WORD_UPDATED = "updated";
constexpr std::string_view WORD_FAILED = "failed";
constexpr std::string_view WORD_TIMED_OUT = "timed-out";
constexpr std::string_view WORD_DONGLE_OUT_OF_DATE = "dongle-out-of-date";
constexpr std::string_view WORD_MISMATCH = "mismatch";

bool Shown(const CliFacts& facts, std::u16string_view text) {
    return std::find(facts.messageBoxes.begin(), facts.messageBoxes.end(), text) !=
           facts.messageBoxes.end();
}

// "The Bramlet is in use by ...": the dongle is there, another program holds it.
bool InUseShown(const CliFacts& facts) {
    return std::any_of(
        facts.messageBoxes.begin(), facts.messageBoxes.end(), [](const std::u16string& text) {
            return text.starts_with(MSG_IN_USE_PREFIX) && text.ends_with(MSG_IN_USE_END);
        });
}
}  // namespace

int ExitCodeFor(const CliFacts& facts) {
    if (InUseShown(facts)) {
        return EXIT_NO_DONGLE;
    }
    for (std::u16string_view problem : DONGLE_PROBLEMS) {
        if (Shown(facts, problem)) {
            return EXIT_NO_DONGLE;
        }
    }
    if (Shown(facts, MSG_MISMATCH)) {
        return EXIT_TARGET_MISMATCH;
    }
    if (facts.limitHit || facts.timedOut || !facts.updaterOpened) {
        return EXIT_SESSION_FAILED;
    }
    if (facts.command == CliCommand::Info) {
        return EXIT_UPDATED;
    }
    return facts.log.find(LOG_SUCCESS) != std::u16string::npos ? EXIT_UPDATED : EXIT_SESSION_FAILED;
}

std::string_view OutcomeWord(const CliFacts& facts, int exitCode) {
    switch (exitCode) {
        case EXIT_UPDATED:
            return facts.command == CliCommand::Info ? WORD_READ : WORD_UPDATED;
        case EXIT_NO_DONGLE:
            if (InUseShown(facts)) {
                return WORD_IN_USE;
            }
            return Shown(facts, MSG_NEEDS_UPDATE) ? WORD_DONGLE_OUT_OF_DATE : WORD_NO_DONGLE;
        case EXIT_TARGET_MISMATCH:
            return WORD_MISMATCH;
        default:
            return facts.timedOut ? WORD_TIMED_OUT : WORD_FAILED;
    }
}

nlohmann::ordered_json RunReport(const CliOptions& options, const CliFacts& facts, int exitCode) {
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    for (const std::u16string& text : facts.messageBoxes) {
        messages.push_back(ToUtf8(text));
    }
    nlohmann::ordered_json report = {
        {"command", CommandName(facts.command)},
        {"dongle", {{"number", options.device}, {"serial", OrNull(facts.serial)}}},
        {"model", ToUtf8(options.model)},
        {"before", OrNull(facts.before)},
        {"after", OrNull(facts.after)},
        {"outcome", OutcomeWord(facts, exitCode)},
        {"exit_code", exitCode},
        {"duration", facts.durationSeconds},
        {"log", LogLines(facts.log)},
        {"messages", messages},
    };
    if (facts.command == CliCommand::Update) {
        report["file"] = options.file;
        report["database"] = options.database;
    }
    return report;
}

void PrintJson(std::ostream& out, const nlohmann::ordered_json& value) {
    out << JsonText(value, JSON_INDENT) << "\n" << std::flush;
}
