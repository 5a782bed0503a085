// What both updater dialogs are made of: the session fields, the controls they share, the
// command and response exchange with the target, the file check and transfer, and the session
// that runs one step per timer tick. Where the dialogs differ, a session form (SessionForms.h)
// or the dialog's profile says how; Cymor and Ckqvtr add only what is theirs alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"
#include "quillon/dialogs/SessionForms.h"
#include "quillon/history/SessionRecord.h"
#include "quillon/protocol/GpioPatterns.h"
#include "quillon/protocol/LineFile.h"

// The progress bar's range: a percentage.
constexpr int PROGRESS_MAX = 100;

// Controls both templates have.
constexpr int IDC_UPDATE_FIRMWARE = 1009;
constexpr int IDC_LOG_BOX = 1011;
constexpr int IDC_PROGRESS_BAR = 1012;
constexpr int IDC_BOOTLOADER_BOX = 1014;
constexpr int IDC_FIRMWARE_BOX = 1015;
// Only a dialog whose target has a database (the KQ-VTR's) has this box.
constexpr int IDC_DATABASE_BOX = 1016;

// What a screen reader calls the shared controls without a label; the version boxes are named
// by the labels before them.
inline constexpr ControlName UPDATER_CONTROL_NAMES[] = {
    {IDC_LOG_BOX, u"Session log"},
    {IDC_PROGRESS_BAR, u"Transfer progress"},
};

// What a dialog is, for the machinery it shares with the other.
struct UpdaterProfile {
    std::u16string_view caption;                 // of every message box
    std::span<const LatchStep> queryBeforeRead;  // the information query up to its read
    int closeCommand;                            // what RequestClose posts
};

class CUpdaterDialog : public CDialog {
public:
    int step;
    int busy;
    int noResponseCount;
    int eraseSent;
    int startSent;
    CLineFile updateFile;
    std::uint64_t fileLength;
    std::uint64_t bytesConsumed;
    std::u16string filePath;

    CEdit logBox;
    CEdit bootloaderBox;
    CEdit firmwareBox;
    CProgressCtrl progressBar;

    // The model the dialog serves, as it travels on the wire and stands in the files.
    virtual std::u16string ModelName() const = 0;
    // "[info<" + model + ">": the prefix of the model's own report.
    std::u16string FindWhat() const;
    // The phase of the running session's step (CHOOSE_FILE when none runs).
    SessionPhase CurrentPhase() const;
    // The versions the boxes show.
    VersionSet ShownVersions() const;

    // Command and response exchange.
    void QueryTargetInfo(char16_t* buffer);
    int IsLinkReady();
    virtual int CheckTarget() = 0;
    int ReadVersions();
    virtual int ParseVersionReport(std::u16string_view text) = 0;
    int UpdateEnd();

    // Update session.
    virtual void ResetForUpdate();
    void EndSession();
    int GetTimeStamp(char16_t* buffer);
    int FileMatchesModel();
    // Posts the profile's close command to the dialog itself, so that it ends after the
    // current handler returns. The dialog's own request is never questioned.
    void RequestClose();

protected:
    CUpdaterDialog(const DialogTemplate& dialogTemplate, const UpdaterProfile& profile);

    // The session's operations, in the form the session's kind gives them.
    int SyncTarget(const SessionForm& form);
    int PollErase(const SessionForm& form);
    int ValidateUpdateFile(const SessionForm& form);
    int SendUpdateFileInfo(const SessionForm& form);
    int PollTransfer(const SessionForm& form);
    // One tick of a session of the given kind.
    void SessionTick(const SessionForm& form);
    // The Update button of a session: ignored while any session runs.
    void StartSession(const SessionForm& form);
    // An information query: 1 when its report names the model, -2 when not.
    int QueryNamesModel();

    // Packets per block of this dialog's transfers.
    virtual int BlockSize() const = 0;
    // The folder the file chooser starts in, as the system names it.
    virtual std::u16string ChooserFolder() const = 0;

    // The target check at creation: a target that is not the model is told and the dialog
    // asks to close, after it has initialised.
    int OnCreate() override;
    // Closing during a session stops its ticks without ending it on the target.
    void OnClose() override;
    // Ending the dialog during a session leaves the session in the history as interrupted.
    void OnOK() override;
    void OnCancel() override;
    // Whether a key or close request may end the dialog. Once a session has its file, the user
    // is asked first, with No the default, while the session goes on; the dialog's own close
    // request is not asked about.
    bool MayEnd();

    // The message box of a work buffer that cannot be had, then the close request.
    int MemoryFailure();
    int Refuse(std::u16string_view message);
    void AppendLog(std::u16string_view text);

private:
    bool SendBlock(const SessionForm& form);
    // Ends the session with its log line when the dongle has gone; true then.
    bool EndIfDongleLost();
    void TickChooseFile(const SessionForm& form);
    void TickSync(const SessionForm& form);
    void TickErase(const SessionForm& form);
    void TickTransfer(const SessionForm& form);
    void TickEnd(const SessionForm& form);

    // The session history: a record opens once the file is accepted and goes into the history
    // when the session has ended, or when the dialog ends while it runs.
    void OpenSessionRecord(const SessionForm& form);
    void CloseSessionRecord();
    // What follows the end of a session: its record, the versions, the announcement.
    void EndOfSession();

    const UpdaterProfile& profile;
    const SessionForm* running = nullptr;  // the kind of the session that runs, if any
    std::optional<SessionRecord> sessionRecord;
    bool endConfirmed = false;  // the target confirmed the running session's end
    std::int64_t sessionStartMicros = 0;
    bool closeRequested = false;    // RequestClose posted the close command
    bool stopQuestionOpen = false;  // MayEnd is asking; a second request waits for its answer
};
