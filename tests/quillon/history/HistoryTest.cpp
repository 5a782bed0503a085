// The session history: its place by the XDG rules, whole records from processes side by side,
// damaged lines skipped, one line on standard error when unwritable, and the record's texts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "quillon/history/HistoryFile.h"
#include "quillon/history/SessionRecord.h"
#include "tests/quillon/history/TempStateHome.h"
#include "tests/support/TempDir.h"

namespace {

using Json = nlohmann::ordered_json;

// Sets an environment variable (or removes it, given nothing) for a test's life.
class CScopedVariable {
public:
    CScopedVariable(const char* name, const std::optional<std::string>& value) : name(name) {
        if (const char* old = getenv(name)) {
            previous = old;
        }
        Set(value);
    }
    ~CScopedVariable() { Set(previous); }
    CScopedVariable(const CScopedVariable&) = delete;
    CScopedVariable& operator=(const CScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    const char* name;
    std::optional<std::string> previous;
};

struct PathCase {
    const char* name;
    std::optional<std::string> stateHome;
    std::optional<std::string> home;
    std::string path;
};

class HistoryPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(HistoryPathTest, FollowsTheXdgRules) {
    const CScopedVariable stateHome("XDG_STATE_HOME", GetParam().stateHome);
    const CScopedVariable home("HOME", GetParam().home);
    EXPECT_EQ(HistoryFilePath().string(), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryPathTest,
    testing::Values(PathCase{"StateHome", "/var/st", "/home/t", "/var/st/quillon/history.jsonl"},
                    PathCase{"NoStateHome", std::nullopt, "/home/t",
                             "/home/t/.local/state/quillon/history.jsonl"},
                    PathCase{"EmptyStateHome", "", "/home/t",
                             "/home/t/.local/state/quillon/history.jsonl"},
                    // A relative path in an XDG variable is invalid and ignored.
                    PathCase{"RelativeStateHome", "st", "/home/t",
                             "/home/t/.local/state/quillon/history.jsonl"},
                    PathCase{"NoFolderAtAll", std::nullopt, std::nullopt, ""},
                    PathCase{"RelativeHome", std::nullopt, "home", ""}),
    [](const auto& info) { return std::string(info.param.name); });

Json Record(int writer, int number, std::size_t logLength = 8) {
    return {{"writer", writer}, {"number", number}, {"log", std::string(logLength, 'x')}};
}

mode_t Mode(const std::filesystem::path& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class HistoryFileTest : public testing::Test {
protected:
    CTempStateHome stateHome;
};

TEST_F(HistoryFileTest, RecordsAreAppendedAndReadBackInOrderInPrivateFolders) {
    const std::filesystem::path file = HistoryFilePath();
    ASSERT_EQ(file, stateHome.HistoryFile());
    EXPECT_EQ(AppendRecord(file, Record(1, 1)), std::nullopt);
    EXPECT_EQ(AppendRecord(file, Record(1, 2)), std::nullopt);

    EXPECT_EQ(CTempDir::Read(file.string()), R"({"writer":1,"number":1,"log":"xxxxxxxx"})"
                                             "\n"
                                             R"({"writer":1,"number":2,"log":"xxxxxxxx"})"
                                             "\n");
    const HistoryContents history = ReadHistory(file);
    EXPECT_EQ(history.records, (std::vector<Json>{Record(1, 1), Record(1, 2)}));
    EXPECT_EQ(history.skipped, 0u);
    EXPECT_EQ(Mode(file.parent_path()), 0700u);
    EXPECT_EQ(Mode(file), 0600u);
}

TEST_F(HistoryFileTest, MissingFileIsAnEmptyHistory) {
    const HistoryContents history = ReadHistory(stateHome.HistoryFile());
    EXPECT_TRUE(history.records.empty());
    EXPECT_EQ(history.error, std::nullopt);
}

// A line cut short by a crash, or anything that is no JSON object, is skipped and counted.
TEST_F(HistoryFileTest, LinesThatAreNoRecordAreSkipped) {
    std::filesystem::create_directories(stateHome.HistoryFile().parent_path());
    CTempDir::Write(stateHome.HistoryFile().string(), R"({"number":1})"
                                                      "\n"
                                                      R"({"number":)"
                                                      "\n[1,2]\n\n"
                                                      R"({"number":2})"
                                                      "\n");
    const HistoryContents history = ReadHistory(stateHome.HistoryFile());
    EXPECT_EQ(history.records, (std::vector<Json>{{{"number", 1}}, {{"number", 2}}}));
    EXPECT_EQ(history.skipped, 3u);
}

// Several processes appending records larger than a pipe's atomic write at the same time: every
// line is one whole record, and each writer's records stay in its order.
TEST_F(HistoryFileTest, RecordsOfProcessesSideBySideNeverInterleave) {
    constexpr int WRITERS = 4;
    constexpr int RECORDS = 300;
    constexpr std::size_t LOG_LENGTH = 16 * 1024;
    const std::filesystem::path file = stateHome.HistoryFile();
    // The writers start together once the gate closes, so that their appends overlap.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < WRITERS; ++writer) {
        const pid_t child = fork();
        if (child == 0) {
            close(gate[1]);
            char nothing = 0;
            bool written = read(gate[0], &nothing, 1) == 0;
            for (int number = 0; number < RECORDS; ++number) {
                written = written && !AppendRecord(file, Record(writer, number, LOG_LENGTH));
            }
            _exit(written ? 0 : 1);
        }
        children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);
    for (const pid_t child : children) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const HistoryContents history = ReadHistory(file);
    EXPECT_EQ(history.skipped, 0u);
    ASSERT_EQ(history.records.size(), std::size_t{WRITERS * RECORDS});
    std::vector<int> next(WRITERS, 0);
    for (const Json& record : history.records) {
        const int writer = record["writer"];
        EXPECT_EQ(record["number"], next[writer]++);
        EXPECT_EQ(record["log"].get<std::string>().size(), LOG_LENGTH);
    }
}

// A history that cannot be written costs one line on standard error and nothing else.
TEST_F(HistoryFileTest, UnwritableHistoryCostsOneLineOnStandardError) {
    CTempDir::Write((stateHome.Path() / HISTORY_FOLDER).string(), "a file in the folder's way");
    testing::internal::CaptureStderr();
    RecordSession(NewSessionRecord());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("session not added to the history: " + stateHome.Path().string()),
              std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(said.ends_with("\n"));
}

// A FIFO nobody reads in the file's place would block an ordinary open for writing for ever.
TEST_F(HistoryFileTest, FifoInTheFilesPlaceDoesNotHoldTheSessionUp) {
    const std::filesystem::path file = stateHome.HistoryFile();
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const std::optional<std::string> failure = AppendRecord(file, Record(1, 1));
    ASSERT_NE(failure, std::nullopt);
    EXPECT_TRUE(failure->starts_with(file.string())) << *failure;
}

TEST_F(HistoryFileTest, HistoryFileThatIsAFolderCannotBeRead) {
    std::filesystem::create_directories(stateHome.HistoryFile());
    testing::internal::CaptureStderr();
    RecordSession(NewSessionRecord());
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(ReadHistory(stateHome.HistoryFile()).error, std::nullopt);
}

struct LogCase {
    const char* name;
    std::u16string log;
    std::vector<std::string> lines;
};

class LogLinesTest : public testing::TestWithParam<LogCase> {};

TEST_P(LogLinesTest, SplitsTheLogBoxText) {
    EXPECT_EQ(LogLines(GetParam().log), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogLinesTest,
    testing::Values(
        LogCase{"Empty", u"", {}},
        // A time stamp brings its own line feed before the line end.
        LogCase{"Stamped",
                u"Start Update: Wed May 01 09:30:00 2024\n\r\nDo not disconnect\r\n",
                {"Start Update: Wed May 01 09:30:00 2024", "Do not disconnect"}},
        LogCase{"TrailingSpaceKept",
                u"File and interface mismatch \r\n",
                {"File and interface mismatch "}},
        LogCase{"LastLineWithoutItsEnd", u"Sync complete\r\nErase", {"Sync complete", "Erase"}},
        LogCase{"EmptyLineKept", u"a\r\n\r\nb\r\n", {"a", "", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionRecordTest, JsonCarriesEveryFieldAndNullWithoutVersionsAfter) {
    SessionRecord record;
    record.time = "2024-05-01T09:30:00Z";
    record.program = "quillon";
    record.serial = "0020001234";
    record.model = "KQ-VTR";
    record.kind = KIND_DATABASE;
    record.file = "/f.kdx";
    record.fileSize = 12;
    record.before = {"B2", "1.07", "0031"};
    record.outcome = OUTCOME_FAILURE;
    record.result = "Sync error";
    record.durationSeconds = 1.5;
    record.log = {"Sync error"};
    EXPECT_EQ(JsonText(RecordJson(record)),
              R"({"time":"2024-05-01T09:30:00Z","program":"quillon","serial":"0020001234",)"
              R"("model":"KQ-VTR","kind":"database","file":"/f.kdx","file_size":12,)"
              R"("before":{"bootloader":"B2","firmware":"1.07","database":"0031"},"after":null,)"
              R"("outcome":"failure","result":"Sync error","duration":1.5,"log":["Sync error"]})");
}

TEST(SessionRecordTest, TimeIsUtcToTheSecond) {
    const auto time =
        std::chrono::system_clock::from_time_t(1714555800) + std::chrono::milliseconds(999);
    EXPECT_EQ(UtcTimeText(time), "2024-05-01T09:30:00Z");
}

// A file name from the command line need not be UTF-8; the record is written all the same.
TEST(SessionRecordTest, JsonTextReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(JsonText(Json{{"file", "/a\xFF.kmx"}}), "{\"file\":\"/a\xEF\xBF\xBD.kmx\"}");
}

}  // namespace
