// The scripted user's answers and mistakes, the records kept for tests, the controls held in
// memory and what the observer is told.
#include <gtest/gtest.h>

#include "ProbeDialog.h"
#include "platform/ui/ComboSort.h"

namespace {

struct MessageBoxCase {
    const char* name;
    unsigned type;
    std::optional<int> queued;
    int expectedAnswer;
    bool expectedScripted;
    bool expectError;
};

void PrintTo(const MessageBoxCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageBoxTest : public HeadlessTest, public ::testing::WithParamInterface<MessageBoxCase> {};

TEST_P(MessageBoxTest, AnswerIsQueuedOrDefaultAndRecorded) {
    const MessageBoxCase& c = GetParam();
    if (c.queued) {
        User().AnswerMessageBox(*c.queued);
    }
    int answer = 0;
    CProbeDialog dialog;
    dialog.onInit = [&](CProbeDialog& d) {
        answer = d.MessageBox(u"Device not found.  Try again 1", u"WARNING", c.type);
        d.EndDialog(IDOK);
    };

    dialog.DoModal();

    EXPECT_EQ(answer, c.expectedAnswer);
    ASSERT_EQ(backend.MessageBoxes().size(), 1u);
    const MessageBoxRecord& record = backend.MessageBoxes()[0];
    EXPECT_EQ(record.ownerTemplateId, 500);
    EXPECT_EQ(record.caption, u"WARNING");
    EXPECT_EQ(record.text, u"Device not found.  Try again 1");
    EXPECT_EQ(record.type, c.type);
    EXPECT_EQ(record.answer, c.expectedAnswer);
    EXPECT_EQ(record.scripted, c.expectedScripted);
    EXPECT_EQ(User().Errors().size(), c.expectError ? 1u : 0u);
    scriptChecked = true;
}

const MessageBoxCase MESSAGE_BOX_CASES[] = {
    {"UnansweredOkBox", MB_OK, std::nullopt, IDOK, false, false},
    {"UnansweredYesNoBox", MB_YESNO, std::nullopt, IDNO, false, false},
    {"YesToYesNoBox", MB_YESNO | MB_SYSTEMMODAL, IDYES, IDYES, true, false},
    {"NoToYesNoBox", MB_YESNO, IDNO, IDNO, true, false},
    {"OkToOkBox", MB_OK, IDOK, IDOK, true, false},
    {"YesToOkBoxIsAMistake", MB_OK, IDYES, IDOK, false, true},
    {"OkToYesNoBoxIsAMistake", MB_YESNO, IDOK, IDNO, false, true},
};

INSTANTIATE_TEST_SUITE_P(Headless, MessageBoxTest, ::testing::ValuesIn(MESSAGE_BOX_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeadlessTest, AnswersAreTakenInOrderAndApplicationBoxHasTheApplicationsName) {
    SetApplicationName(u"Quillon");
    User().AnswerMessageBox(IDYES).AnswerMessageBox(IDNO);

    EXPECT_EQ(AppMessageBox(u"Bramlet needs to be updated", MB_YESNO | MB_SYSTEMMODAL), IDYES);
    EXPECT_EQ(AppMessageBox(u"Application will close", MB_YESNO | MB_SYSTEMMODAL), IDNO);

    ASSERT_EQ(backend.MessageBoxes().size(), 2u);
    EXPECT_EQ(backend.MessageBoxes()[1].caption, u"Quillon");
    EXPECT_EQ(backend.MessageBoxes()[1].ownerTemplateId, 0);
    EXPECT_EQ(backend.MessageBoxes()[1].text, u"Application will close");
}

// The icon a box shows: the one its type names, else the question for Yes/No, else its
// caption's from the application's table, else none.
TEST_F(HeadlessTest, BoxIconComesFromTheTypeThenYesNoThenTheCaption) {
    const CaptionIcon table[] = {{u"WARNING", MB_ICONWARNING}, {u"ERROR", MB_ICONERROR}};
    SetCaptionIcons(table);
    struct Case {
        std::u16string_view caption;
        unsigned type;
        unsigned icon;
    };
    const Case cases[] = {
        {u"WARNING", MB_OK, MB_ICONWARNING},
        {u"ERROR", MB_OK, MB_ICONERROR},
        {u"error", MB_OK, 0},  // captions compare exactly
        {u"Quillon", MB_OK, 0},
        {u"Quillon", MB_YESNO | MB_SYSTEMMODAL, MB_ICONQUESTION},
        {u"WARNING", MB_YESNO, MB_ICONQUESTION},
        {u"WARNING", MB_OK | MB_ICONINFORMATION, MB_ICONINFORMATION},
        {u"Quillon", MB_YESNO | MB_ICONERROR, MB_ICONERROR},
    };
    for (const Case& c : cases) {
        CProbeDialog dialog;
        dialog.onInit = [&](CProbeDialog& d) {
            d.MessageBox(u"text", c.caption, c.type);
            d.EndDialog(IDOK);
        };
        dialog.DoModal();
    }
    SetCaptionIcons({});

    ASSERT_EQ(backend.MessageBoxes().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const MessageBoxRecord& box = backend.MessageBoxes()[i];
        SCOPED_TRACE(std::to_string(i));
        EXPECT_EQ(box.icon, cases[i].icon);
        EXPECT_EQ(box.type, cases[i].type) << "the recorded type stays as given";
    }
    EXPECT_EQ(MessageBoxIcon(u"WARNING", MB_OK), 0u) << "an empty table clears it";
}

TEST_F(HeadlessTest, ChooserAnswersAreTakenInOrderAndRecorded) {
    User().AnswerChooser(u"/tmp/a.kmx").CancelChooser();
    std::vector<std::optional<std::u16string>> answers;
    CProbeDialog dialog;
    dialog.onInit = [&](CProbeDialog& d) {
        for (int i = 0; i < 3; ++i) {
            answers.push_back(d.ChooseOpenFile(u"Firmware File|*.kmx|All Files|*.*||",
                                               u"C:\\Program Files\\Vellmar\\UpdateFiles\\yMOR"));
        }
        answers.push_back(
            d.ChooseOpenFile(u"EEPROM File|*.kdx|All Files|*.*||", u"/opt", OFN_PATHMUSTEXIST));
        d.EndDialog(IDOK);
    };

    dialog.DoModal();

    const std::vector<std::optional<std::u16string>> expected = {u"/tmp/a.kmx", std::nullopt,
                                                                 std::nullopt, std::nullopt};
    EXPECT_EQ(answers, expected);
    ASSERT_EQ(backend.Choosers().size(), 4u);
    EXPECT_EQ(backend.Choosers()[0].filter, u"Firmware File|*.kmx|All Files|*.*||");
    EXPECT_EQ(backend.Choosers()[0].initialFolder,
              u"C:\\Program Files\\Vellmar\\UpdateFiles\\yMOR");
    EXPECT_EQ(backend.Choosers()[0].options, OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
    EXPECT_EQ(backend.Choosers()[0].answer, u"/tmp/a.kmx");
    EXPECT_EQ(backend.Choosers()[3].options, OFN_PATHMUSTEXIST);
}

struct HeldBoxCase {
    const char* name;
    unsigned type;
    std::function<void(CScriptedUser&)> answer;
    int expectedAnswer;
    BoxAnswerWay expectedWay;
    int expectedDefault;
    std::size_t expectedErrors;  // steps no user could do while the box is open
};

void PrintTo(const HeldBoxCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldBoxTest : public HeadlessTest, public ::testing::WithParamInterface<HeldBoxCase> {};

// The box stays open while the clock runs: the dialog's timer ticks under it, and the steps after
// the hold act on the box until one answers it.
TEST_P(HeldBoxTest, StaysOpenWithTheClockRunningUntilAStepAnswersIt) {
    const HeldBoxCase& c = GetParam();
    CProbeDialog dialog;
    int ticksWhileOpen = 0;
    bool open = false;
    int answer = 0;
    dialog.onInit = [](CProbeDialog& d) { d.SetTimer(1, 10); };
    dialog.onTimer = [&](CProbeDialog&, unsigned) { ticksWhileOpen += open ? 1 : 0; };
    dialog.onGo = [&](CProbeDialog& d) {
        open = true;
        answer = d.MessageBox(u"Stop the update?", u"KM7-HS21", c.type);
        open = false;
    };
    User().HoldMessageBox().Click(ID_GO).Wait(250);
    c.answer(User());
    User().PressEscape();

    EXPECT_EQ(dialog.DoModal(), IDCANCEL);

    EXPECT_EQ(answer, c.expectedAnswer);
    EXPECT_EQ(ticksWhileOpen, 25);
    ASSERT_EQ(backend.MessageBoxes().size(), 1u);
    const MessageBoxRecord& box = backend.MessageBoxes()[0];
    EXPECT_EQ(box.answer, c.expectedAnswer);
    EXPECT_EQ(box.way, c.expectedWay);
    EXPECT_TRUE(box.scripted);
    EXPECT_EQ(box.defaultAnswer, c.expectedDefault);
    EXPECT_EQ(box.openMicros, 250'000);
    EXPECT_EQ(User().Errors().size(), c.expectedErrors);
    scriptChecked = true;
}

const HeldBoxCase HELD_BOX_CASES[] = {
    {"ReturnGivesTheSecondButtonWhenItIsTheDefault", MB_YESNO | MB_DEFBUTTON2,
     [](CScriptedUser& u) { u.PressEnter(); }, IDNO, BoxAnswerWay::Return, IDNO, 0},
    {"ReturnGivesYesByDefault", MB_YESNO, [](CScriptedUser& u) { u.PressEnter(); }, IDYES,
     BoxAnswerWay::Return, IDYES, 0},
    {"EscapeGivesNo", MB_YESNO, [](CScriptedUser& u) { u.PressEscape(); }, IDNO,
     BoxAnswerWay::Escape, IDYES, 0},
    {"CloseButtonGivesNo", MB_YESNO | MB_DEFBUTTON2, [](CScriptedUser& u) { u.CloseWindow(); },
     IDNO, BoxAnswerWay::CloseBox, IDNO, 0},
    {"YesButton", MB_YESNO | MB_DEFBUTTON2, [](CScriptedUser& u) { u.ClickBoxButton(IDYES); },
     IDYES, BoxAnswerWay::Button, IDNO, 0},
    {"EscapeOnAnOkBoxGivesOk", MB_OK, [](CScriptedUser& u) { u.PressEscape(); }, IDOK,
     BoxAnswerWay::Escape, IDOK, 0},
    {"DialogUnderTheBoxCannotBeReached", MB_YESNO | MB_DEFBUTTON2,
     [](CScriptedUser& u) { u.Click(ID_GO).TypeText(ID_FIELD, u"x").PressEnter(); }, IDNO,
     BoxAnswerWay::Return, IDNO, 2},
    {"ButtonTheBoxHasNot", MB_YESNO,
     [](CScriptedUser& u) { u.ClickBoxButton(IDOK).ClickBoxButton(IDNO); }, IDNO,
     BoxAnswerWay::Button, IDYES, 1},
};

INSTANTIATE_TEST_SUITE_P(Headless, HeldBoxTest, ::testing::ValuesIn(HELD_BOX_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeadlessTest, HeldBoxNobodyAnswersEndsTheRunAsALimit) {
    CProbeDialog dialog;
    int answer = 0;
    dialog.onGo = [&](CProbeDialog& d) { answer = d.MessageBox(u"Stop?", u"Quillon", MB_YESNO); };
    User().HoldMessageBox().Click(ID_GO);

    EXPECT_EQ(dialog.DoModal(), IDCANCEL);

    EXPECT_TRUE(backend.LimitHit());
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(backend.MessageBoxes()[0].way, BoxAnswerWay::Unanswered);
}

// What the script says of steps that never ran, and of a step whose dialog ended without one.
struct ScriptEndCase {
    const char* name;
    std::function<void(CScriptedUser&)> script;
    std::string leftOver;
    std::vector<std::string> errors;
};

void PrintTo(const ScriptEndCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptEndTest : public HeadlessTest, public ::testing::WithParamInterface<ScriptEndCase> {};

// Go opens an inner dialog that ends by itself after 100 ms unless a step ends it first.
TEST_P(ScriptEndTest, SaysWhatNeverRanAndWhatActedOnAnotherDialog) {
    CProbeDialog outer;
    CProbeDialog inner(INNER_PROBE_TEMPLATE);
    outer.onGo = [&](CProbeDialog&) { inner.DoModal(); };
    inner.onInit = [](CProbeDialog& d) { d.SetTimer(1, 100); };
    inner.onTimer = [](CProbeDialog& d, unsigned) { d.EndDialog(IDOK); };
    GetParam().script(User());

    outer.DoModal();

    EXPECT_EQ(User().LeftOver(), GetParam().leftOver);
    EXPECT_EQ(User().Errors(), GetParam().errors);
    scriptChecked = true;
    EXPECT_FALSE(backend.LimitHit());
}

const ScriptEndCase SCRIPT_END_CASES[] = {
    {"EveryStepRan", [](CScriptedUser& u) { u.Click(ID_GO).PressEscape().PressEscape(); }, "", {}},
    {"StepsAfterTheLastDialogEnded",
     [](CScriptedUser& u) { u.PressEscape().Do([](CDialog&) {}).Wait(10); },
     "2 of 3 steps never ran, from step 2, a Do",
     {}},
    {"StepAfterItsDialogEndedByItself",
     [](CScriptedUser& u) {
         u.Click(ID_GO).Do([](CDialog&) {}).Wait(200).Do([](CDialog&) {}).PressEscape();
     },
     "",
     {"Do (step 4) would act on dialog 500: the dialog the steps before it acted on has ended "
      "by itself"}},
    {"WaitForDialogNamesTheDialogInFront",
     [](CScriptedUser& u) {
         u.Click(ID_GO).Do([](CDialog&) {}).Wait(200).WaitForDialog(500).PressEscape();
     },
     "",
     {}},
    {"DialogThatNoStepActedOnMayEndByItself",
     [](CScriptedUser& u) { u.Click(ID_GO).Wait(200).PressEscape(); },
     "",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Headless, ScriptEndTest, ::testing::ValuesIn(SCRIPT_END_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct MistakeCase {
    const char* name;
    std::function<void(CScriptedUser&)> step;
};

void PrintTo(const MistakeCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptMistakeTest : public HeadlessTest, public ::testing::WithParamInterface<MistakeCase> {};

TEST_P(ScriptMistakeTest, StepAUserCouldNotDoIsRecordedAndSkipped) {
    CProbeDialog dialog(PROBE_TEMPLATE, true);
    GetParam().step(User());
    User().PressEscape();

    dialog.DoModal();

    EXPECT_EQ(User().Errors().size(), 1u);
    scriptChecked = true;
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"create", "init", "ddx:load", "cancel"}));
    EXPECT_EQ(dialog.IsDlgButtonChecked(ID_INDICATOR), 0);
}

const MistakeCase MISTAKE_CASES[] = {
    {"ClickMissingControl", [](CScriptedUser& u) { u.Click(4242); }},
    {"ClickHiddenButton", [](CScriptedUser& u) { u.Click(IDOK); }},
    {"ClickDisabledCheckBox", [](CScriptedUser& u) { u.Click(ID_INDICATOR); }},
    {"ClickStatic", [](CScriptedUser& u) { u.Click(ID_LABEL); }},
    {"TypeIntoReadOnlyEdit", [](CScriptedUser& u) { u.TypeText(ID_LOG, u"x"); }},
    {"TypeIntoButton", [](CScriptedUser& u) { u.TypeText(ID_GO, u"x"); }},
    {"SelectMissingItem", [](CScriptedUser& u) { u.SelectItem(ID_COMBO, 0); }},
    {"ClickBoxButtonWithoutABox", [](CScriptedUser& u) { u.ClickBoxButton(IDYES); }},
};

INSTANTIATE_TEST_SUITE_P(Headless, ScriptMistakeTest, ::testing::ValuesIn(MISTAKE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComboSortTest, ListIsAlphabeticalWithoutRegardToCase) {
    const char16_t* names[] = {u"KQ-VTR",   u"ZTRNWQ5",  u"yMOR",     u"qLAV",
                               u"KM7-TB21", u"KM8-HS43", u"KM7-HS21", u"km7-hs21"};
    std::vector<std::u16string> items;
    for (const char16_t* name : names) {
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(SortedInsertPosition(items, name)),
                     name);
    }
    const std::vector<std::u16string> expected = {u"KM7-HS21", u"km7-hs21", u"KM7-TB21",
                                                  u"KM8-HS43", u"KQ-VTR",   u"qLAV",
                                                  u"yMOR",     u"ZTRNWQ5"};
    EXPECT_EQ(items, expected);
}

TEST_F(HeadlessTest, ControlsHoldWhatTheUserAndTheDialogPutThere) {
    CProbeDialog dialog;
    dialog.onInit = [](CProbeDialog& d) {
        for (const char16_t* name : {u"yMOR", u"KQ-VTR", u"ZTRNWQ5", u"KM7-HS21"}) {
            d.AddComboString(ID_COMBO, name);
        }
        d.SetDlgItemText(ID_LABEL, u"");
        d.SetProgressPos(ID_PROGRESS, 150);
    };
    User()
        .Do([](CDialog& d) {
            EXPECT_EQ(d.GetComboCount(ID_COMBO), 4);
            EXPECT_EQ(d.GetComboItem(ID_COMBO, 1), u"KQ-VTR");
            EXPECT_EQ(d.GetDlgItemText(ID_LABEL), u"");
            EXPECT_EQ(d.GetProgressPos(ID_PROGRESS), 100);
            d.SetProgressPos(ID_PROGRESS, -3);
            EXPECT_EQ(d.GetProgressPos(ID_PROGRESS), 0);
        })
        .SelectItem(ID_COMBO, 3)
        .Do([](CDialog& d) { EXPECT_EQ(d.GetDlgItemText(ID_COMBO), u"ZTRNWQ5"); })
        .TypeText(ID_COMBO, u"kq-vtr")
        .TypeText(ID_FIELD, u"typed")
        .Do([](CDialog& d) {
            EXPECT_EQ(d.GetDlgItemText(ID_COMBO), u"kq-vtr");
            EXPECT_EQ(d.GetDlgItemText(ID_FIELD), u"typed");
            d.SetWindowText(u"KM7-HS21");
            d.AppendSystemMenuItem(16, u"&About Quillon...");
        })
        .Do([this](CDialog& d) {
            const CHeadlessWindow* window = backend.WindowOf(d);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(d.GetWindowText(), u"KM7-HS21");
            ASSERT_EQ(window->MenuItems().size(), 2u);
            EXPECT_EQ(window->MenuItems()[0].command, 0u);
            EXPECT_EQ(window->MenuItems()[1].command, 16u);
            EXPECT_EQ(window->MenuItems()[1].text, u"&About Quillon...");
        })
        .PressEscape();

    dialog.DoModal();

    EXPECT_TRUE(User().Finished());
    EXPECT_TRUE(User().Errors().empty());
}

class RecordingObserver : public IHeadlessObserver {
public:
    std::vector<std::string> events;
    void ControlTextChanged(const CDialog&, int id, std::u16string_view text) override {
        events.push_back("text " + std::to_string(id) + " " + std::to_string(text.size()));
    }
    void ProgressChanged(const CDialog&, int id, int pos, int lower, int upper) override {
        events.push_back("progress " + std::to_string(id) + " " + std::to_string(pos) + " " +
                         std::to_string(lower) + "-" + std::to_string(upper));
    }
    void MessageBoxShown(const MessageBoxRecord& record) override {
        events.push_back("box " + std::to_string(record.answer));
    }
    void DialogStarted(const CDialog& dialog) override {
        events.push_back("start " + std::to_string(dialog.Template().id));
    }
    void DialogEnded(const CDialog& dialog, int result) override {
        events.push_back("end " + std::to_string(dialog.Template().id) + " " +
                         std::to_string(result));
    }
};

TEST_F(HeadlessTest, ObserverFollowsTheDialogAsItRuns) {
    RecordingObserver observer;
    backend.SetObserver(&observer);
    CProbeDialog dialog;
    dialog.onGo = [](CProbeDialog& d) {
        d.SetDlgItemText(ID_LOG, u"Sync complete\r\n");
        d.SetProgressRange(ID_PROGRESS, 0, 100);
        d.SetProgressPos(ID_PROGRESS, 25);
        d.MessageBox(u"Memory Allocation Error", u"ERROR");
    };
    User().Click(ID_GO).TypeText(ID_FIELD, u"ab").PressEscape();

    dialog.DoModal();

    const std::vector<std::string> expected = {
        "start 500",   "text 1005 15", "progress 1012 0 0-100", "progress 1012 25 0-100", "box 1",
        "text 1006 2", "end 500 2"};
    EXPECT_EQ(observer.events, expected);
}

}  // namespace
