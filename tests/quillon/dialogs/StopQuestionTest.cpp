// A key or close request that would end an updater while its session runs asks first: each kind
// of session, each way a user ends a dialog, each state of the session and each answer, with
// what the dialog, the session, the history and the target are left with.
#include <string>
#include <vector>

#include "quillon/dialogs/UpdaterTexts.h"
#include "tests/quillon/dialogs/UpdaterFixture.h"

namespace {

// How long the question stays open before the user answers it, in clock time.
constexpr unsigned HOLD_MS = 300;
constexpr unsigned QUESTION_TYPE = MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING;

struct StopSessionKind {
    const char* name;
    std::string model;  // KQ-VTR runs the KQ-VTR dialog
    std::u16string caption;
    int button;
    std::string stem;  // the file without its extension; stem + ".bin" is what must arrive
    std::string extension;
    std::string newVersion;
    bool database;
    std::u16string_view question;
};

const StopSessionKind SESSION_KINDS[] = {
    {"GenericFirmware", "KM7-HS21", u"KM7-HS21", IDC_UPDATE_FIRMWARE,
     SAMPLES + "/Vellmar/UpdateFiles/KM7-HS21/KM7-HS21-1.05", ".kmx", "1.05", false,
     MSG_STOP_FIRMWARE_UPDATE},
    {"KqvtrFirmware", "KQ-VTR", u"KQ-VTR Updater", IDC_UPDATE_FIRMWARE,
     SAMPLES + "/Vellmar/Update Files/KQ-VTR/KQ-VTR-1.08", ".kmx", "1.08", false,
     MSG_STOP_FIRMWARE_UPDATE},
    {"KqvtrDatabase", "KQ-VTR", u"KQ-VTR Updater", IDC_UPDATE_DATABASE,
     SAMPLES + "/Vellmar/Update Files/KQ-VTR/KQ-VTR-0033-small", ".kdx", "0033", true,
     MSG_STOP_DATABASE_UPDATE},
};

enum class StopInput { ESCAPE, CLOSE_BOX, ENTER, MENU_CLOSE };

struct StopInputCase {
    const char* name;
    StopInput input;
    int result;  // what the dialog ends with when the input ends it
};

const StopInputCase STOP_INPUTS[] = {
    {"Escape", StopInput::ESCAPE, IDCANCEL},
    {"CloseBox", StopInput::CLOSE_BOX, IDCANCEL},
    {"Enter", StopInput::ENTER, IDOK},
    {"MenuClose", StopInput::MENU_CLOSE, IDCANCEL},
};

enum class StopWhen { IDLE, ERASE, TRANSFER };
enum class StopReply { NONE, RETURN, ESCAPE, NO, YES, YES_AFTER_THE_END };
enum class TargetAfter { UNCHANGED, STOPPED, UPDATED };

struct StopScenario {
    const char* name;
    StopWhen when;
    StopReply reply;
    bool dialogEnds;
    TargetAfter target;
    const char* outcome;  // of the session in the history; nullptr: no session
};

const StopScenario STOP_SCENARIOS[] = {
    {"Idle", StopWhen::IDLE, StopReply::NONE, true, TargetAfter::UNCHANGED, nullptr},
    {"TransferThenReturn", StopWhen::TRANSFER, StopReply::RETURN, false, TargetAfter::UPDATED,
     "success"},
    {"TransferThenEscape", StopWhen::TRANSFER, StopReply::ESCAPE, false, TargetAfter::UPDATED,
     "success"},
    {"TransferThenNo", StopWhen::TRANSFER, StopReply::NO, false, TargetAfter::UPDATED, "success"},
    {"TransferThenYes", StopWhen::TRANSFER, StopReply::YES, true, TargetAfter::STOPPED,
     "interrupted"},
    {"EraseThenReturn", StopWhen::ERASE, StopReply::RETURN, false, TargetAfter::UPDATED, "success"},
    {"EraseThenYes", StopWhen::ERASE, StopReply::YES, true, TargetAfter::STOPPED, "interrupted"},
    // The session ends while the question is open: Yes has nothing left to stop.
    {"SessionEndsWhileAskedThenYes", StopWhen::TRANSFER, StopReply::YES_AFTER_THE_END, true,
     TargetAfter::UPDATED, "success"},
};

struct StopCase {
    const StopSessionKind* kind;
    const StopInputCase* input;
    const StopScenario* scenario;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.kind->name << "/" << c.input->name << "/" << c.scenario->name;
}

std::vector<StopCase> AllStopCases() {
    std::vector<StopCase> cases;
    for (const StopSessionKind& kind : SESSION_KINDS) {
        for (const StopInputCase& input : STOP_INPUTS) {
            for (const StopScenario& scenario : STOP_SCENARIOS) {
                if (!(kind.database && scenario.when == StopWhen::ERASE)) {
                    cases.push_back({&kind, &input, &scenario});
                }
            }
        }
    }
    return cases;
}

// What the session has done at a moment.
struct SessionProgress {
    int busy = -1;
    SessionPhase phase = SessionPhase::CHOOSE_FILE;
    std::uint64_t bytes = 0;
};

class StopQuestionTest : public UpdaterTest, public testing::WithParamInterface<StopCase> {
protected:
    SessionProgress Now() const {
        const CUpdaterDialog* updater = Updater();
        return {updater->busy, updater->CurrentPhase(), updater->bytesConsumed};
    }

