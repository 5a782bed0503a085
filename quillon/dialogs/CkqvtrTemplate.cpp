// Dialog template 129 of the KQ-VTR updater, in dialog units: the three version boxes side by
// side in their group, the two update buttons, the log and the progress bar.
#include <array>

#include "quillon/dialogs/Ckqvtr.h"

namespace {
constexpr std::array KQVTR_CONTROLS = {
    ControlTemplate{IDOK, ControlKind::PushButton, u"OK", CS_DEFAULT | CS_HIDDEN | CS_TABSTOP, 50,
                    47, 50, 14},
    ControlTemplate{IDC_KQVTR_CANCEL, ControlKind::PushButton, u"Cancel", CS_HIDDEN | CS_TABSTOP,
                    112, 47, 50, 14},
    ControlTemplate{IDC_STATIC, ControlKind::GroupBox, u"Version Numbers", CS_NONE, 7, 7, 156, 40},
    ControlTemplate{IDC_STATIC, ControlKind::Static, u"Bootloader:", CS_NONE, 14, 18, 38, 8},
    ControlTemplate{IDC_BOOTLOADER_BOX, ControlKind::Edit, u"",
                    CS_READONLY | CS_BORDER | CS_AUTOHSCROLL, 12, 27, 44, 14},
    ControlTemplate{IDC_STATIC, ControlKind::Static, u"Firmware:", CS_NONE, 64, 18, 33, 8},
    ControlTemplate{IDC_FIRMWARE_BOX, ControlKind::Edit, u"",
                    CS_READONLY | CS_BORDER | CS_AUTOHSCROLL, 62, 27, 44, 14},
    ControlTemplate{IDC_STATIC, ControlKind::Static, u"Database:", CS_NONE, 114, 18, 33, 8},
    ControlTemplate{IDC_DATABASE_BOX, ControlKind::Edit, u"",
                    CS_READONLY | CS_BORDER | CS_AUTOHSCROLL, 112, 27, 44, 14},
    ControlTemplate{IDC_UPDATE_FIRMWARE, ControlKind::PushButton, u"Update Firmware", CS_TABSTOP,
                    10, 53, 70, 14},
    ControlTemplate{IDC_UPDATE_DATABASE, ControlKind::PushButton, u"Update Database", CS_TABSTOP,
                    90, 53, 70, 14},
    ControlTemplate{IDC_LOG_BOX, ControlKind::Edit, u"",
                    CS_MULTILINE | CS_READONLY | CS_VSCROLL | CS_BORDER, 7, 75, 156, 85},
    ControlTemplate{IDC_PROGRESS_BAR, ControlKind::ProgressBar, u"", CS_BORDER, 7, 169, 156, 14},
};
}  // namespace

const DialogTemplate kqvtrDialogTemplate{IDD_KQVTR_DIALOG,
                                         u"KQ-VTR Updater",
                                         u"MS Shell Dlg",
                                         8,
                                         170,
                                         191,
                                         DS_CAPTION | DS_SYSMENU | DS_MODALFRAME,
                                         KQVTR_CONTROLS,
                                         UPDATER_CONTROL_NAMES};
