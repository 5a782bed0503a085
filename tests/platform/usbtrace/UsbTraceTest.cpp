// The process's USB trace: which file it writes, its times, and a file that cannot be opened.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <sstream>

#include "platform/clock/Clock.h"
#include "platform/usbtrace/UsbTrace.h"
#include "tests/support/TempDir.h"

namespace {

class UsbTrace : public testing::Test {
protected:
    void SetUp() override {
        InstallClock(&clock);
        unsetenv(USB_TRACE_ENV);
    }
    void TearDown() override {
        InstallClock(nullptr);
        unsetenv(USB_TRACE_ENV);
    }

    CVirtualClock clock{5000000};
    CTempDir dir;
    std::ostringstream err;
};

TEST_F(UsbTrace, LinesCountMillisecondsFromTheTraceStart) {
    CUsbTrace trace(dir.File("trace.txt"), err);
    clock.Advance(1999);
    trace.Line("open 1-2 claim 0 -> ok");
    clock.Advance(25000);
    trace.Line("close");
    EXPECT_EQ(CTempDir::Read(dir.File("trace.txt")), "1 open 1-2 claim 0 -> ok\n26 close\n");
    EXPECT_EQ(err.str(), "");
    // It holds the dongle's serial number: the user's alone.
    EXPECT_EQ(std::filesystem::status(dir.File("trace.txt")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// On the simulator no request reaches libusb: the named file is not even created.
TEST_F(UsbTrace, TraceWithoutLinesLeavesNoFile) {
    { CUsbTrace trace(dir.File("trace.txt"), err); }
    EXPECT_FALSE(std::filesystem::exists(dir.File("trace.txt")));
}

TEST_F(UsbTrace, FileThatCannotBeOpenedCostsOneLineOnStandardError) {
    const std::string path = dir.File("missing/trace.txt");
    CUsbTrace trace(path, err);
    trace.Line("open 1-2 claim 0 -> ok");
    trace.Line("close");
    EXPECT_EQ(err.str(), "USB trace: cannot open " + path +
                             " (No such file or directory); going on without "
                             "a trace\n");
}

// A link put where the trace goes would lead the dongle's texts into another file.
TEST_F(UsbTrace, LinkInTheFilesPlaceIsNotFollowed) {
    const std::string other = dir.Put("other.txt", "kept\n");
    const std::string path = dir.File("trace.txt");
    std::filesystem::create_symlink(other, path);
    CUsbTrace trace(path, err);
    trace.Line("close");
    EXPECT_EQ(err.str(), "USB trace: cannot open " + path +
                             " (is a symbolic link); going on without a trace\n");
    EXPECT_EQ(CTempDir::Read(other), "kept\n");
}

// --trace names the file; QUILLON_USB_TRACE only when --trace does not.
TEST_F(UsbTrace, TheNamedFileBeforeTheEnvironment) {
    struct Case {
        const char* named;
        const char* environment;
        const char* written;  // nullptr: no trace at all
    };
    const Case cases[] = {
        {"option.txt", nullptr, "option.txt"},
        {"option.txt", "variable.txt", "option.txt"},
        {"", "variable.txt", "variable.txt"},
        {"", "", nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const CTempDir files;
        const std::string named = *c.named != '\0' ? files.File(c.named) : "";
        if (c.environment != nullptr) {
            const std::string variable = *c.environment != '\0' ? files.File(c.environment) : "";
            setenv(USB_TRACE_ENV, variable.c_str(), 1);
        } else {
            unsetenv(USB_TRACE_ENV);
        }
        const std::shared_ptr<CUsbTrace> trace = CreateUsbTrace(err, named);
        SCOPED_TRACE(std::string(c.named) + " / " + (c.environment ? c.environment : "unset"));
        ASSERT_EQ(trace != nullptr, c.written != nullptr);
        if (trace) {
            trace->Line("close");
            EXPECT_EQ(CTempDir::Read(files.File(c.written)), "0 close\n");
        }
    }
}

}  // namespace
