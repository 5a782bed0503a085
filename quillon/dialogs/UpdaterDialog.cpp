// The updater dialogs' shared state: construction, starting, ending and resetting a session,
// closing, the dialog's message boxes and log, and each session's record in the history and the
// system journal.
#include "quillon/dialogs/UpdaterDialog.h"

#include <array>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/text/WideText.h"
#include "platform/usblink/UsbBridgeLibrary.h"
#include "quillon/dialogs/UpdaterTexts.h"
#include "quillon/history/HistoryFile.h"
#include "quillon/history/SessionJournal.h"
#include "quillon/link/BridgePort.h"
#include "quillon/protocol/TimeStamp.h"
#include "quillon/protocol/WireTexts.h"

namespace {
constexpr unsigned SESSION_START_DELAY_MS = 10;
constexpr int TARGET_MISMATCH = -2;
}  // namespace

CUpdaterDialog::CUpdaterDialog(const DialogTemplate& dialogTemplate, const UpdaterProfile& profile)
    : CDialog(dialogTemplate),
      step(0),
      busy(0),
      noResponseCount(0),
      eraseSent(0),
      startSent(0),
      fileLength(0),
      bytesConsumed(0),
      profile(profile) {}

std::u16string CUpdaterDialog::FindWhat() const {
    return std::u16string(INFO_PREFIX) + ModelName() + std::u16string(INFO_MODEL_END);
}

SessionPhase CUpdaterDialog::CurrentPhase() const {
    return busy == 0 || running == nullptr ? SessionPhase::CHOOSE_FILE
                                           : PhaseOfStep(step, *running);
}

void CUpdaterDialog::StartSession(const SessionForm& form) {
    if (busy == 1) {
        return;
    }
    ResetForUpdate();
    busy = 1;
    running = &form;
    SetTimer(form.timerId, SESSION_START_DELAY_MS);
}

void CUpdaterDialog::ResetForUpdate() {
    step = 0;
    busy = 0;
    eraseSent = 0;
    startSent = 0;
    bytesConsumed = 0;
    noResponseCount = 0;
    filePath.clear();
    logBox.SetWindowText(u"");
    progressBar.SetPos(0);
}

void CUpdaterDialog::EndSession() {
    busy = 0;
    step = 0;
    eraseSent = 0;
    startSent = 0;
    bytesConsumed = 0;
    fileLength = 0;
    updateFile.Close();
    DrivePattern(bridgePort, IDLE_PATTERN);
}

int CUpdaterDialog::GetTimeStamp(char16_t* buffer) {
    WriteTimeStamp(buffer);
    return 1;
}

int CUpdaterDialog::OnCreate() {
    if (CDialog::OnCreate() == -1) {
        return -1;
    }
    if (CheckTarget() == TARGET_MISMATCH) {
        MessageBox(MSG_MISMATCH, profile.caption, MB_OK);
        RequestClose();
    }
    return 0;
}

void CUpdaterDialog::OnClose() {
    if (!MayEnd()) {
        return;
    }
    if (busy == 1) {
        step = 0;
        updateFile.Close();
    }
    CloseSessionRecord();
    CDialog::OnClose();
}

void CUpdaterDialog::OnOK() {
    if (!MayEnd()) {
        return;
    }
    CloseSessionRecord();
    CDialog::OnOK();
}

void CUpdaterDialog::OnCancel() {
    if (!MayEnd()) {
        return;
    }
    CloseSessionRecord();
    CDialog::OnCancel();
}

// The question's box runs the thread's loop, so the session's ticks go on while it is open and
// the session may end meanwhile: then there is nothing left to stop, and its outcome is already
// in the history. A key or close request while the question is open leaves the answer to it.
bool CUpdaterDialog::MayEnd() {
    if (std::exchange(closeRequested, false) || CurrentPhase() == SessionPhase::CHOOSE_FILE) {
        return true;
    }
    if (stopQuestionOpen) {
        return false;
    }
    stopQuestionOpen = true;
    const int answer = MessageBox(running->stopQuestion, GetWindowText(),
                                  MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING);
    stopQuestionOpen = false;
    return answer == IDYES;
}

void CUpdaterDialog::RequestClose() {
    closeRequested = true;
    PostCommand(profile.closeCommand);
}

int CUpdaterDialog::MemoryFailure() {
    MessageBox(MSG_MEMORY, profile.caption, MB_OK);
    RequestClose();
    return PORT_NO_MEMORY;
}

int CUpdaterDialog::Refuse(std::u16string_view message) {
    MessageBox(message, profile.caption, MB_OK);
    return -1;
}

void CUpdaterDialog::AppendLog(std::u16string_view text) {
    logBox.AppendText(text);
}

// A box that shows "unknown" holds no version.
VersionSet CUpdaterDialog::ShownVersions() const {
    const auto shown = [this](int box) {
        const std::u16string text = GetDlgItemText(box);
        return text == VERSION_UNKNOWN ? std::string() : ToUtf8(text);
    };
    VersionSet versions{shown(IDC_BOOTLOADER_BOX), shown(IDC_FIRMWARE_BOX), std::nullopt};
    if (Template().Control(IDC_DATABASE_BOX) != nullptr) {
        versions.database = shown(IDC_DATABASE_BOX);
    }
    return versions;
}

void CUpdaterDialog::OpenSessionRecord(const SessionForm& form) {
    std::array<char16_t, PORT_PRODUCT_STRING_SIZE + 1> serial{};
    bridgePort.GetSerialNumber(serial.data());
    SessionRecord record = NewSessionRecord();
    record.serial = ToUtf8(serial.data());
    record.model = ToUtf8(ModelName());
    record.kind = form.file.extension == DATABASE_EXTENSION ? KIND_DATABASE : KIND_FIRMWARE;
    record.file = ToUtf8(filePath);
    record.fileSize = fileLength;
    record.before = ShownVersions();
    record.simulated = UsbBridge().IsSimulated();
    sessionRecord = std::move(record);
    endConfirmed = false;
    sessionStartMicros = TheClock().NowMicros();
}

void CUpdaterDialog::CloseSessionRecord() {
    if (!sessionRecord) {
        return;
    }
    SessionRecord& record = *sessionRecord;
    const bool succeeded = busy == 0 && endConfirmed;
    record.outcome = busy == 1   ? OUTCOME_INTERRUPTED
                     : succeeded ? OUTCOME_SUCCESS
                                 : OUTCOME_FAILURE;
    record.log = LogLines(logBox.GetWindowText());
    record.result = record.log.empty() ? std::string() : record.log.back();
    if (succeeded) {
        record.after = ShownVersions();
    }
    record.durationSeconds = SecondsSince(sessionStartMicros);
    RecordSession(record);
    JournalSession(record);
    sessionRecord.reset();
}
