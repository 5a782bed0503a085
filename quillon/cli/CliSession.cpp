// The script of a quillon-cli run: Connect, type the model, Go; read the versions; for an
// update, Update Firmware with the file as the chooser's answer until the session is over;
// then Escape out of both windows.
#include "quillon/cli/CliSession.h"

#include <ostream>

#include "platform/clock/Clock.h"
#include "platform/text/WideText.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "platform/usblink/UsbBridgeLibrary.h"
#include "quillon/app/QuillonApp.h"
#include "quillon/app/QuillonDlg.h"
#include "quillon/app/Resources.h"
#include "quillon/cli/CliOutcome.h"
#include "quillon/cli/ConsoleObserver.h"
#include "quillon/cli/DeviceSelection.h"
#include "quillon/cli/ProgressWatch.h"
#include "quillon/dialogs/Ckqvtr.h"
#include "quillon/dialogs/UpdaterTexts.h"

namespace {
void PrintVersions(CConsoleObserver& console, const VersionSet& versions) {
    console.PrintLine("Bootloader: " + versions.bootloader);
    console.PrintLine("Firmware: " + versions.firmware);
    if (versions.database) {
        console.PrintLine("Database: " + *versions.database);
    }
}

// Swaps the process's USB library for the chosen-device view of it, and back.
class CInstalledSelection {
public:
    explicit CInstalledSelection(const CliOptions& options)
        : previous(UsbBridge()),
          selection(options.path.empty() ? CDeviceSelection(previous, options.device)
                                         : CDeviceSelection(previous, options.path)) {
        InstallUsbBridge(&selection);
    }
    ~CInstalledSelection() { InstallUsbBridge(&previous); }

private:
    IUsbBridgeLibrary& previous;
    CDeviceSelection selection;
};

class CInstalledBackend {
public:
    explicit CInstalledBackend(CHeadlessBackend& backend) { InstallUiBackend(&backend); }
    ~CInstalledBackend() { InstallUiBackend(nullptr); }
};
}  // namespace

int RunCli(const CliOptions& options, CHeadlessBackend& backend, std::ostream& out,
           std::ostream& err, bool terminal, CliFacts* factsOut) {
    const std::int64_t start = TheClock().NowMicros();
    CInstalledSelection selection(options);
    CInstalledBackend installed(backend);
    // With --json the report takes the place of the dialog's output; message boxes stay on err.
    std::ostream nowhere(nullptr);
    CConsoleObserver console(options.json ? nowhere : out, err, terminal && !options.json,
                             CProgressPipe::FromEnvironment());
    backend.SetObserver(&console);
    // The run's waits are bounded by the session's own limits and by --timeout, so an image of
    // any size can be sent.
    backend.RemoveTimeLimit();
    CliFacts facts;
    facts.command = options.command;

    CScriptedUser& user = backend.User();
    user.Click(IDC_CONNECT)
        .Do([&](CDialog& main) {
            // A dongle that did not connect, or wants its configuration updated (the
            // question answered No), ends the run here.
            if (main.IsDlgButtonChecked(IDC_CONNECTED_CHECK) != 0) {
                facts.serial = ToUtf8(main.GetDlgItemText(IDC_SERIAL_BOX));
            }
            if (!facts.serial || !backend.MessageBoxes().empty()) {
                main.EndDialog(IDCANCEL);
                return;
            }
            console.PrintLine("Serial number: " + *facts.serial);
            console.Report(PROGRESS_SERIAL, *facts.serial);
        })
        .TypeText(IDC_MODEL_COMBO, options.model)
        .Click(IDC_GO)
        .Do([&](CDialog& top) {
            // Go returns at once when it warns or the updater refused the target.
            const auto* updater = dynamic_cast<const CUpdaterDialog*>(&top);
            if (updater == nullptr) {
                top.EndDialog(IDCANCEL);
                return;
            }
            facts.updaterOpened = true;
            facts.before = updater->ShownVersions();
            PrintVersions(console, *facts.before);
        });
    CProgressWatch watch(console, options.timeoutSeconds);
    if (options.command == CliCommand::Update) {
        user.AnswerChooser(FromUtf8(options.file))
            .Click(options.database ? IDC_UPDATE_DATABASE : IDC_UPDATE_FIRMWARE)
            .WaitUntil([&] {
                const auto* updater = dynamic_cast<const CUpdaterDialog*>(backend.TopDialog());
                if (updater == nullptr || updater->busy == 0) {
                    return true;
                }
                return watch.Expired(
                    TheClock().NowMicros(),
                    {updater->CurrentPhase(), updater->bytesConsumed, console.Log().size()});
            })
            .Do([&](CDialog& top) {
                console.Finish();
                if (watch.HasExpired()) {
                    facts.timedOut = true;
                    err << watch.ExpiryMessage() << "\n";
                    // Giving up is the run's own decision: Yes to the updater's question.
                    user.AnswerMessageBox(IDYES);
                }
                if (auto* updater = dynamic_cast<CUpdaterDialog*>(&top)) {
                    // A session that ended has had the versions read again by the dialog; one
                    // that still runs (the wait expired) shows the start, which an erase may
                    // have made untrue.
                    if (updater->busy == 1) {
                        updater->ReadVersions();
                    }
                    facts.after = updater->ShownVersions();
                    PrintVersions(console, *facts.after);
                }
            });
    }
    user.PressEscape().PressEscape();

    CQuillonApp app;
    app.InitInstance();
    console.Finish();
    backend.SetObserver(nullptr);

    for (const MessageBoxRecord& box : backend.MessageBoxes()) {
        if (box.way != BoxAnswerWay::Queued) {
            facts.messageBoxes.push_back(box.text);
        }
    }
    facts.log = console.Log();
    facts.limitHit = backend.LimitHit();
    if (facts.limitHit) {
        err << CLI_PROGRAM << ": " << backend.LimitReason() << "\n";
    }
    facts.durationSeconds = SecondsSince(start);
    const int code = ExitCodeFor(facts);
    if (options.json) {
        PrintJson(out, RunReport(options, facts, code));
    }
    if (factsOut != nullptr) {
        *factsOut = facts;
    }
    return code;
}
