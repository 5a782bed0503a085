// The updaters on the Qt offscreen platform against the simulated Bramlet, driven by real key and
// close events: what each input does to an idle dialog, the question each one asks while a
// transfer runs (its default and escape buttons, the transfer going on under it), its answers,
// a close of the main window over a running session, and storms of random keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/text/WideText.h"
#include "platform/ui/qt/QtBackend.h"
#include "platform/ui/qt/QtDialogWindow.h"
#include "platform/usblink/sim/SimUsbBridge.h"
#include "quillon/app/QuillonDlg.h"
#include "quillon/app/Resources.h"
#include "quillon/app/UpdaterLauncher.h"
#include "quillon/dialogs/Ckqvtr.h"
#include "quillon/dialogs/Cymor.h"
#include "quillon/dialogs/UpdaterTexts.h"
#include "quillon/link/BridgePort.h"
#include "sim/target/KqvtrTarget.h"
#include "tests/quillon/history/TempStateHome.h"
#include "tests/support/KmxImage.h"
#include "tests/support/TempDir.h"

namespace {

const std::string STOP_SAMPLES = QUILLON_SAMPLES_DIR;
constexpr int MOVE_POLL_MS = 10;
// How long a question stays open before it is answered, in real time.
constexpr int QUESTION_OPEN_MS = 300;
// A run that has not ended by then is stuck (a session takes a few seconds, more under the
// sanitizers on a loaded machine).
constexpr int STUCK_MS = 100'000;

// The firmware a session sends: large enough that its transfer (about 4 s at 57600 baud) outlasts
// the questions asked over it.
constexpr std::size_t IMAGE_BYTES = 8 * 1024;
constexpr const char* NEW_VERSION = "2.00";

struct UpdaterKind {
    const char* name;
    std::string model;
};

const UpdaterKind GENERIC{"Generic", "KM7-HS21"};
const UpdaterKind KQVTR{"Kqvtr", "KQ-VTR"};

QMessageBox* OpenQuestion() {
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

// Moves played one after another from a timer: each waits until its condition holds, then acts
// from a fresh event, since an act that opens a modal box runs the box's loop and a timer is not
// served again inside its own handler.
class CMoves {
public:
    CMoves() {
        QObject::connect(&timer, &QTimer::timeout, [this] { Poll(); });
    }
    CMoves& When(std::string what, std::function<bool()> ready, std::function<void()> act) {
        moves.push_back({std::move(what), std::move(ready), std::move(act)});
        return *this;
    }
    void Start() { timer.start(MOVE_POLL_MS); }
    // Empty when every move has been played.
    std::string Pending() const { return next < moves.size() ? moves[next].what : std::string(); }

private:
    struct Move {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    void Poll() {
        if (next < moves.size() && moves[next].ready()) {
            QTimer::singleShot(0, moves[next++].act);
        }
    }

    QTimer timer;
    std::vector<Move> moves;
    std::size_t next = 0;
};

// What an input is, as the platform delivers it to the dialog's window.
struct Input {
    const char* name;
    std::function<void(CQtDialogWindow&)> send;
    int endsIdleWith;          // the dialog's result when it is idle; 0: it stays open
    bool databaseBox = false;  // only the KQ-VTR dialog has the control
};

void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(widget, nullptr);
    QTest::keyClick(widget, key, modifiers);
}

// Alt+F4 is the window manager's: Qt itself does nothing with the key, the manager sends a close
// request (tested as "WindowClose").
const Input INPUTS[] = {
    {"Escape", [](CQtDialogWindow& w) { Key(&w, Qt::Key_Escape); }, IDCANCEL},
    {"ReturnInBootloaderBox",
     [](CQtDialogWindow& w) { Key(w.Control(IDC_BOOTLOADER_BOX), Qt::Key_Return); }, IDOK},
    {"ReturnInFirmwareBox",
     [](CQtDialogWindow& w) { Key(w.Control(IDC_FIRMWARE_BOX), Qt::Key_Return); }, IDOK},
    {"ReturnInDatabaseBox",
     [](CQtDialogWindow& w) { Key(w.Control(IDC_DATABASE_BOX), Qt::Key_Return); }, IDOK, true},
    {"EnterInLogBox", [](CQtDialogWindow& w) { Key(w.Control(IDC_LOG_BOX), Qt::Key_Enter); }, IDOK},
    {"CloseBox", [](CQtDialogWindow& w) { w.close(); }, IDCANCEL},
    {"WindowClose", [](CQtDialogWindow& w) { w.windowHandle()->close(); }, IDCANCEL},
    {"AltF4Key", [](CQtDialogWindow& w) { Key(&w, Qt::Key_F4, Qt::AltModifier); }, 0},
};

// One simulated dongle with the model's sample target behind it, connected, the Qt backend and a
// history of the test's own.
class QtUpdaterTest : public testing::Test {
protected:
    void Plug(const UpdaterKind& kind) {
        std::ifstream in(STOP_SAMPLES + "/sim/" + kind.model + ".json");
        nlohmann::json state = nlohmann::json::parse(in);
        state["dongles"][0]["target"]["erase_ms"] = 50;
        CTempDir::Write(dir.File("state.json"), state.dump());
        // The file lies where the updater's chooser opens.
        image = MakeKmxImage(kind.model, NEW_VERSION, IMAGE_BYTES);
        const std::filesystem::path folder =
            dir.Path() / (kind.model == "KQ-VTR" ? "Vellmar/Update Files/KQ-VTR"
                                                 : "Vellmar/UpdateFiles/" + kind.model);
        std::filesystem::create_directories(folder);
        firmwareFile = (folder / "firmware.kmx").string();
        CTempDir::Write(firmwareFile, image.kmx);
        setenv("QUILLON_PROGRAM_FILES", dir.Path().c_str(), 1);
        library = std::make_unique<CSimUsbBridge>(dir.File("state.json"));
        InstallUsbBridge(library.get());
        InstallUiBackend(&backend);
        ASSERT_EQ(bridgePort.Open(1), PORT_OK);
    }
    void TearDown() override {
        unsetenv("QUILLON_PROGRAM_FILES");
        bridgePort.Close();
        InstallUiBackend(nullptr);
        InstallUsbBridge(nullptr);
    }

    const CUpdateTarget& Target() {
        library->Bramlet().Update();
        return dynamic_cast<const CUpdateTarget&>(library->Bramlet().Target(0));
    }

    // Runs the model's updater with the moves; a run that does not end is ended as stuck.
    int Run(const UpdaterKind& kind, CMoves& moves) {
        std::unique_ptr<CUpdaterDialog> dialog;
        if (kind.model == "KQ-VTR") {
            dialog = std::make_unique<Ckqvtr>();
        } else {
            auto generic = std::make_unique<Cymor>();
            generic->modelName = FromUtf8(kind.model);
            dialog = std::move(generic);
        }
        updater = dialog.get();
        QTimer stuck;
        stuck.setSingleShot(true);
        QObject::connect(&stuck, &QTimer::timeout, [&] {
            ADD_FAILURE() << "stuck waiting for " << moves.Pending() << "; the log:\n"
                          << ToUtf8(dialog->GetDlgItemText(IDC_LOG_BOX));
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "a box is open: " << box->text().toStdString();
            }
            while (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
            dialog->EndDialog(IDABORT_STUCK);
        });
        stuck.start(STUCK_MS);
        moves.Start();
        const int result = dialog->DoModal();
        updater = nullptr;
        return result;
    }

    CQtDialogWindow& Window() const { return *CQtUiBackend::WindowOf(*updater); }
    bool Shown() const {
        return updater != nullptr && CQtUiBackend::WindowOf(*updater) != nullptr &&
               Window().isVisible() && OpenQuestion() == nullptr;
    }
    bool Transferring() const {
        return updater->CurrentPhase() == SessionPhase::TRANSFER && updater->bytesConsumed > 0;
    }

    // Clicks the update button and picks the firmware file in the chooser.
    void StartSession(CMoves& moves) {
        moves
            .When(
                "the updater", [this] { return Shown(); },
                [this] {
                    qobject_cast<QPushButton*>(Window().Control(IDC_UPDATE_FIRMWARE))->click();
                })
            .When(
                "the chooser with the file picked",
                [] {
                    // The chooser lists its folder in the background: pick once it shows the file.
                    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    if (chooser == nullptr) {
                        return false;
                    }
                    chooser->selectFile(QStringLiteral("firmware.kmx"));
                    return chooser->selectedFiles().value(0).endsWith(
                        QStringLiteral("/firmware.kmx"));
                },
                [] { static_cast<QDialog*>(QApplication::activeModalWidget())->accept(); })
            .When(
                "the transfer", [this] { return Transferring(); }, [] {});
    }

    static constexpr int IDABORT_STUCK = -7;

    CTempDir dir;
    CTempStateHome stateHome;
    KmxImage image;
    std::string firmwareFile;
    CQtUiBackend backend;
    std::unique_ptr<CSimUsbBridge> library;
    CUpdaterDialog* updater = nullptr;
};

struct IdleCase {
    const UpdaterKind* kind;
    const Input* input;
};

void PrintTo(const IdleCase& c, std::ostream* os) {
    *os << c.kind->name << "/" << c.input->name;
}

class QtIdleInputTest : public QtUpdaterTest, public testing::WithParamInterface<IdleCase> {};

// Without a session each input does what the dialog does with it: Escape and the close requests
// cancel, Enter in any box gives the hidden default OK; nothing is asked.
TEST_P(QtIdleInputTest, EndsTheDialogWithoutAQuestion) {
    const IdleCase& c = GetParam();
    Plug(*c.kind);
    bool asked = false;
    CMoves moves;
    moves.When(
        "the updater", [this] { return Shown(); },
        [&] {
            asked = false;
            c.input->send(Window());
            asked = asked || OpenQuestion() != nullptr;
            if (updater->IsRunning()) {
                updater->EndDialog(0);
            }
        });
    EXPECT_EQ(Run(*c.kind, moves), c.input->endsIdleWith);
    EXPECT_FALSE(asked);
}

std::vector<IdleCase> IdleCases() {
    std::vector<IdleCase> cases;
    for (const UpdaterKind* kind : {&GENERIC, &KQVTR}) {
        for (const Input& input : INPUTS) {
            if (!input.databaseBox || kind == &KQVTR) {
                cases.push_back({kind, &input});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Inputs, QtIdleInputTest, testing::ValuesIn(IdleCases()),
                         [](const auto& info) {
                             return std::string(info.param.kind->name) + "_" +
                                    info.param.input->name;
                         });

// How a question is answered.
struct Answer {
    const char* name;
    std::function<void(QMessageBox&)> give;
    bool yes;
};

const Answer RETURN{"Return", [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); }, false};
const Answer ESCAPE{"Escape", [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, false};
const Answer CLICK_NO{"No", [](QMessageBox& b) { b.button(QMessageBox::No)->click(); }, false};
const Answer CLOSE_BOX{"CloseBox", [](QMessageBox& b) { b.close(); }, false};
const Answer CLICK_YES{"Yes", [](QMessageBox& b) { b.button(QMessageBox::Yes)->click(); }, true};

// What one question showed and what the session did while it was open.
struct Asked {
    std::string input;
    QString text;
    QString title;
    bool defaultIsNo = false;
    bool escapeIsNo = false;
    std::uint64_t bytesWhenAsked = 0;
    std::uint64_t bytesWhenAnswered = 0;
    int busyWhenAnswered = -1;
};

class QtQuestionTest : public QtUpdaterTest,
                       public testing::WithParamInterface<const UpdaterKind*> {
protected:
    // Sends the input while the transfer runs, looks at the question and answers it after a while.
    void Ask(CMoves& moves, const Input& input, const Answer& answer) {
        moves
            .When(
                std::string("a transfer for ") + input.name,
                [this] { return Shown() && Transferring(); },
                [this, &input] {
                    asked.emplace_back();
                    asked.back().input = input.name;
                    input.send(Window());
                })
            .When(
                std::string("the question of ") + input.name, [] { return OpenQuestion(); },
                [this] {
                    QMessageBox* box = OpenQuestion();
                    Asked& a = asked.back();
                    a.text = box->text();
                    a.title = box->windowTitle();
                    a.defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
                    a.escapeIsNo = box->escapeButton() == box->button(QMessageBox::No);
                    a.bytesWhenAsked = updater->bytesConsumed;
                    openedAt.start();
                })
            .When(
                std::string("answering ") + input.name,
                [this] { return openedAt.isValid() && openedAt.elapsed() >= QUESTION_OPEN_MS; },
                [this, &answer] {
                    openedAt.invalidate();
                    asked.back().bytesWhenAnswered = updater->bytesConsumed;
                    asked.back().busyWhenAnswered = updater->busy;
                    answer.give(*OpenQuestion());
                });
    }

    void ExpectAskedOverARunningTransfer(const UpdaterKind& kind) {
        const QString title = kind.model == "KQ-VTR" ? QStringLiteral("KQ-VTR Updater")
                                                     : QString::fromStdString(kind.model);
        for (const Asked& a : asked) {
            SCOPED_TRACE(a.input);
            EXPECT_EQ(a.text, QString::fromStdU16String(std::u16string(MSG_STOP_FIRMWARE_UPDATE)));
            EXPECT_EQ(a.title, title);
            EXPECT_TRUE(a.defaultIsNo);
            EXPECT_TRUE(a.escapeIsNo);
            EXPECT_EQ(a.busyWhenAnswered, 1);
            EXPECT_GT(a.bytesWhenAnswered, a.bytesWhenAsked) << "the transfer goes on";
        }
    }

    std::vector<Asked> asked;
    QElapsedTimer openedAt;
};

// Every input during the transfer asks, and each answer but Yes keeps the session running to
// its end: the target gets the new firmware.
TEST_P(QtQuestionTest, EveryInputAsksAndNoLetsTheUpdateFinish) {
    const UpdaterKind& kind = *GetParam();
    Plug(kind);
    CMoves moves;
    StartSession(moves);
    const Answer* answers[] = {&RETURN, &ESCAPE, &CLICK_NO, &CLOSE_BOX};
    std::size_t next = 0;
    std::size_t questions = 0;
    for (const Input& input : INPUTS) {
        if (input.endsIdleWith != 0 && (!input.databaseBox || &kind == &KQVTR)) {
            ++questions;
            Ask(moves, input, *answers[next++ % std::size(answers)]);
        }
    }
    moves.When(
        "the end of the session", [this] { return Shown() && updater->busy == 0; },
        [this] { Key(&Window(), Qt::Key_Escape); });

    EXPECT_EQ(Run(kind, moves), IDCANCEL);
    EXPECT_EQ(moves.Pending(), "");
    ASSERT_EQ(asked.size(), questions);
    ExpectAskedOverARunningTransfer(kind);
    EXPECT_EQ(Target().FirmwareVersion(), NEW_VERSION);
    EXPECT_TRUE(Target().Image() == image.bytes);
    ASSERT_EQ(stateHome.Records().size(), 1u);
    EXPECT_EQ(stateHome.Records()[0]["outcome"], "success");
}

TEST_P(QtQuestionTest, YesStopsTheSessionAndLeavesTheTargetErased) {
    const UpdaterKind& kind = *GetParam();
    Plug(kind);
    CMoves moves;
    StartSession(moves);
    Ask(moves, INPUTS[1], CLICK_YES);

    EXPECT_EQ(Run(kind, moves), IDOK) << "Enter in a box gives the hidden OK";
    EXPECT_EQ(moves.Pending(), "");
    ASSERT_EQ(asked.size(), 1u);
    ExpectAskedOverARunningTransfer(kind);
    EXPECT_EQ(Target().FirmwareVersion(), "") << "erased";
    ASSERT_EQ(stateHome.Records().size(), 1u);
    EXPECT_EQ(stateHome.Records()[0]["outcome"], "interrupted");
}

INSTANTIATE_TEST_SUITE_P(Updaters, QtQuestionTest, testing::Values(&GENERIC, &KQVTR),
                         [](const auto& info) { return std::string(info.param->name); });

// Keys a storm sends; Alt+F4 stands for the close request the window manager makes of it.
constexpr Qt::Key STORM_KEYS[] = {Qt::Key_Escape, Qt::Key_Return,  Qt::Key_Enter, Qt::Key_Space,
                                  Qt::Key_Tab,    Qt::Key_Backtab, Qt::Key_Up,    Qt::Key_Down,
                                  Qt::Key_Left,   Qt::Key_Right,   Qt::Key_F4};
constexpr int STORM_LENGTH = 60;
constexpr int STORM_KEY_MS = 25;

struct StormCase {
    const char* name;
    const UpdaterKind* kind;
    unsigned seed;
};

void PrintTo(const StormCase& c, std::ostream* os) {
    *os << c.name;
}

class QtKeyStormTest : public QtUpdaterTest, public testing::WithParamInterface<StormCase> {
protected:
    // One key of the storm to the window in front (the question when it is open), where the
    // platform would deliver it: its focus widget.
    void SendKey(Qt::Key key) {
        QWidget* front = QApplication::activeModalWidget();
        if (front == nullptr) {
            return;
        }
        // Each question is heard once (a new box may take the address of the last).
        auto* box = qobject_cast<QMessageBox*>(front);
        if (box != nullptr && !box->property(HEARD).toBool()) {
            box->setProperty(HEARD, true);
            QObject::connect(box, &QMessageBox::buttonClicked, [this, box](QAbstractButton* b) {
                yesGiven = yesGiven || b == box->button(QMessageBox::Yes);
            });
        }
        if (key == Qt::Key_F4) {
            front->close();
            return;
        }
        QWidget* target = front->focusWidget() != nullptr ? front->focusWidget() : front;
        QTest::keyClick(target, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }

    static constexpr const char* HEARD = "heardByTheStorm";
    bool yesGiven = false;
};

// Random keys while a transfer runs either let it run to its end or leave a question open over a
// transfer that goes on; the session stops, and the module loses its firmware, only on a Yes.
TEST_P(QtKeyStormTest, NeverStopsTheSessionWithoutAYes) {
    const StormCase& c = GetParam();
    Plug(*c.kind);
    std::mt19937 random(c.seed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(STORM_KEYS) - 1);
    int keysSent = 0;
    bool stormOver = false;
    QTimer storm;
    QObject::connect(&storm, &QTimer::timeout, [&] {
        if (updater == nullptr || updater->busy == 0 || keysSent == STORM_LENGTH) {
            storm.stop();
            stormOver = true;
            return;
        }
        ++keysSent;
        const Qt::Key key = STORM_KEYS[pick(random)];
        QTimer::singleShot(0, [this, key] { SendKey(key); });
    });
    std::uint64_t bytesUnderQuestion = 0;
    bool questionAtTheEnd = false;
    QElapsedTimer sinceStorm;
    CMoves moves;
    StartSession(moves);
    moves
        .When(
            "the storm", [] { return true; }, [&] { storm.start(STORM_KEY_MS); })
        .When(
            "the storm's end", [&] { return stormOver; },
            [&] {
                sinceStorm.start();
                questionAtTheEnd = OpenQuestion() != nullptr;
                bytesUnderQuestion = updater->bytesConsumed;
            })
        .When(
            "a while under the question", [&] { return sinceStorm.elapsed() >= QUESTION_OPEN_MS; },
            [&] {
                if (questionAtTheEnd && updater->busy == 1) {
                    EXPECT_GT(updater->bytesConsumed, bytesUnderQuestion)
                        << "the transfer goes on under the question";
                }
                if (QMessageBox* box = OpenQuestion()) {
                    QTest::keyClick(box, Qt::Key_Return);
                }
            })
        .When(
            "the end of the session", [this] { return Shown() && updater->busy == 0; },
            [this] { Window().close(); });

    Run(*c.kind, moves);

    EXPECT_GT(keysSent, 0);
    const std::string firmware = Target().FirmwareVersion();
    if (firmware.empty()) {
        EXPECT_TRUE(yesGiven) << "the target was erased and left without its firmware";
    }
    if (!yesGiven) {
        EXPECT_EQ(moves.Pending(), "");
        EXPECT_EQ(firmware, NEW_VERSION);
        EXPECT_TRUE(Target().Image() == image.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, QtKeyStormTest,
                         testing::Values(StormCase{"Generic1", &GENERIC, 1},
                                         StormCase{"Generic2", &GENERIC, 2},
                                         StormCase{"Kqvtr3", &KQVTR, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A close request that reaches the main window while an updater runs a transfer (Qt drops a
// window manager's for a window under a modal dialog; a logout or QWindow::close gets through)
// asks the updater's question; No keeps both windows and the transfer, which ends normally.
TEST_F(QtUpdaterTest, ClosingTheMainWindowDuringATransferAsksFirst) {
    Plug(GENERIC);
    bridgePort.Close();  // the main window connects
    CQuillonDlg main;
    bool defaultIsNo = false;
    bool mainShownAfterTheUpdater = false;
    CMoves moves;
    moves
        .When(
            "the main window",
            [&] {
                CQtDialogWindow* window = CQtUiBackend::WindowOf(main);
                return window != nullptr && window->isVisible();
            },
            [&] {
                CQtDialogWindow& window = *CQtUiBackend::WindowOf(main);
                qobject_cast<QPushButton*>(window.Control(IDC_CONNECT))->click();
                qobject_cast<QComboBox*>(window.Control(IDC_MODEL_COMBO))
                    ->setEditText(QString::fromStdString(GENERIC.model));
                qobject_cast<QPushButton*>(window.Control(IDC_GO))->click();
            })
        .When(
            "the updater",
            [this] {
                updater = dynamic_cast<CUpdaterDialog*>(RunningUpdater());
                return updater != nullptr;
            },
            [] {});
    StartSession(moves);
    moves
        .When(
            "closing the main window", [this] { return Shown() && Transferring(); },
            [&] { CQtUiBackend::WindowOf(main)->windowHandle()->close(); })
        .When(
            "the question", [] { return OpenQuestion() != nullptr; },
            [&] {
                QMessageBox* box = OpenQuestion();
                defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
                QTest::keyClick(box, Qt::Key_Return);
            })
        .When(
            "the end of the session", [this] { return Shown() && updater->busy == 0; },
            [this] { Key(&Window(), Qt::Key_Escape); })
        .When(
            "the main window alone", [] { return RunningUpdater() == nullptr; },
            [&] {
                mainShownAfterTheUpdater = CQtUiBackend::WindowOf(main)->isVisible();
                CQtUiBackend::WindowOf(main)->close();
            });
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [&] {
        ADD_FAILURE() << "stuck waiting for " << moves.Pending();
        while (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
        main.EndDialog(IDABORT_STUCK);
    });
    stuck.start(STUCK_MS);
    moves.Start();

    EXPECT_EQ(main.DoModal(), IDCANCEL);
    EXPECT_EQ(moves.Pending(), "");
    EXPECT_TRUE(defaultIsNo);
    EXPECT_TRUE(mainShownAfterTheUpdater);
    EXPECT_EQ(Target().FirmwareVersion(), NEW_VERSION);
    ASSERT_EQ(stateHome.Records().size(), 1u);
    EXPECT_EQ(stateHome.Records()[0]["outcome"], "success");
}

}  // namespace
