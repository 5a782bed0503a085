// The process's USB trace: the file opened at the first line, a failed open named once.
#include "platform/usbtrace/UsbTrace.h"

#include <cstdlib>
#include <ostream>
#include <utility>

#include "platform/clock/Clock.h"

CUsbTrace::CUsbTrace(std::string path, std::ostream& err)
    : path(std::move(path)), err(err), start(TheClock().NowMicros()) {}

void CUsbTrace::Line(std::string_view text) {
    if (!file) {
        file = std::make_unique<CTraceFile>(path, start);
        if (!file->Enabled()) {
            err << "USB trace: " << file->OpenFailureLine(path) << "\n";
        }
    }
    file->Line(TheClock().NowMicros(), text);
}

std::shared_ptr<CUsbTrace> CreateUsbTrace(std::ostream& err, const std::string& named) {
    std::string path = named;
    if (path.empty()) {
        const char* variable = std::getenv(USB_TRACE_ENV);
        path = variable != nullptr ? variable : "";
    }
    if (path.empty()) {
        return nullptr;
    }
    return std::make_shared<CUsbTrace>(std::move(path), err);
}
