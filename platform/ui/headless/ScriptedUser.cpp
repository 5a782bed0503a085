// The scripted user's steps and queued answers.
#include "platform/ui/headless/ScriptedUser.h"

#include <algorithm>

#include "platform/ui/Dialog.h"
#include "platform/ui/headless/HeadlessWindow.h"

namespace {
// Builds the location part of an error message from the control id and the template id of the
// dialog.
std::string Where(int id, const CHeadlessWindow& top) {
    return "control " + std::to_string(id) + " of dialog " +
           std::to_string(top.Dialog().Template().id);
}

// Only the template's style is checked; nothing set while the dialog runs makes a control usable
// or unusable.
bool Usable(const HeadlessControl& control) {
    return (control.source->style & (CS_HIDDEN | CS_DISABLED)) == 0;
}

// The name of each kind of step, in the order of Kind.
constexpr const char* STEP_NAMES[] = {
    "Click",          "TypeText",   "SelectItem", "PressEscape",   "PressEnter", "CloseWindow",
    "ClickBoxButton", "SysCommand", "Wait",       "WaitForDialog", "WaitUntil",  "Do",
};

bool Contains(const std::vector<std::size_t>& runs, std::size_t run) {
    return std::find(runs.begin(), runs.end(), run) != runs.end();
}
}  // namespace

// Steps run strictly in the order they were added. Each builder returns *this so calls can be
// chained.
CScriptedUser& CScriptedUser::Add(Step step) {
    steps.push_back(std::move(step));
    return *this;
}

CScriptedUser& CScriptedUser::Click(int controlId) {
    return Add(Step(Kind::Click, controlId));
}

CScriptedUser& CScriptedUser::TypeText(int controlId, std::u16string text) {
    return Add(Step(Kind::TypeText, controlId, std::move(text)));
}

CScriptedUser& CScriptedUser::SelectItem(int controlId, int index) {
    Step step(Kind::SelectItem, controlId);
    step.index = index;
    return Add(std::move(step));
}

CScriptedUser& CScriptedUser::PressEscape() {
    return Add(Step(Kind::Escape));
}

CScriptedUser& CScriptedUser::PressEnter() {
    return Add(Step(Kind::Enter));
}

CScriptedUser& CScriptedUser::CloseWindow() {
    return Add(Step(Kind::Close));
}

// The answer travels in the step's id field and is checked against the held box's buttons only
// when the step runs.
CScriptedUser& CScriptedUser::ClickBoxButton(int answer) {
    return Add(Step(Kind::ClickBox, answer));
}

CScriptedUser& CScriptedUser::SysCommand(unsigned command) {
    return Add(Step(Kind::SysCommand, static_cast<int>(command)));
}

// The milliseconds travel in id and are turned into a wake time only when the step is first
// checked by IsReady.
CScriptedUser& CScriptedUser::Wait(unsigned milliseconds) {
    return Add(Step(Kind::Wait, static_cast<int>(milliseconds)));
}

CScriptedUser& CScriptedUser::WaitForDialog(int templateId) {
    return Add(Step(Kind::WaitForDialog, templateId));
}

CScriptedUser& CScriptedUser::WaitUntil(std::function<bool()> predicate) {
    Step step(Kind::WaitUntil);
    step.predicate = std::move(predicate);
    return Add(std::move(step));
}

CScriptedUser& CScriptedUser::Do(std::function<void(CDialog&)> action) {
    Step step(Kind::Do);
    step.action = std::move(action);
    return Add(std::move(step));
}

// Answers sit in one queue with HOLD entries. Each MessageBox call takes the front entry, whether
// or not it fits the box.
CScriptedUser& CScriptedUser::AnswerMessageBox(int answer) {
    messageBoxAnswers.push_back(answer);
    return *this;
}

CScriptedUser& CScriptedUser::HoldMessageBox() {
    messageBoxAnswers.push_back(HOLD);
    return *this;
}

CScriptedUser& CScriptedUser::AnswerChooser(std::u16string path) {
    chooserAnswers.emplace_back(std::move(path));
    return *this;
}

// A queued nothing, which ChooseOpenFile returns as a cancel.
CScriptedUser& CScriptedUser::CancelChooser() {
    chooserAnswers.emplace_back(std::nullopt);
    return *this;
}

std::optional<int> CScriptedUser::TakeMessageBoxAnswer() {
    if (messageBoxAnswers.empty()) {
        return std::nullopt;
    }
    const int answer = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
    return answer;
}

// The outer optional tells an empty queue from a queued answer; the inner one is the answer
// itself, with nothing meaning a cancel.
std::optional<std::optional<std::u16string>> CScriptedUser::TakeChooserAnswer() {
    if (chooserAnswers.empty()) {
        return std::nullopt;
    }
    std::optional<std::u16string> answer = std::move(chooserAnswers.front());
    chooserAnswers.pop_front();
    return answer;
}