    bool Reached(StopWhen when) const {
        const SessionPhase phase = Updater()->CurrentPhase();
        return when == StopWhen::ERASE
                   ? phase == SessionPhase::ERASE
                   : phase == SessionPhase::TRANSFER && Updater()->bytesConsumed > 0;
    }

    static void Press(CScriptedUser& user, StopInput input) {
        switch (input) {
            case StopInput::ESCAPE:
                user.PressEscape();
                break;
            case StopInput::CLOSE_BOX:
                user.CloseWindow();
                break;
            case StopInput::ENTER:
                user.PressEnter();
                break;
            case StopInput::MENU_CLOSE:
                user.SysCommand(SC_CLOSE);
                break;
        }
    }

    static void Answer(CScriptedUser& user, StopReply reply) {
        switch (reply) {
            case StopReply::RETURN:
                user.PressEnter();
                break;
            case StopReply::ESCAPE:
                user.PressEscape();
                break;
            case StopReply::NO:
                user.ClickBoxButton(IDNO);
                break;
            case StopReply::YES:
            case StopReply::YES_AFTER_THE_END:
                user.ClickBoxButton(IDYES);
                break;
            case StopReply::NONE:
                break;
        }
    }

    int RunUpdater(const StopSessionKind& kind) {
        if (kind.model == "KQ-VTR") {
            Ckqvtr dialog;
            return RunDialog(dialog);
        }
        Cymor dialog;
        dialog.modelName = FromUtf8(kind.model);
        return RunDialog(dialog);
    }

