// The KQ-VTR updater dialog's own parts: its profile, data exchange, the three-box version
// read-out, the two buttons and the two session timers.
#include "quillon/dialogs/Ckqvtr.h"

#include <array>

#include "quillon/dialogs/UpdaterTexts.h"
#include "quillon/protocol/Packets.h"
#include "quillon/protocol/WireTexts.h"

namespace {
const std::array KQVTR_MESSAGE_MAP = {
    OnNotify(IDC_UPDATE_FIRMWARE, Notify::Clicked, &Ckqvtr::OnUpdateFirmware),
    OnNotify(IDC_UPDATE_DATABASE, Notify::Clicked, &Ckqvtr::OnUpdateDatabase),
};

// The KQ-VTR reports on select pattern 1 where the generic targets take pattern 2.
constexpr LatchStep KQVTR_INFO_QUERY_BEFORE_READ[] = {
    {LATCH_GPIO2_HIGH, 50}, {LATCH_SELECT_1, 25}, {LATCH_GPIO2_LOW, 100}};

// The dialog closes itself with an accept, whose data exchange reads the versions once more.
const UpdaterProfile KQVTR_PROFILE{KQVTR_CAPTION, KQVTR_INFO_QUERY_BEFORE_READ, IDOK};

constexpr int KQVTR_BLOCK_SIZE = 10;
}  // namespace

Ckqvtr::Ckqvtr() : CUpdaterDialog(kqvtrDialogTemplate, KQVTR_PROFILE) {}

std::span<const MessageMapEntry> Ckqvtr::GetMessageMap() const {
    return KQVTR_MESSAGE_MAP;
}

std::u16string Ckqvtr::ModelName() const {
    return std::u16string(KQVTR_MODEL_NAME);
}

void Ckqvtr::DoDataExchange(bool saveAndValidate) {
    CDialog::DoDataExchange(saveAndValidate);
    DDX_Control(this, IDC_LOG_BOX, logBox);
    DDX_Control(this, IDC_BOOTLOADER_BOX, bootloaderBox);
    DDX_Control(this, IDC_FIRMWARE_BOX, firmwareBox);
    DDX_Control(this, IDC_DATABASE_BOX, databaseBox);
    DDX_Control(this, IDC_PROGRESS_BAR, progressBar);
    progressBar.SetRange(0, PROGRESS_MAX);
    ReadVersions();
}

int Ckqvtr::ParseVersionReport(std::u16string_view text) {
    bootloaderBox.SetWindowText(u"");
    firmwareBox.SetWindowText(u"");
    databaseBox.SetWindowText(u"");
    const std::u16string findWhat = FindWhat();
    const std::u16string_view prefixes[] = {INFO_BOOTLOADER, findWhat, INFO_DATABASE};
    CEdit* const boxes[] = {&bootloaderBox, &firmwareBox, &databaseBox};
    const auto values = ParseVersions(text, prefixes);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i]) {
            boxes[i]->SetWindowText(*values[i]);
        }
    }
    return 1;
}

void Ckqvtr::OnTimer(unsigned id) {
    if (id == UPDATE_TIMER_ID) {
        KillTimer(UPDATE_TIMER_ID);
        UpdateWorker();
    } else if (id == DATABASE_TIMER_ID) {
        KillTimer(DATABASE_TIMER_ID);
        DatabaseWorker();
    }
    CDialog::OnTimer(id);
}

int Ckqvtr::BlockSize() const {
    return KQVTR_BLOCK_SIZE;
}

std::u16string Ckqvtr::ChooserFolder() const {
    return std::u16string(KQVTR_FILES_FOLDER);
}
