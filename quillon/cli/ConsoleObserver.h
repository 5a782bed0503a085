// Follows the dialogs of a quillon-cli run and prints them: the updater's log lines as they are
// written, its progress bar (drawn on a terminal, percent lines otherwise), and every message
// box the dialogs show the user as "CAPTION: text" on the error stream.
#pragma once

#include <iosfwd>
#include <string>

#include "platform/ui/headless/HeadlessRecords.h"
#include "quillon/cli/fleet/ProgressPipe.h"

class CConsoleObserver final : public IHeadlessObserver {
public:
    // progress: where a run that --all started reports its step and percent.
    CConsoleObserver(std::ostream& out, std::ostream& err, bool terminal,
                     CProgressPipe progress = {});

    void ControlTextChanged(const CDialog& dialog, int controlId,
                            std::u16string_view text) override;
    void ProgressChanged(const CDialog& dialog, int controlId, int pos, int lower,
                         int upper) override;
    void MessageBoxShown(const MessageBoxRecord& record) override;

    // Tells the parent of a run that --all started what it has learnt, e.g. the serial number.
    void Report(std::string_view kind, std::string_view text) const { progress.Report(kind, text); }
    // Prints a line of the front end's own between the dialog's output.
    void PrintLine(const std::string& line);
    // Ends a progress bar left on the terminal line.
    void Finish();

    const std::u16string& Log() const { return log; }

private:
    void ClearBar();
    // Reports the last of the lines printed as the run's step.
    void ReportLastLine(const std::string& lines) const;
    void DrawBar();

    std::ostream& out;
    std::ostream& err;
    bool terminal;
    CProgressPipe progress;
    std::u16string log;
    int percent = -1;
    bool barShown = false;
};
