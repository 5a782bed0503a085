// The journal seam: the fields every entry starts with, fields without a value, number texts, the
// process-wide choice, and what a refusal costs.
#include <errno.h>
#include <gtest/gtest.h>
#include <syslog.h>

#include "platform/journal/RecordingJournal.h"

namespace {

// journalctl prints MESSAGE on a terminal: a device's text in it is shown, never obeyed, while
// the fields keep the values as they are.
TEST(JournalEntryTest, StartsWithAOneLineMessageItsPriorityAndTheProgramsIdentifier) {
    JournalEntry entry = NewJournalEntry("first\r\nsecond\x1B]0;title\x07third", LOG_ERR);
    AddField(entry, "QUILLON_VALUE", "a\x1B[2J");
    AddField(entry, "QUILLON_EMPTY", "");
    AddField(entry, "QUILLON_VALUE", "b");
    AddSimulatedField(entry, false);
    EXPECT_EQ(entry, (JournalEntry{{"MESSAGE", "first\\x0D\\x0Asecond\\x1B]0;title\\x07third"},
                                   {"PRIORITY", "3"},
                                   {"SYSLOG_IDENTIFIER", "quillon"},
                                   {"QUILLON_VALUE", "a\x1B[2J"},
                                   {"QUILLON_VALUE", "b"}}));
    AddSimulatedField(entry, true);
    EXPECT_EQ(entry.back(), (JournalField{"QUILLON_SIMULATED", "true"}));
}

TEST(JournalEntryTest, NumbersAreTheShortestTextThatReadsBackTheSame) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"}, {0.1, "0.1"}, {100.0, "100"}, {41.234567, "41.234567"}, {1e-7, "1e-07"}};
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(NumberText(number), text);
    }
}

class SendToJournalTest : public testing::Test {
protected:
    void TearDown() override { InstallJournal(nullptr); }

    // What sending one entry said on standard error.
    static std::string SaidWhenSending(const JournalEntry& entry) {
        testing::internal::CaptureStderr();
        SendToJournal(entry, "session");
        return testing::internal::GetCapturedStderr();
    }

    const JournalEntry entry = NewJournalEntry("message", LOG_INFO);
};

TEST_F(SendToJournalTest, GoesToTheInstalledJournalOnly) {
    CRecordingJournal journal;
    EXPECT_EQ(SaidWhenSending(entry), "");  // nothing installed: nowhere
    InstallJournal(&journal);
    EXPECT_EQ(SaidWhenSending(entry), "");
    InstallJournal(nullptr);
    EXPECT_EQ(SaidWhenSending(entry), "");
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0], entry);
}

TEST_F(SendToJournalTest, ARefusalIsOneLineNamingWhatWasNotSentAndWhy) {
    CRecordingJournal journal;
    journal.Refuse(-EACCES);
    InstallJournal(&journal);
    EXPECT_EQ(SaidWhenSending(entry),
              std::string(program_invocation_short_name) +
                  ": session not sent to the system journal: Permission denied\n");
}

}  // namespace
