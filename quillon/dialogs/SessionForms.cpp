// The session forms. Read across a row to see how the three sessions differ.
#include "quillon/dialogs/SessionForms.h"

#include "quillon/dialogs/UpdaterTexts.h"
#include "quillon/protocol/WireTexts.h"

namespace {

constexpr ReplyCase GENERIC_REPLIES[] = {
    {RES_UPDATE_COMPLETE, 1}, {RES_UPDATE_OK, 0},         {RES_UPDATE_NEXT, 0},
    {RES_UPDATE_ERROR, -1},   {RES_UPDATE_BAD_PARSE, -1}, {RES_UPDATE_INNER, -10},
    {RES_UPDATE_OUTER, -11},
};
// Other answers (bad parse, inner, outer) are no acknowledgement for the KQ-VTR.
constexpr ReplyCase KQVTR_FIRMWARE_REPLIES[] = {
    {RES_UPDATE_COMPLETE, 1},
    {RES_UPDATE_OK_PACKET, 0},
    {RES_UPDATE_NEXT, 0},
    {RES_UPDATE_ERROR, -1},
};
constexpr ReplyCase KQVTR_DATABASE_REPLIES[] = {
    {RES_UPDATE_COMPLETE, 1},
    {RES_UPDATE_OK, 0},
    {RES_UPDATE_NEXT, 0},
    {RES_UPDATE_ERROR, -1},
};

constexpr std::u16string_view GENERIC_SYNC_LINES[] = {LOG_SYNC_COMPLETE, LOG_ERASE_BEGIN};
constexpr std::u16string_view KQVTR_FIRMWARE_SYNC_LINES[] = {LOG_SYNC_COMPLETE};
constexpr std::u16string_view DATABASE_SYNC_LINES[] = {LOG_SYNC_COMPLETE, LOG_DATABASE_START};

constexpr ResultLine GENERIC_FAILURES[] = {
    {-1, LOG_TRANSFER_ERROR}, {-10, LOG_INNER}, {-11, LOG_OUTER}};
constexpr ResultLine KQVTR_FIRMWARE_FAILURES[] = {{-1, LOG_TRANSFER_ERROR}};
constexpr ResultLine DATABASE_FAILURES[] = {{-1, LOG_DATABASE_ERROR}};

constexpr FileForm FIRMWARE_FILE{FIRMWARE_EXTENSION, MSG_INVALID_SELECTION, FIRMWARE_FILTER,
                                 INTEL_HEX_RECORDS};
constexpr FileForm DATABASE_FILE{DATABASE_EXTENSION, MSG_INVALID_DATABASE_SELECTION,
                                 DATABASE_FILTER, DATABASE_RECORDS};
}  // namespace

SessionPhase PhaseOfStep(int step, const SessionForm& form) {
    const bool afterSkippedErase =
        form.erase == EraseForm::NONE && step >= static_cast<int>(SessionPhase::ERASE);
    return static_cast<SessionPhase>(afterSkippedErase ? step + 1 : step);
}

int StepOfPhase(SessionPhase phase, const SessionForm& form) {
    const int number = static_cast<int>(phase);
    return form.erase == EraseForm::NONE && phase > SessionPhase::ERASE ? number - 1 : number;
}

// clang-format off
const SessionForm GENERIC_FIRMWARE_SESSION{
    .timerId = UPDATE_TIMER_ID,
    .file = FIRMWARE_FILE,
    .syncReplyWaitMs = 100,
    .syncLines = GENERIC_SYNC_LINES,
    .erase = EraseForm::COMMAND_FIRST,
    .erasePollMs = 50,
    .firstTransferPollMs = 50,
    .transfer = {.readBeforeStart = false, .replies = GENERIC_REPLIES},
    .transferPollMs = 2,
    .silentPollLimit = 500,
    .silentLine = LOG_TIME_OUT,
    .failureLines = GENERIC_FAILURES,
    .completeLine = LOG_TRANSFER_COMPLETE,
    .stopQuestion = MSG_STOP_FIRMWARE_UPDATE,
};

const SessionForm KQVTR_FIRMWARE_SESSION{
    .timerId = UPDATE_TIMER_ID,
    .file = FIRMWARE_FILE,
    .syncReplyWaitMs = 50,
    .syncLines = KQVTR_FIRMWARE_SYNC_LINES,
    .erase = EraseForm::READ_FIRST,
    .erasePollMs = 10,
    .firstTransferPollMs = 10,
    .transfer = {.readBeforeStart = true, .replies = KQVTR_FIRMWARE_REPLIES},
    .transferPollMs = 2,
    .silentPollLimit = 1000,
    .silentLine = LOG_KQVTR_TIME_OUT,
    .failureLines = KQVTR_FIRMWARE_FAILURES,
    .completeLine = LOG_TRANSFER_COMPLETE,
    .stopQuestion = MSG_STOP_FIRMWARE_UPDATE,
};

const SessionForm KQVTR_DATABASE_SESSION{
    .timerId = DATABASE_TIMER_ID,
    .file = DATABASE_FILE,
    .syncReplyWaitMs = 50,
    .syncLines = DATABASE_SYNC_LINES,
    .erase = EraseForm::NONE,
    .erasePollMs = 0,
    .firstTransferPollMs = 10,
    .transfer = {.readBeforeStart = true, .replies = KQVTR_DATABASE_REPLIES},
    .transferPollMs = 5,
    .silentPollLimit = 100,
    .silentLine = LOG_UNKNOWN_RESPONSE,
    .failureLines = DATABASE_FAILURES,
    .completeLine = LOG_DATABASE_COMPLETE,
    .stopQuestion = MSG_STOP_DATABASE_UPDATE,
};
// clang-format on
