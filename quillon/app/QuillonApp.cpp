// Start-up and end of Quillon.
#include "quillon/app/QuillonApp.h"

#include <array>

#include "platform/ui/Dialog.h"
#include "quillon/app/QuillonDlg.h"
#include "quillon/dialogs/UpdaterTexts.h"
#include "quillon/link/BridgePort.h"

namespace {
// Every box of a window carries that window's caption, so the caption tells what kind of box it
// is: the main window's warnings, the generic updater's errors and the KQ-VTR updater's
// notifications, which all report something that went wrong.
const std::array CAPTION_ICONS = {
    CaptionIcon{WARNING_CAPTION, MB_ICONWARNING},
    CaptionIcon{ERROR_CAPTION, MB_ICONERROR},
    CaptionIcon{KQVTR_CAPTION, MB_ICONWARNING},
};
}  // namespace

bool CQuillonApp::InitInstance() {
    SetApplicationName(u"Quillon");
    SetCaptionIcons(CAPTION_ICONS);
    CQuillonDlg dlg;
    dlg.DoModal();
    bridgePort.Close();
    return false;
}
