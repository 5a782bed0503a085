// The system journal: structured entries for systemd-journald, through one small interface with
// the real journal (libsystemd) and a recording one for tests, chosen once at start-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct JournalField {
    std::string name;  // upper-case letters, digits and underscores
    std::string value;

    bool operator==(const JournalField&) const = default;
};

// The fields of one entry in the order they are sent; a name may occur more than once.
using JournalEntry = std::vector<JournalField>;

// Contract: Send hands the whole entry on and returns 0, or a negative errno value when the
// journal refused it. A machine without a journal is no refusal.
class IJournal {
public:
    virtual ~IJournal() = default;
    virtual int Send(const JournalEntry& entry) = 0;
};

// sd_journal_sendv: without a journal socket (a container, CI) it sends nothing and returns 0.
class CSystemJournal final : public IJournal {
public:
    int Send(const JournalEntry& entry) override;
};

// The process-wide journal. Until a program installs one, entries go nowhere, so tests reach the
// system journal only when they install it. The caller keeps it alive; nullptr drops entries
// again.
IJournal& TheJournal();
void InstallJournal(IJournal* journal);

// Sends the entry through the process-wide journal. A refusal never fails the caller: it costs one
// line on standard error naming what was not sent.
void SendToJournal(const JournalEntry& entry, std::string_view what);

// What every program's entries share: `journalctl -t quillon` gathers them, and their own fields
// carry one prefix.
inline constexpr std::string_view JOURNAL_IDENTIFIER = "quillon";
inline constexpr std::string_view FIELD_KIND = "QUILLON_KIND";
inline constexpr std::string_view FIELD_SERIAL = "QUILLON_SERIAL";
inline constexpr std::string_view FIELD_FILE = "QUILLON_FILE";
inline constexpr std::string_view FIELD_OUTCOME = "QUILLON_OUTCOME";
inline constexpr std::string_view FIELD_SECONDS = "QUILLON_SECONDS";

// An entry with MESSAGE (one line: control characters, line breaks among them, shown as \xNN by
// EscapeControls), PRIORITY (syslog's LOG_ERR, LOG_INFO, ...) and SYSLOG_IDENTIFIER.
JournalEntry NewJournalEntry(std::string_view message, int priority);
// Adds the field unless its value is empty: a field without a value is left out.
void AddField(JournalEntry& entry, std::string_view name, std::string value);
// Adds QUILLON_SIMULATED=true to the entry of a run on the simulated Bramlet; nothing otherwise.
void AddSimulatedField(JournalEntry& entry, bool simulated);

// The shortest text that reads back as the same number ("0.1", "100").
std::string NumberText(double number);
