// The main window's flows on the headless backend and the virtual clock, against simulated
// dongles: connecting, the configuration-update questions, watching, Reset, Go's checks and
// the About box.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/claim/DongleClaim.h"
#include "platform/clock/Clock.h"
#include "platform/text/WideText.h"
#include "platform/ui/UiBackend.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "platform/ui/headless/HeadlessWindow.h"
#include "platform/usblink/sim/SimUsbBridge.h"
#include "quillon/app/AboutDlg.h"
#include "quillon/app/ModelTable.h"
#include "quillon/app/QuillonApp.h"
#include "quillon/app/QuillonDlg.h"
#include "quillon/app/Resources.h"
#include "quillon/dialogs/Ckqvtr.h"
#include "quillon/dialogs/Cymor.h"
#include "quillon/dialogs/UpdaterTexts.h"
#include "quillon/link/BridgePort.h"
#include "sim/SimDongleClaim.h"
#include "sim/target/UpdateTarget.h"
#include "tests/quillon/app/RecordingShell.h"
#include "tests/quillon/history/TempStateHome.h"
#include "tests/support/ScriptChecks.h"
#include "tests/support/TempDir.h"

namespace {

// Simulated bridge states, each read by CSimUsbBridge from the state file. The tests show what
// each leads to: the 0020… serial connects silently, while the 0010… serial raises the update
// question. With "serial_readable":false, Connect warns MSG_CONNECTION_FAILED. With
// "attached":false, Connect gives the same MSG_DEVICE_NOT_FOUND as an empty list.
const char* CURRENT_DONGLE = R"({"dongles":[{"serial":"0020000417"}]})";
const char* OLD_DONGLE = R"({"dongles":[{"serial":"0010000417"}]})";
const char* UNREADABLE_DONGLE = R"({"dongles":[{"serial":"0020000417","serial_readable":false}]})";
const char* UNPLUGGED_DONGLE = R"({"dongles":[{"serial":"0020000417","attached":false}]})";
const char* NO_DONGLE = R"({"dongles":[]})";

// SetUp installs the virtual clock, the headless UI backend and the recording shell. TearDown
// first checks that the scripted user ran out of steps. It then closes the global bridgePort while
// the simulated bridge is still installed, and removes the rest in the reverse order of
// installation.
class MainWindow : public testing::Test {
protected:
    void SetUp() override {
        InstallClock(&clock);
        InstallUiBackend(&backend);
        InstallShell(&shell);
    }
    void TearDown() override {
        ExpectScriptPlayedOut(backend.User());
        bridgePort.Close();
        InstallUsbBridge(nullptr);
        InstallShell(nullptr);
        InstallUiBackend(nullptr);
        InstallClock(nullptr);
    }

    // Rebuilds the simulated bridge from the freshly written state, so each Plug call starts from
    // exactly that JSON.
    void Plug(const char* stateJson) {
        state = dir.File("bramlet.json");
        CTempDir::Write(state, stateJson);
        library = std::make_unique<CSimUsbBridge>(state);
        InstallUsbBridge(library.get());
    }
    // Changes the dongles while the window runs, as a technician plugging or unplugging.
    void Replug(const char* stateJson) {
        // Writing a side file and renaming it over the state means the bridge, which rereads the
        // file, sees either the old list or the complete new one, never a half-written file.
        CTempDir::Write(state + ".new", stateJson);
        std::filesystem::rename(state + ".new", state);
    }

    CScriptedUser& User() { return backend.User(); }

    // Runs the application with the script given so far, ending with the window's close box.
    void Run() {
        // The close box is queued last, after every step the test scripted. InitInstance returning
        // false means the application ends once its dialog does. LimitHit and LimitReason report
        // whether the headless backend cut the run short.
        User().CloseWindow();
        CQuillonApp app;
        EXPECT_FALSE(app.InitInstance());
        EXPECT_FALSE(backend.LimitHit()) << backend.LimitReason();
    }

