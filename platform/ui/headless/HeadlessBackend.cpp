// The headless event loop: posts, timers and the scripted user on the process clock, and the
// records of message boxes, choosers, announcements and dialog runs.
#include "platform/ui/headless/HeadlessBackend.h"

#include <algorithm>

#include "platform/clock/Clock.h"
#include "platform/ui/Dialog.h"

std::unique_ptr<IDialogPeer> CHeadlessBackend::CreatePeer(CDialog& dialog) {
    // The deadline is set only when no window exists, so the limit counts from the start of the
    // outermost dialog and nested dialogs share it. With NO_TIME_LIMIT the deadline is the int64
    // maximum and the clock check in Serve never trips; otherwise, for example, a limit of
    // 600000000 microseconds at a clock reading of 5000000 gives a deadline of 605000000.
    if (windows.empty()) {
        deadlineMicros = timeLimitMicros == NO_TIME_LIMIT
                             ? NO_TIME_LIMIT
                             : TheClock().NowMicros() + timeLimitMicros;
    }
    // dialogs.size() before the push is the index the new record will take, so the window's run
    // index and its openRecords entry both name that record, and openRecords stays parallel to
    // windows.
    auto window = std::make_unique<CHeadlessWindow>(*this, dialog, dialogs.size());
    windows.push_back(window.get());
    openRecords.push_back(dialogs.size());
    dialogs.push_back({dialog.Template().id, false, 0});
    if (observer != nullptr) {
        observer->DialogStarted(dialog);
    }
    return window;
}

void CHeadlessBackend::Announce(CHeadlessWindow& window, std::u16string_view text) {
    announcements.push_back({window.Dialog().Template().id, std::u16string(text)});
    if (observer != nullptr) {
        observer->Announced(announcements.back());
    }
}

// Runs from the window's destructor. Its timers and posts are dropped first, so the loop never
// dispatches to a destroyed window. A window not found in windows returns after that cleanup and
// touches no record; otherwise its record is closed with the dialog's modal result.
void CHeadlessBackend::Forget(CHeadlessWindow& window) {
    KillAllTimers(window);
    std::erase_if(posted, [&](const Posted& p) { return p.window == &window; });
    const auto it = std::find(windows.begin(), windows.end(), &window);
    if (it == windows.end()) {
        return;
    }
    // A window's position in windows is also its position in openRecords, because both vectors are
    // pushed and erased together.
    const std::size_t index = static_cast<std::size_t>(it - windows.begin());
    DialogRecord& record = dialogs[openRecords[index]];
    record.ended = true;
    record.result = window.Dialog().ModalResult();
    windows.erase(it);
    openRecords.erase(openRecords.begin() + static_cast<std::ptrdiff_t>(index));
    if (observer != nullptr) {
        observer->DialogEnded(window.Dialog(), record.result);
    }
}

// Returns once the dialog stops running, which HitLimit also brings about by ending it with
// IDCANCEL.
void CHeadlessBackend::RunModalLoop(CDialog& dialog) {
    Serve([&] { return !dialog.IsRunning(); });
}

// Each pass does at most one thing and then checks done() again, so a handler that ends the dialog
// is noticed before anything else is served.
void CHeadlessBackend::Serve(const std::function<bool()>& done) {
    while (!done()) {
        const std::int64_t now = TheClock().NowMicros();
        // limitHit stays set once set, so every later pass ends whatever windows are open again; a
        // dialog started after the limit is cancelled on the first pass of its loop.
        if (limitHit || now >= deadlineMicros) {
            HitLimit("the time limit passed");
            continue;
        }
        // The || short-circuits, so a pass serves one post, or else one due timer, or else one
        // user step, and then starts over with a fresh clock reading.
        if (RunPosted() || RunDueTimer(now) || user.RunReadyStep(TopWindow(), TopBox(), now)) {
            continue;
        }
        WaitForNextEvent(now);
    }
}

// The box is pushed with the number of windows open now, and the loop ends when a step sets
// box.answer or the limit is hit. In the second case the caller's fallback is returned.
int CHeadlessBackend::Hold(HeldBox& box, int fallback) {
    openBoxes.push_back({&box, windows.size()});
    Serve([&] { return box.answer.has_value() || limitHit; });
    openBoxes.pop_back();
    return box.answer.value_or(fallback);
}

