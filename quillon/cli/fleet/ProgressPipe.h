// How a quillon-cli run that --all started tells its parent where it stands: one line per change
// ("serial S", "step TEXT", "percent N") on the file descriptor QUILLON_PROGRESS_FD names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* PROGRESS_FD_VARIABLE = "QUILLON_PROGRESS_FD";

// The kinds of progress line.
inline constexpr std::string_view PROGRESS_SERIAL = "serial";
inline constexpr std::string_view PROGRESS_STEP = "step";
inline constexpr std::string_view PROGRESS_PERCENT = "percent";

class CProgressPipe {
public:
    // The pipe the environment names; without one, or when the descriptor is no pipe, Report does
    // nothing.
    static CProgressPipe FromEnvironment();

    // Writes "<kind> <text>" as one line, with line ends in text made spaces. A parent that went
    // away costs nothing: the run goes on.
    void Report(std::string_view kind, std::string_view text) const;

private:
    int fd = -1;
};

struct ProgressLine {
    std::string kind;
    std::string text;
};

// A line as Report wrote it; nothing for a line of another form.
std::optional<ProgressLine> ParseProgressLine(std::string_view line);
