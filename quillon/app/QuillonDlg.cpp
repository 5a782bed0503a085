// The main window's handlers.
#include "quillon/app/QuillonDlg.h"

#include <array>
#include <optional>
#include <string>

#include "platform/shell/Shell.h"
#include "platform/text/WideText.h"
#include "platform/usbpath/UsbPortPath.h"
#include "quillon/app/AboutDlg.h"
#include "quillon/app/ModelTable.h"
#include "quillon/app/Resources.h"
#include "quillon/app/UpdaterLauncher.h"
#include "quillon/dialogs/Ckqvtr.h"
#include "quillon/link/BridgePort.h"

namespace {
const std::array QUILLON_MESSAGE_MAP = {
    OnNotify(IDC_CONNECT, Notify::Clicked, &CQuillonDlg::OnBnClickedConnect),
    OnNotify(IDC_RESET, Notify::Clicked, &CQuillonDlg::OnBnClickedReset),
    OnNotify(IDC_GO, Notify::Clicked, &CQuillonDlg::OnBnClickedGo),
};

// Window menu commands carry flags in their low four bits.
constexpr unsigned SYSTEM_COMMAND_MASK = 0xFFF0;
}  // namespace

CQuillonDlg::CQuillonDlg() : CDialog(QUILLON_DIALOG_TEMPLATE), appIcon(IDR_MAINFRAME) {}

std::span<const MessageMapEntry> CQuillonDlg::GetMessageMap() const {
    return QUILLON_MESSAGE_MAP;
}

void CQuillonDlg::DoDataExchange(bool saveAndValidate) {
    CDialog::DoDataExchange(saveAndValidate);
    DDX_Control(this, IDC_CONNECTED_CHECK, connectedCheck);
    DDX_Control(this, IDC_SERIAL_BOX, serialBox);
    DDX_Control(this, IDC_MODEL_COMBO, modelCombo);
}

bool CQuillonDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::u16string_view aboutMenu = LoadResourceString(IDS_ABOUTBOX);
    if (!aboutMenu.empty()) {
        AppendSystemMenuItem(IDM_ABOUTBOX, aboutMenu);
    }
    SetIcon(appIcon);
    connectedCheck.SetCheck(0);
    serialBox.SetWindowText(u"");
    for (int position = 0; modelTable[position] != nullptr; ++position) {
        modelCombo.AddString(modelTable[position]);
    }
    StartWatchTimer();
    return true;
}

void CQuillonDlg::StartWatchTimer() {
    SetTimer(WATCH_TIMER_ID, WATCH_PERIOD_MS);
}

void CQuillonDlg::Warn(std::u16string_view text) {
    MessageBox(text, WARNING_CAPTION, MB_OK);
}

void CQuillonDlg::Disconnect() {
    bridgePort.Close();
    connectedCheck.SetCheck(0);
    serialBox.SetWindowText(u"");
}

