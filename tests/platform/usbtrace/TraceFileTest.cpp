// The append-only trace file: whole lines from several processes sharing one file, and a file that
// cannot be opened.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <sstream>
#include <string>

#include "platform/usbtrace/TraceFile.h"
#include "tests/support/TempDir.h"

namespace {

// quillon-cli --all runs one process per dongle, all tracing into the same file.
TEST(TraceFile, ProcessesSharingTheFileNeverInterleaveInsideALine) {
    constexpr int PROCESSES = 4;
    constexpr int LINES = 200;
    // Longer than a pipe's atomic write, so only O_APPEND with one write per line keeps it whole.
    constexpr std::size_t LENGTH = 8000;
    const CTempDir dir;
    const std::string path = dir.Put("trace.txt", "0 earlier\n");
    for (int process = 0; process < PROCESSES; ++process) {
        if (fork() == 0) {
            CTraceFile trace(path, 0);
            for (int line = 0; line < LINES; ++line) {
                trace.Line(0, "tx", std::string(LENGTH, static_cast<char>('a' + process)));
            }
            _exit(0);
        }
    }
    for (int process = 0; process < PROCESSES; ++process) {
        int status = 0;
        wait(&status);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::istringstream lines(CTempDir::Read(path));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "0 earlier") << "what was there stays";
    std::map<char, int> whole;
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.size(), 5 + LENGTH);
        ASSERT_EQ(line.substr(0, 5), "0 tx ");
        ASSERT_EQ(line.find_first_not_of(line[5], 5), std::string::npos) << "a line mixed";
        ++whole[line[5]];
    }
    EXPECT_EQ(whole, (std::map<char, int>{{'a', LINES}, {'b', LINES}, {'c', LINES}, {'d', LINES}}));
}

TEST(TraceFile, FileThatCannotBeOpenedTracesNothing) {
    const CTempDir dir;
    const std::string path = dir.File("missing/trace.txt");
    CTraceFile trace(path, 0);
    EXPECT_FALSE(trace.Enabled());
    EXPECT_EQ(trace.OpenError(), ENOENT);
    trace.Line(1000, "open", "1-2");
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
