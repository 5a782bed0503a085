// The trace file writer: one write() per line on an O_APPEND descriptor.
#include "platform/usbtrace/TraceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Read and write for everyone the umask allows, as any file a program creates.
constexpr mode_t TRACE_FILE_MODE = 0666;
}  // namespace

CTraceFile::CTraceFile(const std::string& path, std::int64_t startMicros) : start(startMicros) {
    if (path.empty()) {
        return;
    }
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, TRACE_FILE_MODE);
    openError = fd < 0 ? errno : 0;
}

CTraceFile::~CTraceFile() {
    if (fd >= 0) {
        ::close(fd);
    }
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
