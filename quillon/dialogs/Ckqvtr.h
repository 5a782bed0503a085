// Ckqvtr: the updater dialog of the KQ-VTR. It checks that the connected target is a KQ-VTR,
// shows its boot-loader, firmware and database versions, and runs two kinds of session in the
// KQ-VTR forms: firmware from a ".kmx" file and the EEPROM database from a ".kdx" file. What it
// shares with the generic dialog is CUpdaterDialog's.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "quillon/dialogs/UpdaterDialog.h"

// The one model this dialog serves; every other model gets the generic dialog.
constexpr std::u16string_view KQVTR_MODEL_NAME = u"KQ-VTR";

constexpr int IDD_KQVTR_DIALOG = 129;
// Controls of template 129 beyond the shared ones.
constexpr int IDC_UPDATE_DATABASE = 1010;
// The hidden Cancel button, which gives no command of its own.
constexpr int IDC_KQVTR_CANCEL = 8;

extern const DialogTemplate kqvtrDialogTemplate;

class Ckqvtr : public CUpdaterDialog {
public:
    Ckqvtr();

    CEdit databaseBox;

    std::u16string ModelName() const override;
    int CheckTarget() override { return QueryNamesModel(); }
    // Fills the three version boxes.
    int ParseVersionReport(std::u16string_view text) override;

    // Both sessions sync alike.
    int Sync() { return SyncTarget(KQVTR_FIRMWARE_SESSION); }

    // The firmware session's operations in the KQ-VTR form.
    int EraseStep() { return PollErase(KQVTR_FIRMWARE_SESSION); }
    int ValidateFile() { return ValidateUpdateFile(KQVTR_FIRMWARE_SESSION); }
    int SendFileInfo() { return SendUpdateFileInfo(KQVTR_FIRMWARE_SESSION); }
    int UpdateStep() { return PollTransfer(KQVTR_FIRMWARE_SESSION); }
    void UpdateWorker() { SessionTick(KQVTR_FIRMWARE_SESSION); }

    // The database session's operations.
    int ValidateDatabaseFile() { return ValidateUpdateFile(KQVTR_DATABASE_SESSION); }
    int SendDatabaseFileInfo() { return SendUpdateFileInfo(KQVTR_DATABASE_SESSION); }
    int DatabaseStep() { return PollTransfer(KQVTR_DATABASE_SESSION); }
    void DatabaseWorker() { SessionTick(KQVTR_DATABASE_SESSION); }

    // Both buttons share busy: while either session runs, both are ignored.
    void OnUpdateFirmware() { StartSession(KQVTR_FIRMWARE_SESSION); }
    void OnUpdateDatabase() { StartSession(KQVTR_DATABASE_SESSION); }

protected:
    // Runs on initialisation and on every accept: binds the controls and reads the versions.
    void DoDataExchange(bool saveAndValidate) override;
    void OnTimer(unsigned id) override;
    std::span<const MessageMapEntry> GetMessageMap() const override;
    int BlockSize() const override;
    std::u16string ChooserFolder() const override;
};
