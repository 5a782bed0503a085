// The trace file writer: one write() per line on an O_APPEND descriptor of a regular file.
#include "platform/usbtrace/TraceFile.h"

#include <unistd.h>

#include <cerrno>

#include "platform/text/ControlEscape.h"
#include "platform/textfile/RegularFile.h"

namespace {
// A trace holds the dongle's serial number and every value written to it: the user's alone.
constexpr mode_t TRACE_FILE_MODE = 0600;
}  // namespace

CTraceFile::CTraceFile(const std::string& path, std::int64_t startMicros) : start(startMicros) {
    if (path.empty()) {
        return;
    }
    const OpenedFile opened = OpenRegularForAppending(path, TRACE_FILE_MODE);
    fd = opened.fd;
    openError = opened.error;
}

CTraceFile::~CTraceFile() {
    if (fd >= 0) {
        ::close(fd);
    }
}

std::string CTraceFile::OpenFailureLine(const std::string& path) const {
    return "cannot open " + EscapeControls(path) + " (" + OpenFailureText(openError) +
           "); going on without a trace";
}

void CTraceFile::Line(std::int64_t nowMicros, std::string_view event, std::string_view detail) {
    if (fd < 0) {
        return;
    }
    std::string line = std::to_string((nowMicros - start) / 1000) + " ";
    line += event;
    if (!detail.empty()) {
        line += " ";
        line += detail;
    }
    line += "\n";
    // Never a second write for the rest of a line: another process's line could land between.
    ssize_t written = -1;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
}