// For example, with 5 steps and nextStep 3 the result reads: 2 of 5 steps never ran, from step 4,
// followed by that step's kind name from STEP_NAMES.
std::string CScriptedUser::LeftOver() const {
    if (Finished()) {
        return {};
    }
    return std::to_string(steps.size() - nextStep) + " of " + std::to_string(steps.size()) +
           " steps never ran, from step " + std::to_string(nextStep + 1) + ", a " +
           STEP_NAMES[static_cast<int>(steps[nextStep].kind)];
}

// A run that ends while no step is acting on it is remembered as having ended by itself. Aim
// checks this list.
void CScriptedUser::DialogEnded(std::size_t run) {
    if (!Contains(actingOn, run)) {
        endedUnasked.push_back(run);
    }
}

// Gives a time only when the next step is a Wait that IsReady has already checked, because wakeAt
// is empty until then.
std::optional<std::int64_t> CScriptedUser::WakeTime() const {
    if (Finished() || steps[nextStep].kind != Kind::Wait) {
        return std::nullopt;
    }
    return steps[nextStep].wakeAt;
}

// A Wait counts from its first check. For example, Wait(200) first checked at 1000000 microseconds
// is ready from 1200000. A WaitUntil predicate is called on every pass. Any other step needs some
// running dialog.
bool CScriptedUser::IsReady(Step& step, CHeadlessWindow* top, std::int64_t nowMicros) {
    switch (step.kind) {
        case Kind::Wait:
            if (!step.wakeAt) {
                step.wakeAt = nowMicros + std::int64_t{step.id} * 1000;
            }
            return nowMicros >= *step.wakeAt;
        case Kind::WaitForDialog:
            return top != nullptr && top->Dialog().Template().id == step.id;
        case Kind::WaitUntil:
            return step.predicate();
        default:
            return top != nullptr;
    }
}

// The return value tells Serve whether a step was consumed. A ready step with no top window can
// only be Wait or WaitUntil, and it is consumed without acting. actingOn marks the run so that
// DialogEnded does not count an end caused by this step as unasked.
bool CScriptedUser::RunReadyStep(CHeadlessWindow* top, HeldBox* box, std::int64_t nowMicros) {
    if (Finished() || !IsReady(steps[nextStep], top, nowMicros)) {
        return false;
    }
    // Advance first: the step may run a nested dialog whose loop goes on with the script.
    const std::size_t number = ++nextStep;
    const Step& step = steps[number - 1];
    if (top == nullptr) {
        return true;
    }
    Aim(number, step, *top);
    actingOn.push_back(top->RunIndex());
    // Do always reaches the dialog, even under a held box; every other kind is taken as aimed at
    // the box.
    if (box != nullptr && step.kind != Kind::Do) {
        PerformOnBox(number, step, *box);
    } else {
        Perform(number, step, *top);
    }
    actingOn.pop_back();
    return true;
}

// aimedRun is the run the steps act on. Wait and WaitUntil never move it. When the top run differs
// from the aimed one, an error is recorded if the aimed run ended by itself, unless the step is a
// WaitForDialog naming the new dialog. The aim then moves in every case.
void CScriptedUser::Aim(std::size_t number, const Step& step, CHeadlessWindow& top) {
    const std::size_t run = top.RunIndex();
    const bool waits = step.kind == Kind::Wait || step.kind == Kind::WaitUntil;
    if (waits || aimedRun == run) {
        return;
    }
    // A dialog opened over the aimed one takes the steps after it; so does the dialog in front
    // after the aimed one ended by a step, or when the script names it.
    if (step.kind != Kind::WaitForDialog && aimedRun && Contains(endedUnasked, *aimedRun)) {
        RecordError(std::string(STEP_NAMES[static_cast<int>(step.kind)]) + " (step " +
                    std::to_string(number) + ") would act on dialog " +
                    std::to_string(top.Dialog().Template().id) +
                    ": the dialog the steps before it acted on has ended by itself");
    }
    aimedRun = run;
}

