// Writing and reading progress lines.
#include "quillon/cli/fleet/ProgressPipe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

CProgressPipe CProgressPipe::FromEnvironment() {
    CProgressPipe pipe;
    const char* value = std::getenv(PROGRESS_FD_VARIABLE);
    if (value != nullptr) {
        const std::string_view text(value);
        int fd = -1;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
        // Only the pipe --all hands its runs: a descriptor inherited from elsewhere (a file
        // opened by the shell, a terminal) is never written to.
        struct stat info {};
        if (error == std::errc() && end == text.data() + text.size() && fd > STDERR_FILENO &&
            fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
            pipe.fd = fd;
        }
    }
    return pipe;
}

void CProgressPipe::Report(std::string_view kind, std::string_view text) const {
    if (fd < 0) {
        return;
    }
    std::string line(kind);
    line += ' ';
    for (const char c : text) {
        line += c == '\n' || c == '\r' ? ' ' : c;
    }
    line += '\n';
    // One write a line, so the parent never reads half of one; a short or failed write is dropped
    // (the parent ignores SIGPIPE for its children, so one that went away cannot end the run).
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
}

std::optional<ProgressLine> ParseProgressLine(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0) {
        return std::nullopt;
    }
    return ProgressLine{std::string(line.substr(0, space)), std::string(line.substr(space + 1))};
}
