// The generic updater dialog's own parts: its profile, the creation check, data exchange,
// version read-out, the Update Firmware button, the session timer and closing.
#include "quillon/dialogs/Cymor.h"

#include <array>

#include "quillon/dialogs/UpdaterTexts.h"
#include "quillon/protocol/GenericTarget.h"
#include "quillon/protocol/Packets.h"
#include "quillon/protocol/WireTexts.h"

namespace {
const std::array YMOR_MESSAGE_MAP = {
    OnNotify(IDC_UPDATE_FIRMWARE, Notify::Clicked, &Cymor::OnUpdateFirmware),
};

// The information query selects pattern 2; the dialog closes itself with Cancel.
const UpdaterProfile YMOR_PROFILE{ERROR_CAPTION, INFO_QUERY_BEFORE_READ, IDCANCEL};

}  // namespace

Cymor::Cymor() : CUpdaterDialog(ymorDialogTemplate, YMOR_PROFILE) {}

std::span<const MessageMapEntry> Cymor::GetMessageMap() const {
    return YMOR_MESSAGE_MAP;
}

bool Cymor::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(modelName);
    return true;
}

void Cymor::DoDataExchange(bool saveAndValidate) {
    CDialog::DoDataExchange(saveAndValidate);
    DDX_Control(this, IDC_NOTE_TEXT, noteText);
    noteText.SetWindowText(u"");
    DDX_Control(this, IDC_LOG_BOX, logBox);
    DDX_Control(this, IDC_BOOTLOADER_BOX, bootloaderBox);
    DDX_Control(this, IDC_FIRMWARE_BOX, firmwareBox);
    DDX_Control(this, IDC_PROGRESS_BAR, progressBar);
    progressBar.SetRange(0, PROGRESS_MAX);
    ReadVersions();
}

int Cymor::CheckTarget() {
    const int result = QueryNamesModel();
    if (result == 1) {
        recordsPerBlock = RecordsPerBlockFor(modelName, bootloaderVersion);
    }
    return result;
}

int Cymor::ParseVersionReport(std::u16string_view text) {
    bootloaderBox.SetWindowText(u"");
    firmwareBox.SetWindowText(u"");
    noteText.SetWindowText(u"");
    const std::u16string findWhat = FindWhat();
    const std::u16string_view prefixes[] = {INFO_BOOTLOADER, findWhat};
    const std::vector<std::optional<std::u16string_view>> values = ParseVersions(text, prefixes);
    if (values[0]) {
        bootloaderVersion = *values[0];
        bootloaderBox.SetWindowText(*values[0]);
    }
    if (values[1]) {
        firmwareBox.SetWindowText(*values[1]);
    }
    return 1;
}

void Cymor::ResetForUpdate() {
    CUpdaterDialog::ResetForUpdate();
    noteText.SetWindowText(u"");
}

void Cymor::OnTimer(unsigned id) {
    if (id == UPDATE_TIMER_ID) {
        KillTimer(UPDATE_TIMER_ID);
        UpdateWorker();
    }
    CDialog::OnTimer(id);
}

void Cymor::OnClose() {
    noteText.SetWindowText(u"");
    CUpdaterDialog::OnClose();
}

int Cymor::BlockSize() const {
    return recordsPerBlock;
}

std::u16string Cymor::ChooserFolder() const {
    return std::u16string(UPDATE_FILES_FOLDER) + modelName;
}