HeldBox* CHeadlessBackend::TopBox() const {
    // For example, a box held with two windows open has windowsBelow 2; if a step then opens a
    // third dialog, windows.size() is 3 and the box stays hidden from steps until that window is
    // forgotten.
    if (openBoxes.empty() || openBoxes.back().windowsBelow != windows.size()) {
        return nullptr;
    }
    return openBoxes.back().box;
}

bool CHeadlessBackend::RunPosted() {
    if (posted.empty()) {
        return false;
    }
    // The entry is copied and popped before dispatch, so a handler may post again without
    // disturbing it; new posts go to the back.
    const Posted next = posted.front();
    posted.pop_front();
    CDialog& dialog = next.window->Dialog();
    if (next.close) {
        dialog.DispatchClose();
    } else {
        dialog.DispatchCommand(next.commandId, Notify::Clicked);
    }
    return true;
}

// A linear scan. Ties on dueMicros go to the lower order, so timers A due at 100 with order 3 and
// B due at 100 with order 1 give B. The result is nullptr when there are no timers, and the
// pointer is valid only until timers changes.
CHeadlessBackend::Timer* CHeadlessBackend::EarliestTimer() {
    Timer* earliest = nullptr;
    for (Timer& timer : timers) {
        if (earliest == nullptr || timer.dueMicros < earliest->dueMicros ||
            (timer.dueMicros == earliest->dueMicros && timer.order < earliest->order)) {
            earliest = &timer;
        }
    }
    return earliest;
}

bool CHeadlessBackend::RunDueTimer(std::int64_t now) {
    Timer* timer = EarliestTimer();
    if (timer == nullptr || timer->dueMicros > now) {
        return false;
    }
    // One tick however late it is; the next comes a full period after this one is served.
    timer->dueMicros = now + timer->periodMicros;
    // A fresh order puts this timer behind any others due at the same time, so timers with equal
    // periods take turns.
    timer->order = timerOrder++;
    // The window and id are copied out because the handler may set or kill timers, which changes
    // the vector that timer points into.
    CHeadlessWindow* window = timer->window;
    const unsigned id = timer->id;
    window->Dialog().DispatchTimer(id);
    return true;
}

// The wake time is the earlier of the user's pending Wait and the earliest timer. If neither
// exists, no event can ever arrive, so the limit is hit instead of sleeping for ever.
void CHeadlessBackend::WaitForNextEvent(std::int64_t now) {
    std::optional<std::int64_t> wake = user.WakeTime();
    if (const Timer* timer = EarliestTimer()) {
        wake = wake ? std::min(*wake, timer->dueMicros) : timer->dueMicros;
    }
    if (!wake) {
        HitLimit("nothing was left that could happen");
        return;
    }
    // The target is capped at the deadline so Serve's limit check trips on time, and it is floored
    // at now so the clock is never asked to go back.
    TheClock().SleepUntil(std::max(now, std::min(*wake, deadlineMicros)));
}

// Only the first reason is kept, but every call ends all the windows, including ones opened after
// an earlier call.
void CHeadlessBackend::HitLimit(const std::string& why) {
    if (!limitHit) {
        limitHit = true;
        limitReason = why;
    }
    // Innermost first, as the user would close them; ending one changes no other window.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        (*it)->Dialog().EndDialog(IDCANCEL);
    }
}

// Searches from the innermost window and skips any whose dialog has stopped running but whose
// window still exists.
CHeadlessWindow* CHeadlessBackend::TopWindow() const {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->Dialog().IsRunning()) {
            return *it;
        }
    }
    return nullptr;
}

CDialog* CHeadlessBackend::TopDialog() const {
    CHeadlessWindow* window = TopWindow();
    return window != nullptr ? &window->Dialog() : nullptr;
}

CHeadlessWindow* CHeadlessBackend::WindowOf(const CDialog& dialog) const {
    for (CHeadlessWindow* window : windows) {
        if (&window->Dialog() == &dialog) {
            return window;
        }
    }
    return nullptr;
}

