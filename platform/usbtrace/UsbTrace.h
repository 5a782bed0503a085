// The process's USB trace for a bug report: every request the libusb libraries send, one line
// each, appended to the file quillon-cli's --trace or QUILLON_USB_TRACE names.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "platform/usbtrace/TraceFile.h"

// The environment variable naming the trace file of Quillon, Bramlet Update and quillon-cli.
inline constexpr const char* USB_TRACE_ENV = "QUILLON_USB_TRACE";

// One per process, shared by both libusb libraries so their lines count from the same start.
// The file is opened at the first line, so a run that sends no request (on the simulator) leaves
// none. A file that cannot be opened is named once on err; the run goes on untraced. Times come
// from the process's clock (TheClock), counted from construction.
class CUsbTrace {
public:
    CUsbTrace(std::string path, std::ostream& err);

    // Appends "<ms> <text>"; text is one of the lines of UsbTraceLines.h.
    void Line(std::string_view text);

private:
    std::string path;
    std::ostream& err;
    std::int64_t start;
    std::unique_ptr<CTraceFile> file;  // once opened; kept also when the open failed
};

// The trace to the file `named` (quillon-cli's --trace), else to the one USB_TRACE_ENV names;
// nothing when neither names one.
std::shared_ptr<CUsbTrace> CreateUsbTrace(std::ostream& err, const std::string& named = {});
