// The update session: one step per tick of the session's one-shot timer (choose the file,
// sync, erase when the session has one, transfer, end), each re-arming the timer with the
// delay it wants or ending the session. The session's form gives every delay, limit and line.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/shell/Shell.h"
#include "platform/text/WideText.h"
#include "quillon/dialogs/UpdaterDialog.h"
#include "quillon/dialogs/UpdaterTexts.h"
#include "quillon/link/BridgePort.h"
#include "quillon/protocol/LinkCheck.h"
#include "quillon/protocol/Reception.h"

namespace {
constexpr unsigned STEP_DELAY_MS = 10;
constexpr unsigned AFTER_TRANSFER_MS = 50;
constexpr unsigned END_RETRY_MS = 5;
}  // namespace

void CUpdaterDialog::SessionTick(const SessionForm& form) {
    switch (PhaseOfStep(step, form)) {
        case SessionPhase::CHOOSE_FILE:
            TickChooseFile(form);
            break;
        case SessionPhase::SYNC:
            TickSync(form);
            break;
        case SessionPhase::ERASE:
            TickErase(form);
            break;
        case SessionPhase::TRANSFER:
            TickTransfer(form);
            break;
        case SessionPhase::END:
            TickEnd(form);
            break;
    }
    if (busy == 0) {
        EndOfSession();
    }
}

// A session that ended on this tick goes into the history. One that reached the target and did
// not succeed may have erased it, so the version boxes show what the target says now, and
// "unknown" where it says nothing (a dongle that has gone is not asked). Last, a screen reader
// hears how the session ended.
void CUpdaterDialog::EndOfSession() {
    const bool reachedTarget = sessionRecord.has_value();
    const bool succeeded = endConfirmed;
    CloseSessionRecord();
    if (reachedTarget && !succeeded) {
        if (IsLinkReady() == 1) {
            ReadVersions();
        } else {
            ParseVersionReport(u"");
        }
        for (const int box : {IDC_BOOTLOADER_BOX, IDC_FIRMWARE_BOX, IDC_DATABASE_BOX}) {
            if (Template().Control(box) != nullptr && GetDlgItemText(box).empty()) {
                SetDlgItemText(box, VERSION_UNKNOWN);
            }
        }
    }
    const std::vector<std::string> lines = LogLines(logBox.GetWindowText());
    if (!lines.empty()) {
        Announce(FromUtf8(lines.back()));
    }
}

bool CUpdaterDialog::EndIfDongleLost() {
    if (!DongleLost(bridgePort)) {
        return false;
    }
    AppendLog(LOG_DONGLE_LOST);
    EndSession();
    return true;
}

void CUpdaterDialog::TickChooseFile(const SessionForm& form) {
    // Only the folder must exist: a typed name of a missing file reaches the file check.
    const auto chosen =
        ChooseOpenFile(form.file.chooserFilter, MapWindowsPath(ChooserFolder()), OFN_PATHMUSTEXIST);
    if (!chosen) {
        EndSession();
        return;
    }
    filePath = *chosen;
    if (ValidateUpdateFile(form) == -1) {
        filePath.clear();
        AppendLog(LOG_ATTEMPT_FAILED);
        EndSession();
        return;
    }
    CReceptionBuffer stamp;
    if (!stamp.Ok()) {
        MemoryFailure();
        return;
    }
    GetTimeStamp(stamp.Data());
    logBox.SetWindowText(std::u16string(LOG_START) + std::u16string(stamp.Text()) +
                         std::u16string(LOG_LINE_END) + std::u16string(LOG_DO_NOT_DISCONNECT));
    OpenSessionRecord(form);
    step = StepOfPhase(SessionPhase::SYNC, form);
    SetTimer(form.timerId, STEP_DELAY_MS);
}

void CUpdaterDialog::TickSync(const SessionForm& form) {
    switch (SyncTarget(form)) {
        case -1:
            AppendLog(LOG_SYNC_ERROR);
            EndSession();
            break;
        case -2:
            AppendLog(LOG_MISMATCH);
            EndSession();
            break;
        case 1:
            SendUpdateFileInfo(form);
            for (const std::u16string_view line : form.syncLines) {
                AppendLog(line);
            }
            step = StepOfPhase(
                form.erase == EraseForm::NONE ? SessionPhase::TRANSFER : SessionPhase::ERASE, form);
            SetTimer(form.timerId, STEP_DELAY_MS);
            break;
        default:
            break;
    }
}

void CUpdaterDialog::TickErase(const SessionForm& form) {
    switch (PollErase(form)) {
        case 1:
            AppendLog(LOG_ERASE_COMPLETE);
            AppendLog(LOG_TRANSFER_START);
            step = StepOfPhase(SessionPhase::TRANSFER, form);
            SetTimer(form.timerId, form.firstTransferPollMs);
            break;
        case 0:
            // No limit while the dongle is there: polled until the target confirms or the
            // dialog is closed.
            if (!EndIfDongleLost()) {
                SetTimer(form.timerId, form.erasePollMs);
            }
            break;
        default:
            break;
    }
}

void CUpdaterDialog::TickTransfer(const SessionForm& form) {
    const int result = PollTransfer(form);
    switch (result) {
        case NOTHING_USABLE:
            ++noResponseCount;
            if (noResponseCount > form.silentPollLimit) {
                AppendLog(form.silentLine);
                EndSession();
            } else if (!EndIfDongleLost()) {
                SetTimer(form.timerId, form.transferPollMs);
            }
            return;
        case BLOCK_SENT:
            noResponseCount = 0;
            SetTimer(form.timerId, form.transferPollMs);
            return;
        case TRANSFER_COMPLETE:
            AppendLog(form.completeLine);
            step = StepOfPhase(SessionPhase::END, form);
            SetTimer(form.timerId, AFTER_TRANSFER_MS);
            return;
        default:
            break;
    }
    const auto failure =
        std::find_if(form.failureLines.begin(), form.failureLines.end(),
                     [&](const ResultLine& line) { return line.result == result; });
    if (failure != form.failureLines.end()) {
        AppendLog(failure->line);
        EndSession();
    }
}

void CUpdaterDialog::TickEnd(const SessionForm& form) {
    switch (UpdateEnd()) {
        case -1:
            // The end command goes out again on the next tick; no limit while the dongle is
            // there.
            if (!EndIfDongleLost()) {
                SetTimer(form.timerId, END_RETRY_MS);
            }
            break;
        case 1: {
            endConfirmed = true;
            EndSession();
            CReceptionBuffer stamp;
            if (!stamp.Ok()) {
                MemoryFailure();
                return;
            }
            GetTimeStamp(stamp.Data());
            AppendLog(std::u16string(LOG_END) + std::u16string(stamp.Text()) +
                      std::u16string(LOG_LINE_END) + std::u16string(LOG_SUCCESS));
            busy = 0;
            step = 0;
            ReadVersions();
            break;
        }
        default:
            break;
    }
}
