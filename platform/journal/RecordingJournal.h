// A journal for tests: keeps every entry it is given, refuses them with a chosen status, and can
// pass them on to another journal (the system's, to read them back there).
#pragma once

#include <string_view>
#include <vector>

#include "platform/journal/Journal.h"

class CRecordingJournal final : public IJournal {
public:
    explicit CRecordingJournal(IJournal* next = nullptr) : next(next) {}

    int Send(const JournalEntry& entry) override {
        entries.push_back(entry);
        if (refusal != 0) {
            return refusal;
        }
        return next != nullptr ? next->Send(entry) : 0;
    }

    // From now on every entry is refused with status (a negative errno value).
    void Refuse(int status) { refusal = status; }

    // The values of the named field in entry, in order.
    static std::vector<std::string> Values(const JournalEntry& entry, std::string_view name) {
        std::vector<std::string> values;
        for (const JournalField& field : entry) {
            if (field.name == name) {
                values.push_back(field.value);
            }
        }
        return values;
    }

    std::vector<JournalEntry> entries;

private:
    IJournal* next;
    int refusal = 0;
};
