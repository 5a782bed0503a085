// The libsystemd journal, the process-wide choice, and the fields every entry starts with.
#include "platform/journal/Journal.h"

#include <errno.h>
#include <sys/uio.h>

#include <charconv>
#include <cstring>
#include <iostream>

#define SD_JOURNAL_SUPPRESS_LOCATION  // the code's location is no part of an entry
#include <systemd/sd-journal.h>

#include "platform/text/ControlEscape.h"

namespace {
// Until a program installs a journal.
class CNoJournal final : public IJournal {
public:
    int Send(const JournalEntry&) override { return 0; }
};

CNoJournal noJournal;
IJournal* installedJournal = &noJournal;

constexpr std::string_view FIELD_MESSAGE = "MESSAGE";
constexpr std::string_view FIELD_PRIORITY = "PRIORITY";
constexpr std::string_view FIELD_IDENTIFIER = "SYSLOG_IDENTIFIER";
constexpr std::size_t NUMBER_TEXT_SIZE = 32;
constexpr std::string_view FIELD_SIMULATED = "QUILLON_SIMULATED";
constexpr std::string_view SIMULATED_VALUE = "true";
}  // namespace

int CSystemJournal::Send(const JournalEntry& entry) {
    // sd_journal_sendv wants "NAME=value" in one piece per field.
    std::vector<std::string> assignments;
    assignments.reserve(entry.size());
    std::vector<iovec> pieces;
    pieces.reserve(entry.size());
    for (const JournalField& field : entry) {
        assignments.push_back(field.name + "=" + field.value);
        pieces.push_back({assignments.back().data(), assignments.back().size()});
    }
    return sd_journal_sendv(pieces.data(), static_cast<int>(pieces.size()));
}

IJournal& TheJournal() {
    return *installedJournal;
}

void InstallJournal(IJournal* journal) {
    installedJournal = journal != nullptr ? journal : &noJournal;
}

void SendToJournal(const JournalEntry& entry, std::string_view what) {
    const int status = TheJournal().Send(entry);
    if (status < 0) {
        std::cerr << program_invocation_short_name << ": " << what
                  << " not sent to the system journal: " << std::strerror(-status) << "\n";
    }
}

JournalEntry NewJournalEntry(std::string_view message, int priority) {
    // journalctl shows MESSAGE on a terminal: a device's text in it must not steer that terminal
    // or forge a line. The structured fields keep their values as they are.
    return {{std::string(FIELD_MESSAGE), EscapeControls(message)},
            {std::string(FIELD_PRIORITY), std::to_string(priority)},
            {std::string(FIELD_IDENTIFIER), std::string(JOURNAL_IDENTIFIER)}};
}

void AddSimulatedField(JournalEntry& entry, bool simulated) {
    if (simulated) {
        entry.push_back({std::string(FIELD_SIMULATED), std::string(SIMULATED_VALUE)});
    }
}

void AddField(JournalEntry& entry, std::string_view name, std::string value) {
    if (!value.empty()) {
        entry.push_back({std::string(name), std::move(value)});
    }
}

std::string NumberText(double number) {
    char text[NUMBER_TEXT_SIZE] = {};
    const auto [end, error] = std::to_chars(text, text + sizeof text, number);
    return error == std::errc() ? std::string(text, end) : std::string();
}
