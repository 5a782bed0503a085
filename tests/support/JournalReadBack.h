// Reads entries back from the system journal with the sd_journal API, for the tests that check
// what the real journal received; where there is no journal to read, says why.
#pragma once

#include <systemd/sd-journal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "platform/journal/Journal.h"

inline constexpr const char* JOURNAL_SOCKET = "/run/systemd/journal/socket";
// journald stores an entry a moment after it was sent: the reader waits for it this often, this
// long each time.
inline constexpr int READ_BACK_WAITS = 20;
inline constexpr std::uint64_t READ_BACK_WAIT_MICROS = 500'000;

// Why an entry sent here cannot be read back; nothing when it can.
inline std::optional<std::string> NoJournalReason() {
    std::error_code ignored;
    if (!std::filesystem::exists(JOURNAL_SOCKET, ignored)) {
        return std::string("no system journal here: ") + JOURNAL_SOCKET +
               " does not exist (a container or CI without journald)";
    }
    sd_journal* journal = nullptr;
    const int status = sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY);
    if (status < 0) {
        return std::string("the system journal cannot be read: sd_journal_open: ") +
               std::strerror(-status);
    }
    sd_journal_close(journal);
    return std::nullopt;
}

// The entry's fields in a fixed order, for comparing entries whatever order they come in.
inline JournalEntry Sorted(JournalEntry entry) {
    std::sort(entry.begin(), entry.end(), [](const JournalField& a, const JournalField& b) {
        return std::tie(a.name, a.value) < std::tie(b.name, b.value);
    });
    return entry;
}

// The fields sent with the first entry whose field name holds value, sorted, without the fields
// journald adds itself (their names begin with "_"). Empty when no such entry arrives.
inline JournalEntry ReadBack(const std::string& name, const std::string& value) {
    sd_journal* journal = nullptr;
    if (sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY) < 0) {
        return {};
    }
    const std::string match = name + "=" + value;
    sd_journal_add_match(journal, match.data(), match.size());
    JournalEntry entry;
    for (int wait = 0; wait < READ_BACK_WAITS && entry.empty(); ++wait) {
        if (sd_journal_next(journal) <= 0) {
            sd_journal_wait(journal, READ_BACK_WAIT_MICROS);
            continue;
        }
        const void* data = nullptr;
        std::size_t length = 0;
        SD_JOURNAL_FOREACH_DATA(journal, data, length) {
            const std::string field(static_cast<const char*>(data), length);
            const std::size_t equals = field.find('=');
            if (equals != std::string::npos && !field.starts_with('_')) {
                entry.push_back({field.substr(0, equals), field.substr(equals + 1)});
            }
        }
    }
    sd_journal_close(journal);
    return Sorted(entry);
}