// Escape and Close give the same answer, MessageBoxEscapeAnswer, and differ only in the way
// recorded. ClickBox uses the same button check as MessageBox does for a queued answer.
void CScriptedUser::PerformOnBox(std::size_t number, const Step& step, HeldBox& box) {
    auto answer = [&](int given, BoxAnswerWay way) {
        box.answer = given;
        box.way = way;
    };
    switch (step.kind) {
        case Kind::Escape:
            answer(MessageBoxEscapeAnswer(box.type), BoxAnswerWay::Escape);
            return;
        case Kind::Enter:
            answer(MessageBoxDefaultAnswer(box.type), BoxAnswerWay::Return);
            return;
        case Kind::Close:
            answer(MessageBoxEscapeAnswer(box.type), BoxAnswerWay::CloseBox);
            return;
        case Kind::ClickBox: {
            const bool yesNo = (box.type & MB_TYPEMASK) == MB_YESNO;
            const bool fits = yesNo ? (step.id == IDYES || step.id == IDNO) : step.id == IDOK;
            if (fits) {
                answer(step.id, BoxAnswerWay::Button);
            } else {
                RecordError("ClickBoxButton (step " + std::to_string(number) +
                            "): the box has no " + std::to_string(step.id) + " button");
            }
            return;
        }
        case Kind::Wait:
        case Kind::WaitForDialog:
        case Kind::WaitUntil:
            return;
        default:
            RecordError(std::string(STEP_NAMES[static_cast<int>(step.kind)]) + " (step " +
                        std::to_string(number) + ") cannot reach the dialog under an open box");
            return;
    }
}

// The wait kinds do nothing here because IsReady has already done their work. A ClickBox with no
// held box is recorded as an error, and the step is used up.
void CScriptedUser::Perform(std::size_t number, const Step& step, CHeadlessWindow& top) {
    CDialog& dialog = top.Dialog();
    switch (step.kind) {
        case Kind::Click:
            DoClick(step.id, top);
            break;
        case Kind::TypeText:
        case Kind::SelectItem:
            DoType(step, top);
            break;
        case Kind::Escape:
            dialog.DispatchKey(DialogKey::Escape);
            break;
        case Kind::Enter:
            dialog.DispatchKey(DialogKey::Enter);
            break;
        case Kind::Close:
            dialog.DispatchClose();
            break;
        case Kind::SysCommand:
            dialog.DispatchSysCommand(static_cast<unsigned>(step.id));
            break;
        case Kind::ClickBox:
            RecordError("ClickBoxButton (step " + std::to_string(number) + "): no box is open");
            break;
        case Kind::Do:
            step.action(dialog);
            break;
        case Kind::Wait:
        case Kind::WaitForDialog:
        case Kind::WaitUntil:
            break;
    }
}

// A check box is toggled before the command is dispatched, so the handler reads the new state. Any
// nonzero check becomes 0, so 2 becomes 0.
void CScriptedUser::DoClick(int id, CHeadlessWindow& top) {
    const HeadlessControl* control = top.Control(id);
    if (control == nullptr || !Usable(*control)) {
        RecordError("Click: " + Where(id, top) + (control ? " cannot be used" : " does not exist"));
        return;
    }
    CDialog& dialog = top.Dialog();
    switch (control->source->kind) {
        case ControlKind::CheckBox:
            top.SetItemCheck(id, control->check == 0 ? 1 : 0);
            dialog.DispatchCommand(id, Notify::Clicked);
            break;
        case ControlKind::PushButton:
            dialog.DispatchCommand(id, Notify::Clicked);
            break;
        case ControlKind::Link:
            dialog.DispatchCommand(id, Notify::LinkClick);
            break;
        default:
            RecordError("Click: " + Where(id, top) + " is not clickable");
            break;
    }
}

// TypeText replaces the whole text of a combo box or a writable edit. SelectItem writes the chosen
// item's text into the combo box. Neither dispatches a command to the dialog; only the observer is
// told.
void CScriptedUser::DoType(const Step& step, CHeadlessWindow& top) {
    const HeadlessControl* control = top.Control(step.id);
    const char* what = step.kind == Kind::TypeText ? "TypeText: " : "SelectItem: ";
    if (control == nullptr || !Usable(*control)) {
        RecordError(what + Where(step.id, top) + (control ? " cannot be used" : " does not exist"));
        return;
    }
    const ControlKind kind = control->source->kind;
    const bool editable =
        kind == ControlKind::ComboBox ||
        (kind == ControlKind::Edit && (control->source->style & CS_READONLY) == 0);
    if (step.kind == Kind::TypeText) {
        if (!editable) {
            RecordError(what + Where(step.id, top) + " takes no typing");
            return;
        }
        top.SetItemText(step.id, step.text);
        return;
    }
    // A SelectItem on any control that is not a combo box is reported as having no such item.
    if (kind != ControlKind::ComboBox || step.index < 0 ||
        step.index >= static_cast<int>(control->items.size())) {
        RecordError(what + Where(step.id, top) + " has no item " + std::to_string(step.index));
        return;
    }
    top.SetItemText(step.id, control->items[static_cast<std::size_t>(step.index)]);
}
