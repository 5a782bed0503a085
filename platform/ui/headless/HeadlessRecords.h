// What the headless backend records of a run for tests to assert on, and the observer through
// which a command-line front end follows a dialog as it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CDialog;

// How a message box came to its answer.
enum class BoxAnswerWay {
    Unanswered,  // nothing answered it: IDOK, or IDNO in a Yes/No box
    Queued,      // the script's queued answer, given at once
    Return,      // held open, then Return: the default button
    Escape,      // held open, then Escape
    Button,      // held open, then a click on one of its buttons
    CloseBox,    // held open, then its close button (as Escape)
};

struct MessageBoxRecord {
    int ownerTemplateId;  // 0 for the application's own box
    std::u16string caption;
    std::u16string text;
    unsigned type;
    int answer;
    bool scripted;          // the script answered it, by its queue or by a step
    unsigned icon;          // the icon the box shows (MessageBoxIcon)
    int defaultAnswer = 0;  // what Return answers (MessageBoxDefaultAnswer)
    BoxAnswerWay way = BoxAnswerWay::Unanswered;
    std::int64_t openMicros = 0;  // clock time from showing the box to its answer
};

struct ChooserRecord {
    int ownerTemplateId;
    std::u16string filter;
    std::u16string initialFolder;
    unsigned options;
    std::optional<std::u16string> answer;  // nothing: cancelled
};

// Something a dialog told assistive technology (CDialog::Announce).
struct AnnouncementRecord {
    int ownerTemplateId;
    std::u16string text;
};

struct DialogRecord {
    int templateId;
    bool ended;
    int result;  // the result of DoModal once ended
};

// Calls come on the user-interface thread while the dialog runs. Every call has a default that
// ignores it, so an observer overrides only what it follows.
class IHeadlessObserver {
public:
    virtual ~IHeadlessObserver() = default;
    virtual void ControlTextChanged(const CDialog& dialog, int controlId,
                                    std::u16string_view text) {
        (void)dialog, (void)controlId, (void)text;
    }
    virtual void ProgressChanged(const CDialog& dialog, int controlId, int pos, int lower,
                                 int upper) {
        (void)dialog, (void)controlId, (void)pos, (void)lower, (void)upper;
    }
    virtual void MessageBoxShown(const MessageBoxRecord& record) { (void)record; }
    virtual void Announced(const AnnouncementRecord& record) { (void)record; }
    virtual void ChooserShown(const ChooserRecord& record) { (void)record; }
    virtual void DialogStarted(const CDialog& dialog) { (void)dialog; }
    virtual void DialogEnded(const CDialog& dialog, int result) { (void)dialog, (void)result; }
};
