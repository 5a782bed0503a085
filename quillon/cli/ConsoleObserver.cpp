// Printing the updater's log, progress and message boxes on the terminal.
#include "quillon/cli/ConsoleObserver.h"

#include <ostream>

#include "platform/text/ControlEscape.h"
#include "platform/text/WideText.h"
#include "platform/ui/Dialog.h"
#include "quillon/dialogs/UpdaterDialog.h"

namespace {
constexpr int BAR_WIDTH = 40;

// Log lines end in "\r\n"; a time stamp brings its own line feed before that, which a terminal
// would show as an empty line. What a line holds (a target's reply, a file's name) is shown with
// its control characters escaped, a carriage return or line feed inside it too.
std::string TerminalText(std::u16string_view text) {
    const std::string bytes = ToUtf8(text);
    constexpr std::string_view LINE_END = "\r\n";
    std::string result;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find(LINE_END);
        std::string_view line = rest.substr(0, end);
        if (end == std::string_view::npos) {
            result += EscapeControls(line);
            break;
        }
        if (line.ends_with('\n')) {
            line.remove_suffix(1);
        }
        result += EscapeControls(line) + "\n";
        rest.remove_prefix(end + LINE_END.size());
    }
    return result;
}

bool IsUpdater(const CDialog& dialog) {
    return dynamic_cast<const CUpdaterDialog*>(&dialog) != nullptr;
}
}  // namespace

CConsoleObserver::CConsoleObserver(std::ostream& out, std::ostream& err, bool terminal,
                                   CProgressPipe progress)
    : out(out), err(err), terminal(terminal), progress(progress) {}

void CConsoleObserver::ControlTextChanged(const CDialog& dialog, int controlId,
                                          std::u16string_view text) {
    if (!IsUpdater(dialog) || controlId != IDC_LOG_BOX) {
        return;
    }
    // Lines are appended to the whole text; the first lines of a session replace it.
    const std::u16string_view added =
        text.starts_with(log) ? text.substr(log.size()) : std::u16string_view(text);
    log.assign(text);
    if (added.empty()) {
        return;
    }
    ClearBar();
    const std::string lines = TerminalText(added);
    out << lines << std::flush;
    DrawBar();
    ReportLastLine(lines);
}

void CConsoleObserver::ReportLastLine(const std::string& lines) const {
    std::string_view text = lines;
    while (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    if (!text.empty()) {
        progress.Report(PROGRESS_STEP, text.substr(text.rfind('\n') + 1));
    }
}

void CConsoleObserver::ProgressChanged(const CDialog& dialog, int controlId, int pos, int lower,
                                       int upper) {
    if (!IsUpdater(dialog) || controlId != IDC_PROGRESS_BAR || upper <= lower) {
        return;
    }
    const int newPercent = (pos - lower) * 100 / (upper - lower);
    if (newPercent == percent) {
        return;
    }
    percent = newPercent;
    progress.Report(PROGRESS_PERCENT, std::to_string(percent));
    if (terminal) {
        ClearBar();
        DrawBar();
    } else if (percent > 0) {
        out << percent << "%\n" << std::flush;
    }
}

// The run's own answers (a question it answers when it gives up) are its decisions, not
// messages for the user.
void CConsoleObserver::MessageBoxShown(const MessageBoxRecord& record) {
    if (record.way == BoxAnswerWay::Queued) {
        return;
    }
    ClearBar();
    out << std::flush;
    err << EscapeControls(ToUtf8(record.caption)) << ": " << EscapeControls(ToUtf8(record.text))
        << "\n"
        << std::flush;
    DrawBar();
}

void CConsoleObserver::PrintLine(const std::string& line) {
    ClearBar();
    out << EscapeControls(line) << "\n" << std::flush;
    DrawBar();
}

void CConsoleObserver::Finish() {
    if (barShown) {
        out << "\n" << std::flush;
        barShown = false;
    }
    percent = -1;
}

void CConsoleObserver::ClearBar() {
    if (barShown) {
        out << "\r\033[K";
        barShown = false;
    }
}

void CConsoleObserver::DrawBar() {
    if (!terminal || percent <= 0) {
        return;
    }
    const int filled = percent * BAR_WIDTH / 100;
    out << "[" << std::string(filled, '#') << std::string(BAR_WIDTH - filled, '-') << "] "
        << percent << "%" << std::flush;
    barShown = true;
}