// An elapseMs of 0 is raised to 1, so a served timer is never due again at the same instant. The
// value is widened before the multiply: 4000000 ms gives 4000000000 microseconds with no 32-bit
// overflow. Setting an id the window already uses restarts that timer with the new period and adds
// no second one.
void CHeadlessBackend::SetTimer(CHeadlessWindow& window, unsigned id, unsigned elapseMs) {
    const std::int64_t period = std::int64_t{std::max(elapseMs, 1u)} * 1000;
    const std::int64_t due = TheClock().NowMicros() + period;
    for (Timer& timer : timers) {
        if (timer.window == &window && timer.id == id) {
            timer.periodMicros = period;
            timer.dueMicros = due;
            timer.order = timerOrder++;
            return;
        }
    }
    timers.push_back({&window, id, period, due, timerOrder++});
}

void CHeadlessBackend::KillTimer(CHeadlessWindow& window, unsigned id) {
    std::erase_if(timers, [&](const Timer& t) { return t.window == &window && t.id == id; });
}

void CHeadlessBackend::KillAllTimers(CHeadlessWindow& window) {
    std::erase_if(timers, [&](const Timer& t) { return t.window == &window; });
}

void CHeadlessBackend::PostCommand(CHeadlessWindow& window, int commandId) {
    posted.push_back({&window, false, commandId});
}

void CHeadlessBackend::PostClose(CHeadlessWindow& window) {
    posted.push_back({&window, true, 0});
}

// With nothing queued, the fallback is returned unanswered: IDNO for a Yes/No box and IDOK
// otherwise. Only MB_YESNO is told apart, so a box of any other type accepts IDOK alone as a
// queued answer.
int CHeadlessBackend::MessageBox(CDialog* owner, std::u16string_view text,
                                 std::u16string_view caption, unsigned type) {
    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    const int fallback = yesNo ? IDNO : IDOK;
    const int ownerId = owner != nullptr ? owner->Template().id : 0;
    const std::int64_t shownAt = TheClock().NowMicros();
    // Recorded when shown, so that boxes shown while this one is held open come after it.
    const std::size_t index = messageBoxes.size();
    messageBoxes.push_back({ownerId, std::u16string(caption), std::u16string(text), type, fallback,
                            false, MessageBoxIcon(caption, type), MessageBoxDefaultAnswer(type),
                            BoxAnswerWay::Unanswered, 0});
    int answer = fallback;
    BoxAnswerWay way = BoxAnswerWay::Unanswered;
    if (const std::optional<int> queued = user.TakeMessageBoxAnswer()) {
        const bool fits = yesNo ? (*queued == IDYES || *queued == IDNO) : *queued == IDOK;
        // HOLD is tested before fits, so a queued HOLD always holds the box open.
        if (*queued == CScriptedUser::HOLD) {
            HeldBox box{type, std::nullopt};
            answer = Hold(box, fallback);
            // box.way is whatever PerformOnBox set when a step answered the box.
            way = box.way;
        } else if (fits) {
            answer = *queued;
            way = BoxAnswerWay::Queued;
        } else {
            // The answer has been taken from the queue anyway, and the box keeps its fallback.
            user.RecordError("message box answer " + std::to_string(*queued) +
                             " has no button in a box of type " + std::to_string(type));
        }
    }
    // The record is looked up by index again because boxes shown while this one was held may have
    // grown messageBoxes and moved its elements.
    MessageBoxRecord& record = messageBoxes[index];
    record.answer = answer;
    record.way = way;
    record.scripted = way != BoxAnswerWay::Unanswered;
    record.openMicros = TheClock().NowMicros() - shownAt;
    if (observer != nullptr) {
        observer->MessageBoxShown(record);
    }
    return answer;
}

// Only a queued path answers. An empty queue and a queued CancelChooser both return nothing, and
// filter, initialFolder and options are only recorded.
std::optional<std::u16string> CHeadlessBackend::ChooseOpenFile(CDialog* owner,
                                                               std::u16string_view filter,
                                                               std::u16string_view initialFolder,
                                                               unsigned options) {
    std::optional<std::u16string> answer;
    if (auto queued = user.TakeChooserAnswer()) {
        answer = std::move(*queued);
    }
    const int ownerId = owner != nullptr ? owner->Template().id : 0;
    choosers.push_back(
        {ownerId, std::u16string(filter), std::u16string(initialFolder), options, answer});
    if (observer != nullptr) {
        observer->ChooserShown(choosers.back());
    }
    return answer;
}