    // Texts of every message box, in the order the backend recorded them.
    std::vector<std::u16string> Warnings() const {
        std::vector<std::u16string> texts;
        for (const MessageBoxRecord& box : backend.MessageBoxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    // Asserts the connection state the window shows.
    static void ExpectConnected(CDialog& top, const std::u16string& serial) {
        // Checks all three places the connection shows: the indicator, the serial box and the
        // global port handle. Comparing as UTF-8 keeps failure output readable.
        EXPECT_EQ(top.IsDlgButtonChecked(IDC_CONNECTED_CHECK), 1);
        EXPECT_EQ(ToUtf8(top.GetDlgItemText(IDC_SERIAL_BOX)), ToUtf8(serial));
        EXPECT_NE(bridgePort.GetHandle(), NO_BRIDGE_HANDLE);
    }
    static void ExpectDisconnected(CDialog& top) {
        EXPECT_EQ(top.IsDlgButtonChecked(IDC_CONNECTED_CHECK), 0);
        EXPECT_EQ(top.GetDlgItemText(IDC_SERIAL_BOX), u"");
        EXPECT_EQ(bridgePort.GetHandle(), NO_BRIDGE_HANDLE);
    }

    CVirtualClock clock;
    CHeadlessBackend backend;
    CRecordingShell shell;
    CTempDir dir;
    std::string state;
    std::unique_ptr<CSimUsbBridge> library;
};

TEST_F(MainWindow, StartsDisconnectedWithTheSixteenNamesSorted) {
    Plug(NO_DONGLE);
    std::vector<std::u16string> items;
    User().Do([&](CDialog& top) {
        ExpectDisconnected(top);
        items = backend.WindowOf(top)->Control(IDC_MODEL_COMBO)->items;
        EXPECT_EQ(top.GetWindowText(), u"Quillon");
    });
    Run();
    // The control sorts without regard to case.
    const std::vector<std::u16string> expected = {
        u"KM7-HS21", u"KM7-HS43", u"KM7-HS44", u"KM7-HS65", u"KM7-JU21", u"KM7-LW21",
        u"KM7-NE21", u"KM7-OQ21", u"KM7-TB21", u"KM8-HS21", u"KM8-HS43", u"KM8-HS65",
        u"KQ-VTR",   u"qLAV",     u"yMOR",     u"ZTRNWQ5"};
    // Sorted without regard to case, "qLAV" follows "KQ-VTR" and "yMOR" comes before "ZTRNWQ5".
    ASSERT_EQ(items.size(), 16u);
    EXPECT_EQ(items, expected);
}

TEST_F(MainWindow, ConnectFailuresWarnAndLeaveThePortClosed) {
    struct Case {
        const char* dongles;
        std::u16string_view warning;
    };
    for (const Case& c :
         {Case{NO_DONGLE, MSG_DEVICE_NOT_FOUND}, Case{UNPLUGGED_DONGLE, MSG_DEVICE_NOT_FOUND},
          Case{UNREADABLE_DONGLE, MSG_CONNECTION_FAILED}}) {
        SCOPED_TRACE(c.dongles);
        // Each case gets its own backend, so message boxes and script steps from the previous case
        // do not pile up. The fixture's backend stays unscripted, so TearDown's check on it
        // passes.
        CHeadlessBackend fresh;
        InstallUiBackend(&fresh);
        Plug(c.dongles);
        fresh.User()
            .Click(IDC_CONNECT)
            .Do([](CDialog& top) { ExpectDisconnected(top); })
            .CloseWindow();
        // InitInstance is called directly because Run would queue its close box on the fixture's
        // backend instead of the fresh one.
        CQuillonApp().InitInstance();
        ExpectScriptPlayedOut(fresh.User());
        ASSERT_EQ(fresh.MessageBoxes().size(), 1u);
        EXPECT_EQ(ToUtf8(fresh.MessageBoxes()[0].text), ToUtf8(c.warning));
        EXPECT_EQ(ToUtf8(fresh.MessageBoxes()[0].caption), "WARNING");
        EXPECT_EQ(fresh.MessageBoxes()[0].type, MB_OK);
        EXPECT_EQ(fresh.MessageBoxes()[0].icon, MB_ICONWARNING);
    }
}

// Another process that holds the dongle's claim, under a name of its own, until it is let go.
class CClaimHolder {
public:
    // Two pipes synchronise the child. "ready" carries one byte from the child, 'y' if it took the
    // claim and 'n' otherwise. The child blocks reading "release" until the parent closes its
    // write end. If either pipe cannot be made, no child is started and Held() stays false.
    CClaimHolder(const std::string& lockPath, const char* name) {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) {
            return;
        }
        // If fork fails it returns -1, so this process takes the parent path. Its read on "ready"
        // then meets end-of-file once ready[1] is closed, and held stays false.
        child = fork();
        if (child == 0) {
            close(ready[0]);
            close(release[1]);
            // Sets the process name that Connect's warning is expected to quote. Linux keeps at
            // most 15 characters of it, and "minicom" fits.
            prctl(PR_SET_NAME, name);
            CDongleClaim claim;
            // The claim lives as long as this process stays blocked in read. _exit ends the forked
            // copy without running the test process's exit handlers.
            const char taken = claim.Take(lockPath) ? 'y' : 'n';
            if (write(ready[1], &taken, 1) == 1) {
                char none = 0;
                [[maybe_unused]] const ssize_t ended = read(release[0], &none, 1);
            }
            _exit(0);
        }
        // Closing the parent's copy of the write end is what lets the read below return
        // end-of-file, rather than hang, if the child dies before writing.
        close(ready[1]);
        close(release[0]);
        releaseFd = release[1];
        char taken = 'n';
        // Anything but exactly one 'y' byte counts as not held.
        held = read(ready[0], &taken, 1) == 1 && taken == 'y';
        close(ready[0]);
    }
    // Closing releaseFd gives the child end-of-file and ends its wait. Only then does waitpid
    // return. Reaping the child means the claim is gone before the next test, and waiting before
    // closing would block forever.
    ~CClaimHolder() {
        if (releaseFd >= 0) {
            close(releaseFd);
        }
        if (child > 0) {
            waitpid(child, nullptr, 0);
        }
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    CClaimHolder(const CClaimHolder&) = delete;
    CClaimHolder& operator=(const CClaimHolder&) = delete;

    bool Held() const { return held; }
    pid_t Pid() const { return child; }

private:
    pid_t child = -1;
    int releaseFd = -1;
    bool held = false;
};

// The dongle is there, but another program has it: Connect names that program instead of saying
// that no dongle was found, and leaves the port closed.
TEST_F(MainWindow, ConnectToADongleAnotherProgramHoldsNamesIt) {
    Plug(CURRENT_DONGLE);
    // The claim path is derived from the state file for dongle 0, so the holder takes the claim
    // the window tries to take on Connect.
    const CClaimHolder holder(DongleClaimPath(state, 0), "minicom");
    ASSERT_TRUE(holder.Held());
    User().Click(IDC_CONNECT).Do([](CDialog& top) { ExpectDisconnected(top); });
    Run();
    // at(0) makes a run with no box fail with an exception instead of reading past the end. The
    // pid in the text must be the holder's own child.
    EXPECT_EQ(ToUtf8(Warnings().at(0)),
              "The Bramlet is in use by minicom (process " + std::to_string(holder.Pid()) + ").");
    EXPECT_EQ(Warnings().size(), 1u);
}

// A second Connect while connected warns MSG_ALREADY_CONNECTED and keeps the connection. No box
// appears for the current dongle, and no program is started through the shell.
TEST_F(MainWindow, CurrentDongleConnectsSilentlyAndSecondConnectWarns) {
    Plug(CURRENT_DONGLE);
    User()
        .Click(IDC_CONNECT)
        .Do([](CDialog& top) { ExpectConnected(top, u"0020000417"); })
        .Click(IDC_CONNECT)
        .Do([](CDialog& top) { ExpectConnected(top, u"0020000417"); });
    Run();
    EXPECT_EQ(Warnings(), std::vector<std::u16string>{std::u16string(MSG_ALREADY_CONNECTED)});
    EXPECT_TRUE(shell.programs.empty());
    EXPECT_EQ(bridgePort.GetHandle(), NO_BRIDGE_HANDLE)
        << "the port is closed when the program ends";
}

// Answers are fed in order to the update questions, and questionsAsked is how many boxes must then
// appear.
struct QuestionCase {
    const char* name;
    std::vector<int> answers;
    std::size_t questionsAsked;
};

class UpdateQuestions : public MainWindow, public testing::WithParamInterface<QuestionCase> {};

// The answers are queued before the click because the questions appear inside the Connect handler.
// No ends after one question; Yes then No ends after two. Either way the old dongle stays
// connected.
TEST_P(UpdateQuestions, AnythingButYesTwiceKeepsTheDongleConnected) {
    Plug(OLD_DONGLE);
    for (int answer : GetParam().answers) {
        User().AnswerMessageBox(answer);
    }
    User().Click(IDC_CONNECT).Do([](CDialog& top) { ExpectConnected(top, u"0010000417"); });
    Run();
    const auto& boxes = backend.MessageBoxes();
    ASSERT_EQ(boxes.size(), GetParam().questionsAsked);
    EXPECT_EQ(ToUtf8(boxes[0].text), "Bramlet needs to be updated");
    EXPECT_EQ(ToUtf8(boxes[0].caption), "Quillon");
    EXPECT_EQ(boxes[0].type, MB_YESNO | MB_SYSTEMMODAL);
    for (const MessageBoxRecord& box : boxes) {
        // An owner template id of 0 means the box belongs to no dialog of the window.
        EXPECT_EQ(box.ownerTemplateId, 0) << "the application's own box";
        EXPECT_EQ(box.icon, MB_ICONQUESTION);
    }
    if (boxes.size() > 1) {
        EXPECT_EQ(ToUtf8(boxes[1].text), "Application will close");
    }
    EXPECT_TRUE(shell.programs.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, UpdateQuestions,
                         testing::Values(QuestionCase{"No", {IDNO}, 1},
                                         QuestionCase{"YesThenNo", {IDYES, IDNO}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows the main window's boxes and whether the window still ran when each was shown.
class CBoxWatcher final : public IHeadlessObserver {
public:
    // Only the first dialog started is kept as the main window; later ones, such as updaters, are
    // ignored.
    void DialogStarted(const CDialog& dialog) override {
        if (mainWindow == nullptr) {
            mainWindow = &dialog;
        }
    }
    void MessageBoxShown(const MessageBoxRecord&) override {
        // Records, for each box in turn, whether the main window was still running at that moment.
        shownWhileRunning.push_back(mainWindow != nullptr && mainWindow->IsRunning());
    }

    const CDialog* mainWindow = nullptr;
    std::vector<bool> shownWhileRunning;
};

// Yes twice, run from a current folder whose path has spaces, with "Bramlet Update.exe" planted
// there, installed beside Quillon, both or neither. The shell starts any of them that is a file.
struct PlacedProgram {
    const char* name;
    bool planted;    // in the current folder
    bool installed;  // in the folder of Quillon's executable
};

class StartingBramletUpdate : public MainWindow, public testing::WithParamInterface<PlacedProgram> {
protected:
    // The current folder's path contains spaces. The folder named by the shell's executableFolder
    // stands for Quillon's own. Both candidate program paths are worked out up front, whether or
    // not the case places a file there.
    void SetUp() override {
        MainWindow::SetUp();
        current = dir.Path() / "a folder with a long name" / "and another one";
        const std::filesystem::path own = dir.Path() / "opt" / "quillon";
        for (const auto& folder : {current, own}) {
            std::filesystem::create_directories(folder);
        }
        planted = FromUtf8((current / "Bramlet Update.exe").string());
        installed = FromUtf8((own / "Bramlet Update.exe").string());
        shell.executableFolder = FromUtf8(own.string());
        backend.SetObserver(&watcher);
    }

    // Puts a program file where the case says, so that the shell can start it.
    void Place(const std::u16string& path) {
        // Only paths put in "startable" can be started by the recording shell, and only these get
        // a file on disk.
        CTempDir::Write(ToUtf8(path), "#!/bin/sh\n");
        shell.startable.insert(path);
    }

    // The current directory is restored before any ASSERT can return early, so a failure cannot
    // leave later tests in the wrong folder. No close box is queued: after two Yes answers the
    // window ends itself with IDCANCEL and closes the port.
    void YesTwice() {
        const std::filesystem::path old = std::filesystem::current_path();
        std::filesystem::current_path(current);
        Plug(OLD_DONGLE);
        User().AnswerMessageBox(IDYES).AnswerMessageBox(IDYES).Click(IDC_CONNECT);
        CQuillonApp().InitInstance();
        std::filesystem::current_path(old);
        ASSERT_EQ(backend.Dialogs().size(), 1u);
        EXPECT_TRUE(backend.Dialogs()[0].ended) << "the window closes all the same";
        EXPECT_EQ(backend.Dialogs()[0].result, IDCANCEL);
        EXPECT_EQ(bridgePort.GetHandle(), NO_BRIDGE_HANDLE);
        EXPECT_FALSE(backend.LimitHit());
    }

    std::filesystem::path current;
    std::u16string planted;
    std::u16string installed;
    CBoxWatcher watcher;
};

// Only the program installed beside Quillon is ever asked for; one in the current folder never
// runs, whether or not the installed one is there.
TEST_P(StartingBramletUpdate, OnlyTheInstalledProgramRuns) {
    const PlacedProgram& c = GetParam();
    if (c.planted) {
        Place(planted);
    }
    if (c.installed) {
        Place(installed);
    }
    YesTwice();
    // The shell is asked for the installed path in every case, even when no file is there. Its
    // request list shows what Quillon asked for, not what ran.
    EXPECT_EQ(shell.programs, std::vector<std::u16string>{installed});
    // The tool is told which dongle Quillon is connected to, so that it writes no other.
    EXPECT_EQ(shell.environments, (std::vector<ProgramEnvironment>{{{"BRAMLET_DONGLE", "sim:1"}}}));
    if (c.installed) {
        EXPECT_EQ(backend.MessageBoxes().size(), 2u) << "the two questions only";
        return;
    }
    // Without the installed program, a third box gives MSG_UPDATE_NOT_STARTED with the path on its
    // own line. It is owned by the main window, and all three boxes came while that window still
    // ran.
    ASSERT_EQ(backend.MessageBoxes().size(), 3u);
    const MessageBoxRecord& box = backend.MessageBoxes()[2];
    EXPECT_EQ(ToUtf8(box.text), ToUtf8(std::u16string(MSG_UPDATE_NOT_STARTED) + u"\n" + installed));
    EXPECT_EQ(ToUtf8(box.caption), "WARNING");
    EXPECT_EQ(box.type, MB_OK);
    EXPECT_EQ(box.icon, MB_ICONWARNING);
    EXPECT_EQ(box.ownerTemplateId, IDD_QUILLON_DIALOG);
    EXPECT_EQ(watcher.shownWhileRunning, (std::vector<bool>{true, true, true}))
        << "the box comes before the window closes";
}

INSTANTIATE_TEST_SUITE_P(Places, StartingBramletUpdate,
                         testing::Values(PlacedProgram{"PlantedOnly", true, false},
                                         PlacedProgram{"InstalledOnly", false, true},
                                         PlacedProgram{"Both", true, true},
                                         PlacedProgram{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no known own folder nothing is asked of the shell, and the warning carries no path line.
TEST_F(MainWindow, UnknownOwnFolderStartsNothingAndSaysSo) {
    shell.executableFolder.clear();
    Plug(OLD_DONGLE);
    User().AnswerMessageBox(IDYES).AnswerMessageBox(IDYES).Click(IDC_CONNECT);
    CQuillonApp().InitInstance();
    EXPECT_TRUE(shell.programs.empty());
    ASSERT_EQ(backend.MessageBoxes().size(), 3u);
    EXPECT_EQ(ToUtf8(backend.MessageBoxes()[2].text), ToUtf8(MSG_UPDATE_NOT_STARTED));
    EXPECT_TRUE(backend.Dialogs()[0].ended);
}

// Reset while disconnected does nothing visible. An unplug is noticed once WATCH_PERIOD_MS of
// virtual time has passed. Replugging then allows a new Connect, and no step raises any box.
TEST_F(MainWindow, ResetAndUnplugDisconnectWithoutAMessage) {
    Plug(CURRENT_DONGLE);
    User()
        .Click(IDC_RESET)
        .Do([](CDialog& top) { ExpectDisconnected(top); })
        .Click(IDC_CONNECT)
        .Click(IDC_RESET)
        .Do([](CDialog& top) { ExpectDisconnected(top); })
        .Click(IDC_CONNECT)
        .Do([&](CDialog& top) {
            ExpectConnected(top, u"0020000417");
            Replug(UNPLUGGED_DONGLE);
        })
        .Wait(WATCH_PERIOD_MS)
        .Do([](CDialog& top) { ExpectDisconnected(top); })
        .Do([&](CDialog&) { Replug(CURRENT_DONGLE); })
        .Click(IDC_CONNECT)
        .Do([](CDialog& top) { ExpectConnected(top, u"0020000417"); });
    Run();
    EXPECT_TRUE(backend.MessageBoxes().empty());
}

// Connect pressed after the unplug but before the watch timer fires does not warn "already
// connected": it finds the dongle gone and disconnects silently.
TEST_F(MainWindow, ConnectAfterUnplugBeforeTheWatchTimerJustDisconnects) {
    Plug(CURRENT_DONGLE);
    User()
        .Click(IDC_CONNECT)
        .Do([&](CDialog&) { Replug(UNPLUGGED_DONGLE); })
        .Click(IDC_CONNECT)
        .Do([](CDialog& top) { ExpectDisconnected(top); });
    Run();
    EXPECT_TRUE(backend.MessageBoxes().empty());
}

// connect clicks Connect first, and unplugBeforeGo empties the dongle list after typing but before
// Go. "warnings" is the exact list of box texts expected.
struct GoCase {
    const char* name;
    const char* dongles;
    bool connect;
    bool unplugBeforeGo;
    std::u16string typed;
    std::vector<std::u16string> warnings;
};

class GoChecks : public MainWindow, public testing::WithParamInterface<GoCase> {};

// The steps are queued in this order: optional Connect, typing, optional unplug, then Go.
TEST_P(GoChecks, WarnOnlyForAModelName) {
    const GoCase& c = GetParam();
    Plug(c.dongles);
    if (c.connect) {
        User().Click(IDC_CONNECT);
    }
    User().TypeText(IDC_MODEL_COMBO, c.typed);
    if (c.unplugBeforeGo) {
        User().Do([&](CDialog&) { Replug(UNPLUGGED_DONGLE); });
    }
    User().Click(IDC_GO);
    Run();
    EXPECT_EQ(Warnings(), c.warnings);
    for (const MessageBoxRecord& box : backend.MessageBoxes()) {
        EXPECT_EQ(ToUtf8(box.caption), "WARNING");
        EXPECT_EQ(box.icon, MB_ICONWARNING);
    }
}

const std::u16string MUST_CONNECT(MSG_MUST_BE_CONNECTED);
const std::u16string COMMUNICATION(MSG_COMMUNICATION_ERROR);

// Text that is not exactly a model name (wrong case, a trailing space, an unknown name, or empty)
// raises no box at all, even when disconnected. An exact name without a connection warns
// MUST_CONNECT. A dongle that vanished before the watch timer noticed gives COMMUNICATION.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoChecks,
    testing::Values(
        GoCase{"EmptyText", NO_DONGLE, false, false, u"", {}},
        GoCase{"NotAModel", NO_DONGLE, false, false, u"KM9-XX99", {}},
        GoCase{"LowerCaseKqvtr", NO_DONGLE, false, false, u"kq-vtr", {}},
        GoCase{"LowerCaseGeneric", NO_DONGLE, false, false, u"km7-hs21", {}},
        GoCase{"TrailingSpace", NO_DONGLE, false, false, u"KM7-HS21 ", {}},
        GoCase{"TypedKqvtrNotConnected", NO_DONGLE, false, false, u"KQ-VTR", {MUST_CONNECT}},
        GoCase{"GenericNotConnected", NO_DONGLE, false, false, u"yMOR", {MUST_CONNECT}},
        GoCase{"DongleGoneBeforeTheWatchTimer",
               CURRENT_DONGLE,
               true,
               true,
               u"KM7-HS21",
               {COMMUNICATION}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, GoOpensTheKqvtrUpdaterForKqvtrAndTheGenericOneForEveryOtherModel) {
    // The target reports KM7-HS21. Typed "KQ-VTR" opens the KQ-VTR updater, which finds the other
    // model, warns under its own caption and accepts itself with IDOK. Item 0, KM7-HS21 in the
    // sorted list, opens the generic updater captioned with the model name, and Escape cancels it.
    Plug(R"({"dongles":[{"serial":"0020000417","target":{"model":"KM7-HS21"}}]})");
    User()
        .Click(IDC_CONNECT)
        .TypeText(IDC_MODEL_COMBO, u"KQ-VTR")
        .Click(IDC_GO)
        .SelectItem(IDC_MODEL_COMBO, 0)
        .Click(IDC_GO)
        .WaitForDialog(IDD_YMOR_DIALOG)
        .Do([](CDialog& top) { EXPECT_EQ(ToUtf8(top.GetWindowText()), "KM7-HS21"); })
        .PressEscape();
    Run();
    // The KQ-VTR dialog finds a KM7-HS21, says so in its own caption and accepts itself.
    ASSERT_EQ(backend.MessageBoxes().size(), 1u);
    EXPECT_EQ(backend.MessageBoxes()[0].caption, KQVTR_CAPTION);
    EXPECT_EQ(backend.MessageBoxes()[0].icon, MB_ICONWARNING);
    ASSERT_EQ(backend.Dialogs().size(), 3u);
    EXPECT_EQ(backend.Dialogs()[1].templateId, IDD_KQVTR_DIALOG);
    EXPECT_EQ(backend.Dialogs()[1].result, IDOK);
    EXPECT_EQ(backend.Dialogs()[2].templateId, IDD_YMOR_DIALOG);
    EXPECT_EQ(backend.Dialogs()[2].result, IDCANCEL);
}

// firmwareAfter is the target's version once the bridge state is brought up to date after the run.
struct QuitCase {
    const char* name;
    int answer;
    bool programEnds;
    const char* firmwareAfter;  // "" once erased
};

// Lets gtest print a case by its name.
void PrintTo(const QuitCase& c, std::ostream* os) {
    *os << c.name;
}

class QuitDuringUpdate : public MainWindow, public testing::WithParamInterface<QuitCase> {};

// A close request that reaches the main window while an updater runs a session (the updater is
// modal, so only a window manager or a program sends one) goes through the updater's question:
// No keeps both windows and the session, Yes stops it and ends the program.
TEST_P(QuitDuringUpdate, AsksTheUpdatersQuestionFirst) {
    const QuitCase& c = GetParam();
    Plug(
        R"({"dongles":[{"serial":"0020000417","target":{"model":"KM7-HS21","firmware":"1.04"}}]})");
    CTempStateHome history;
    CDialog* mainWindow = nullptr;
    const CUpdaterDialog* updater = nullptr;
    // The chooser answer is queued ahead of the updater's file chooser. The close is dispatched
    // only once the session is in TRANSFER. HoldMessageBox, Wait(100) and ClickBoxButton hold the
    // question the close raises until it is answered with the case's button.
    User()
        .Do([&](CDialog& top) { mainWindow = &top; })
        .Click(IDC_CONNECT)
        .TypeText(IDC_MODEL_COMBO, u"KM7-HS21")
        .AnswerChooser(
            FromUtf8(QUILLON_SAMPLES_DIR "/Vellmar/UpdateFiles/KM7-HS21/KM7-HS21-1.05.kmx"))
        .Click(IDC_GO)
        .WaitForDialog(IDD_YMOR_DIALOG)
        .Do([&](CDialog& top) { updater = dynamic_cast<const CUpdaterDialog*>(&top); })
        .Click(IDC_UPDATE_FIRMWARE)
        .WaitUntil([&] { return updater->CurrentPhase() == SessionPhase::TRANSFER; })
        .HoldMessageBox()
        .Do([&](CDialog&) { mainWindow->DispatchClose(); })
        .Wait(100)
        .ClickBoxButton(c.answer);
    // After No, the test waits for the session to finish. The updater must still be on top, and
    // after Escape the main window must be on top. Run then closes it.
    if (!c.programEnds) {
        User()
            .WaitUntil([&] { return updater->busy == 0; })
            .Do([&](CDialog& top) { EXPECT_EQ(&top, updater) << "the updater stays"; })
            .PressEscape()
            .Do([&](CDialog& top) { EXPECT_EQ(&top, mainWindow) << "the main window stays"; });
    }
    // After Yes the program ends by itself, so no close box is queued.
    if (c.programEnds) {
        CQuillonApp app;
        app.InitInstance();
    } else {
        Run();
    }

    // The only box is the stop question, owned by the generic updater. The main dialog ends with
    // IDCANCEL either way.
    ASSERT_EQ(backend.MessageBoxes().size(), 1u);
    EXPECT_EQ(backend.MessageBoxes()[0].text, MSG_STOP_FIRMWARE_UPDATE);
    EXPECT_EQ(backend.MessageBoxes()[0].ownerTemplateId, IDD_YMOR_DIALOG);
    EXPECT_EQ(backend.Dialogs()[0].result, IDCANCEL);
    // Update brings the simulated bridge up to date before the target is read. No lets the session
    // finish at 1.05, while Yes leaves the firmware erased. The single history record says which
    // happened.
    library->Bramlet().Update();
    EXPECT_EQ(dynamic_cast<const CUpdateTarget&>(library->Bramlet().Target(0)).FirmwareVersion(),
              c.firmwareAfter);
    ASSERT_EQ(history.Records().size(), 1u);
    EXPECT_EQ(history.Records()[0]["outcome"], c.programEnds ? "interrupted" : "success");
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitDuringUpdate,
                         testing::Values(QuitCase{"No", IDNO, false, "1.05"},
                                         QuitCase{"Yes", IDYES, true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The About box is reached through the window menu's IDM_ABOUTBOX. Clicking its link hands the
// shell an address ending in "/firmware". The box stays on top until Escape, so exactly two
// dialogs ran.
TEST_F(MainWindow, AboutBoxFromTheWindowMenuOpensTheFirmwarePageAndStaysOpen) {
    Plug(NO_DONGLE);
    std::vector<std::u16string> menu;
    User()
        .Do([&](CDialog& top) {
            for (const auto& item : backend.WindowOf(top)->MenuItems()) {
                menu.push_back(item.text);
            }
        })
        .SysCommand(IDM_ABOUTBOX)
        .WaitForDialog(IDD_ABOUTBOX)
        .Click(IDC_UPDATES_LINK)
        .Do([](CDialog& top) { EXPECT_EQ(top.Template().id, IDD_ABOUTBOX); })
        .PressEscape();
    Run();
    EXPECT_EQ(menu.back(), u"&About Quillon...");
    ASSERT_EQ(shell.addresses.size(), 1u);
    EXPECT_TRUE(ToUtf8(shell.addresses[0]).ends_with("/firmware"));
    ASSERT_EQ(backend.Dialogs().size(), 2u);
    EXPECT_EQ(backend.Dialogs()[1].templateId, IDD_ABOUTBOX);
}

}  // namespace
