// The three kinds of update session the updater dialogs run (the generic firmware session, the
// KQ-VTR firmware session and the KQ-VTR database session) and everything in which they
// differ, side by side in one table. The session machinery itself is shared (UpdaterDialog.h).
#pragma once

#include <span>
#include <string_view>

#include "quillon/protocol/Matching.h"
#include "quillon/protocol/RecordFileCheck.h"

// The timers that drive the sessions: the firmware sessions share one, the database session has
// its own.
constexpr unsigned UPDATE_TIMER_ID = 11;
constexpr unsigned DATABASE_TIMER_ID = 12;

// What one transfer poll comes to: the target's reply judged by the session's replies (complete,
// a block wanted, a failure), or nothing usable read yet.
constexpr int TRANSFER_COMPLETE = 1;
constexpr int BLOCK_SENT = 0;
constexpr int TRANSFER_FAILED = -1;
constexpr int NOTHING_USABLE = 2;

// The update file of a session: its name, its records and the chooser's filter.
struct FileForm {
    std::u16string_view extension;       // must occur after the path's first character
    std::u16string_view wrongExtension;  // the refusal of a path without it
    std::u16string_view chooserFilter;
    const RecordSyntax& records;
};

enum class EraseForm {
    NONE,           // nothing is erased
    COMMAND_FIRST,  // a poll sends the command (once), then reads and judges
    READ_FIRST,     // a poll reads first; the first poll sends the command and judges nothing
};

// One transfer poll: whether it reads before it sends the start command, and the replies it
// judges, in their order: 1 complete, 0 a block is wanted, negative a failure.
struct TransferForm {
    bool readBeforeStart;
    std::span<const ReplyCase> replies;
};

// The log line of a failed transfer result.
struct ResultLine {
    int result;
    std::u16string_view line;
};

struct SessionForm {
    unsigned timerId;
    FileForm file;
    unsigned syncReplyWaitMs;                        // from the sync command to its one read
    std::span<const std::u16string_view> syncLines;  // appended after a good sync
    EraseForm erase;
    unsigned erasePollMs;
    unsigned firstTransferPollMs;  // after the erase, or after the sync when there is none
    TransferForm transfer;
    unsigned transferPollMs;
    int silentPollLimit;  // transfer polls in a row without a block wanted that are tolerated
    std::u16string_view silentLine;
    std::span<const ResultLine> failureLines;
    std::u16string_view completeLine;
    std::u16string_view stopQuestion;  // asked before a key or close request ends the session
};

// The steps of a session by what they do. A session without an erase numbers its steps without
// it: 0 choose file, 1 sync, 2 transfer, 3 end.
enum class SessionPhase { CHOOSE_FILE, SYNC, ERASE, TRANSFER, END };

SessionPhase PhaseOfStep(int step, const SessionForm& form);
int StepOfPhase(SessionPhase phase, const SessionForm& form);

extern const SessionForm GENERIC_FIRMWARE_SESSION;
extern const SessionForm KQVTR_FIRMWARE_SESSION;
extern const SessionForm KQVTR_DATABASE_SESSION;