void CQuillonDlg::OnBnClickedConnect() {
    if (connectedCheck.GetCheck() != 0) {
        if (bridgePort.GetDeviceCount() == 0) {
            Disconnect();
        } else {
            Warn(MSG_ALREADY_CONNECTED);
        }
        return;
    }
    if (bridgePort.Open(1) == PORT_FAILED) {
        const std::optional<std::string> holder = bridgePort.OpenRefusedInUse();
        Disconnect();
        if (holder) {
            Warn(std::u16string(MSG_IN_USE_PREFIX) + FromUtf8(*holder) +
                 std::u16string(MSG_IN_USE_END));
        } else {
            Warn(MSG_DEVICE_NOT_FOUND);
        }
        return;
    }
    std::array<char16_t, TEXT_BUFFER_SIZE> serial{};
    if (bridgePort.GetSerialNumber(serial.data()) != PORT_OK) {
        Disconnect();
        Warn(MSG_CONNECTION_FAILED);
        return;
    }
    connectedCheck.SetCheck(1);
    serialBox.SetWindowText(serial.data());
    if (bridgePort.NeedsUpdate(1) == 0) {
        return;
    }
    if (AppMessageBox(MSG_NEEDS_UPDATE, MB_YESNO | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    if (AppMessageBox(MSG_APPLICATION_WILL_CLOSE, MB_YESNO | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    StartBramletUpdate();
    DispatchClose();
}

// Starts the program installed beside Quillon's own executable, never one of that name in the
// current folder or on the PATH: a folder Quillon happens to be started from (downloads, an
// unpacked archive) must not decide what runs when the technician answers Yes twice. The shell
// runs it in its own folder, where deviceparameters.txt is installed beside it, and never waits
// for it; when it cannot be started, says where it looked. The tool is told the place of the
// dongle Quillon is connected to, so that it writes that one whatever else is plugged in.
void CQuillonDlg::StartBramletUpdate() {
    std::u16string installed = TheShell().ExecutableFolder();
    if (!installed.empty()) {
        if (installed.back() != u'/') {
            installed.push_back(u'/');
        }
        installed.append(BRAMLET_UPDATE_PROGRAM);
        if (TheShell().OpenProgram(installed, DongleEnvironment())) {
            return;
        }
    }
    std::u16string text(MSG_UPDATE_NOT_STARTED);
    if (!installed.empty()) {
        text.append(u"\n").append(installed);
    }
    Warn(text);
}

// The connected dongle's place for Bramlet Update; nothing when its link name cannot be read, and
// the tool then writes only a dongle that is alone on the bus.
ProgramEnvironment CQuillonDlg::DongleEnvironment() {
    std::array<char16_t, TEXT_BUFFER_SIZE> linkName{};
    if (bridgePort.GetLinkName(linkName.data()) != PORT_OK) {
        return {};
    }
    return {{DONGLE_PLACE_ENV, PlaceOfLinkName(ToUtf8(linkName.data()))}};
}

void CQuillonDlg::OnBnClickedReset() {
    Disconnect();
}

void CQuillonDlg::OnBnClickedGo() {
    std::u16string text = modelCombo.GetWindowText();
    if (text.size() >= TEXT_BUFFER_SIZE) {
        text.resize(TEXT_BUFFER_SIZE - 1);
    }
    if (text.empty()) {
        return;
    }
    const int position = FindModel(text);
    if (position < 0) {
        return;
    }
    if (connectedCheck.GetCheck() == 0) {
        Warn(MSG_MUST_BE_CONNECTED);
        return;
    }
    if (bridgePort.GetDeviceCount() == 0) {
        Warn(MSG_COMMUNICATION_ERROR);
        return;
    }
    if (text == KQVTR_MODEL_NAME) {
        RunKqvtrUpdater();
        return;
    }
    if (position >= FIRST_GENERIC_POSITION && position <= LAST_GENERIC_POSITION) {
        RunGenericUpdater(modelTable[position]);
    }
}

void CQuillonDlg::OnTimer(unsigned id) {
    if (id == WATCH_TIMER_ID && connectedCheck.GetCheck() != 0 &&
        bridgePort.GetDeviceCount() == 0) {
        Disconnect();
    }
    CDialog::OnTimer(id);
}

// An updater runs modally over this window, so the window rarely hears of a close meanwhile: Qt
// drops a window manager's close request (Alt+F4, the close box) for a window under a modal
// dialog, but a logout, QWindow::close or a program closing windows reaches it. The updater's own
// question still decides.
bool CQuillonDlg::UpdaterClosed() {
    CDialog* const updater = RunningUpdater();
    if (updater != nullptr) {
        updater->DispatchClose();
    }
    return updater == nullptr || !updater->IsRunning();
}

void CQuillonDlg::OnClose() {
    if (UpdaterClosed()) {
        CDialog::OnClose();
    }
}

void CQuillonDlg::OnOK() {
    if (UpdaterClosed()) {
        CDialog::OnOK();
    }
}

void CQuillonDlg::OnCancel() {
    if (UpdaterClosed()) {
        CDialog::OnCancel();
    }
}

void CQuillonDlg::OnSysCommand(unsigned command) {
    if ((command & SYSTEM_COMMAND_MASK) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
        return;
    }
    CDialog::OnSysCommand(command);
}
