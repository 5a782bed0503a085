// The user of the headless backend: a script of steps run in order whenever the event loop is
// idle, and queued answers for message boxes and file choosers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/headless/HeadlessRecords.h"

class CDialog;
class CHeadlessWindow;

// A message box the script holds open (HoldMessageBox): the steps after it run while it is
// shown, until one of them answers it.
struct HeldBox {
    unsigned type;
    std::optional<int> answer;
    BoxAnswerWay way = BoxAnswerWay::Unanswered;
};

// Steps act on the top-most running dialog, or on the message box held open over it. A step
// that cannot be done as a user could (a control that is missing, hidden, disabled or of the
// wrong kind, a control under an open box, a box button that is not there) is skipped and
// recorded in Errors(), so a test sees its own mistake. A step that acts on another dialog
// because the one the steps before it acted on has ended by itself is recorded too (and done on
// the dialog in front, as a front end's script may want): a script that means to go on with an
// outer dialog after an inner one ended unasked says so with WaitForDialog first.
class CScriptedUser {
public:
    // Queued in the answers of message boxes: the box stays open (HoldMessageBox).
    static constexpr int HOLD = 0;

    // A click: a push button's command, a check box toggled and its command, a link's click.
    CScriptedUser& Click(int controlId);
    // Replaces the text of an editable edit field or of a combo box's edit field.
    CScriptedUser& TypeText(int controlId, std::u16string text);
    // Picks item index of a combo box's list (as the list is sorted) into its edit field.
    CScriptedUser& SelectItem(int controlId, int index);
    // On a dialog: its Cancel command and its default button's command. On a held box: its
    // escape answer (No, or OK) and its default button.
    CScriptedUser& PressEscape();
    CScriptedUser& PressEnter();
    // The window's close box: OnClose. On a held box: its close button, as Escape.
    CScriptedUser& CloseWindow();
    // A click on a button of the held box: IDYES, IDNO or IDOK.
    CScriptedUser& ClickBoxButton(int answer);
    // A window menu command: OnSysCommand.
    CScriptedUser& SysCommand(unsigned command);
    // Lets the clock run for the given time while the loop serves timers and posts.
    CScriptedUser& Wait(unsigned milliseconds);
    // Waits until the top-most running dialog uses the given template; the steps after it act
    // on that dialog.
    CScriptedUser& WaitForDialog(int templateId);
    // Waits until the predicate holds; it is asked again whenever the loop is idle.
    CScriptedUser& WaitUntil(std::function<bool()> predicate);
    // Calls back with the top-most running dialog (the one under a held box), for checks in the
    // middle of a run.
    CScriptedUser& Do(std::function<void(CDialog&)> action);

    // Answers for the next message box (IDOK, IDYES, IDNO) and the next file chooser. An
    // unanswered box gets IDOK for MB_OK and IDNO for MB_YESNO; an unanswered chooser is
    // cancelled. An answer the box has no button for is recorded as an error and the default
    // is given instead.
    CScriptedUser& AnswerMessageBox(int answer);
    // Leaves the next message box open: the clock runs, timers tick and posts are served while
    // the following steps run, until PressEnter, PressEscape, CloseWindow or ClickBoxButton
    // answers it. Queued among the answers above, in order.
    CScriptedUser& HoldMessageBox();
    CScriptedUser& AnswerChooser(std::u16string path);
    CScriptedUser& CancelChooser();

    // True when every step has been done.
    bool Finished() const { return nextStep == steps.size(); }
    // Empty when every step has been done; else which were never run.
    std::string LeftOver() const;
    const std::vector<std::string>& Errors() const { return errors; }
    void RecordError(std::string error) { errors.push_back(std::move(error)); }

    // Used by the backend. RunReadyStep does the next step if it can be done now and returns
    // whether it did; top is the top-most running dialog's window, box the box held open over
    // it. WakeTime tells when a waiting step will be ready by the clock alone. DialogEnded
    // tells that the dialog of a run (its index in the backend's records) has ended.
    bool RunReadyStep(CHeadlessWindow* top, HeldBox* box, std::int64_t nowMicros);
    std::optional<std::int64_t> WakeTime() const;
    void DialogEnded(std::size_t run);
    // An answer, HOLD, or nothing when none is queued.
    std::optional<int> TakeMessageBoxAnswer();
    // Nothing when no answer is queued; an empty inner value for a queued cancel.
    std::optional<std::optional<std::u16string>> TakeChooserAnswer();

private:
    enum class Kind {
        Click,
        TypeText,
        SelectItem,
        Escape,
        Enter,
        Close,
        ClickBox,
        SysCommand,
        Wait,
        WaitForDialog,
        WaitUntil,
        Do
    };
    struct Step {
        explicit Step(Kind kind, int id = 0, std::u16string text = {})
            : kind(kind), id(id), text(std::move(text)) {}
        Kind kind;
        int id = 0;  // control, template, command or milliseconds, by kind
        std::u16string text;
        int index = 0;
        std::function<bool()> predicate;
        std::function<void(CDialog&)> action;
        std::optional<std::int64_t> wakeAt;  // a Wait step, once started
    };

    CScriptedUser& Add(Step step);
    bool IsReady(Step& step, CHeadlessWindow* top, std::int64_t nowMicros);
    // Follows which dialog the steps act on; records a step that would act on another one
    // because theirs ended by itself.
    void Aim(std::size_t number, const Step& step, CHeadlessWindow& top);
    void Perform(std::size_t number, const Step& step, CHeadlessWindow& top);
    void PerformOnBox(std::size_t number, const Step& step, HeldBox& box);
    void DoClick(int id, CHeadlessWindow& top);
    void DoType(const Step& step, CHeadlessWindow& top);

    std::vector<Step> steps;
    std::size_t nextStep = 0;
    std::deque<int> messageBoxAnswers;
    std::deque<std::optional<std::u16string>> chooserAnswers;
    std::vector<std::string> errors;
    // The run the steps act on, the runs a step is being done on (innermost last), and the
    // runs that ended while no step was being done on them.
    std::optional<std::size_t> aimedRun;
    std::vector<std::size_t> actingOn;
    std::vector<std::size_t> endedUnasked;
};