    static BoxAnswerWay WayOf(StopReply reply) {
        switch (reply) {
            case StopReply::RETURN:
                return BoxAnswerWay::Return;
            case StopReply::ESCAPE:
                return BoxAnswerWay::Escape;
            default:
                return BoxAnswerWay::Button;
        }
    }
};

TEST_P(StopQuestionTest, AsksWhileTheSessionRunsAndStopsOnlyOnYes) {
    const StopSessionKind& kind = *GetParam().kind;
    const StopInputCase& input = *GetParam().input;
    const StopScenario& scenario = *GetParam().scenario;
    Plug(SampleTarget(kind.model));
    const std::string oldFirmware = SampleTarget(kind.model)["firmware"];
    const std::string oldDatabase = SampleTarget(kind.model).value("database", "");

    SessionProgress asked;
    SessionProgress answered;
    CScriptedUser& user = backend.User();
    if (scenario.when != StopWhen::IDLE) {
        user.AnswerChooser(FromUtf8(kind.stem + kind.extension))
            .Click(kind.button)
            .WaitUntil([&] { return Reached(scenario.when); })
            .Do([&](CDialog&) { asked = Now(); })
            .HoldMessageBox();
    }
    Press(user, input.input);
    if (scenario.when != StopWhen::IDLE) {
        if (scenario.reply == StopReply::YES_AFTER_THE_END) {
            user.WaitUntil([this] { return SessionOver(); });
        } else {
            user.Wait(HOLD_MS);
        }
        user.Do([&](CDialog&) { answered = Now(); });
        Answer(user, scenario.reply);
    }
    if (!scenario.dialogEnds) {
        // The session ends normally; then Escape closes the idle dialog without a question.
        user.WaitUntil([this] { return SessionOver(); }).PressEscape();
    }

    EXPECT_EQ(RunUpdater(kind), scenario.dialogEnds ? input.result : IDCANCEL);

    if (scenario.when == StopWhen::IDLE) {
        EXPECT_TRUE(backend.MessageBoxes().empty());
    } else {
        ASSERT_EQ(backend.MessageBoxes().size(), 1u);
        const MessageBoxRecord& box = backend.MessageBoxes()[0];
        EXPECT_EQ(box.text, kind.question);
        EXPECT_EQ(ToUtf8(box.caption), ToUtf8(kind.caption));
        EXPECT_EQ(box.type, QUESTION_TYPE);
        EXPECT_EQ(box.defaultAnswer, IDNO);
        EXPECT_EQ(box.way, WayOf(scenario.reply));
        const bool yes =
            scenario.reply == StopReply::YES || scenario.reply == StopReply::YES_AFTER_THE_END;
        EXPECT_EQ(box.answer, yes ? IDYES : IDNO);
        // The session went on while it was asked.
        EXPECT_EQ(asked.busy, 1);
        EXPECT_GE(box.openMicros, std::int64_t{HOLD_MS} * 1000);
        if (scenario.reply == StopReply::YES_AFTER_THE_END) {
            EXPECT_EQ(answered.busy, 0);
        } else {
            EXPECT_EQ(answered.busy, 1);
            EXPECT_GE(answered.phase, asked.phase);
        }
        if (scenario.when == StopWhen::TRANSFER && scenario.reply != StopReply::YES_AFTER_THE_END) {
            EXPECT_GT(answered.bytes, asked.bytes);
        }
    }

    const std::vector<nlohmann::ordered_json> records = stateHome.Records();
    if (scenario.outcome == nullptr) {
        EXPECT_TRUE(records.empty());
    } else {
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["outcome"], scenario.outcome);
    }

    const std::vector<std::uint8_t> source = Bytes(kind.stem + ".bin");
    CKqvtrTarget* kqvtr = kind.model == "KQ-VTR" ? &TargetAs<CKqvtrTarget>() : nullptr;
    const CUpdateTarget& target = TargetAs<CUpdateTarget>();
    switch (scenario.target) {
        case TargetAfter::UNCHANGED:
            EXPECT_EQ(target.FirmwareVersion(), oldFirmware);
            if (kqvtr != nullptr) {
                EXPECT_EQ(kqvtr->DatabaseVersion(), oldDatabase);
            }
            break;
        case TargetAfter::STOPPED:
            // The target takes nothing as its new version before the session's end.
            if (kind.database) {
                EXPECT_EQ(kqvtr->DatabaseVersion(), oldDatabase);
                EXPECT_EQ(target.FirmwareVersion(), oldFirmware);
            } else {
                EXPECT_EQ(target.FirmwareVersion(), "") << "erased";
            }
            break;
        case TargetAfter::UPDATED:
            if (kind.database) {
                EXPECT_EQ(kqvtr->DatabaseVersion(), kind.newVersion);
                EXPECT_EQ(kqvtr->Database(), source);
            } else {
                EXPECT_EQ(target.FirmwareVersion(), kind.newVersion);
                EXPECT_EQ(target.Image(), source);
            }
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StopQuestionTest, testing::ValuesIn(AllStopCases()),
                         [](const auto& info) {
                             const StopCase& c = info.param;
                             return std::string(c.kind->name) + "_" + c.input->name + "_" +
                                    c.scenario->name;
                         });

}  // namespace
