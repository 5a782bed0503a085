// The files quillon-cli is pointed at, each with something else in its place: a symbolic link, a
// FIFO, a folder, a read-only file, nothing. The real program runs as an ordinary user on the
// simulator and must end (no FIFO waited on) with the right result or one clear line, write
// nothing through a link or into a read-only file, and create only private files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/quillon/cli/SampleFiles.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

// What the program is pointed at, and the run that reads or writes it.
enum class Kind {
    SIM_TRACE,      // BRAMLET_SIM_TRACE, written by info
    HISTORY_WRITE,  // the history file, appended to by an update session
    HISTORY_READ,   // the history file, read by history
    FIRMWARE,       // update's FILE
    PARAMETERS,     // dongle-update's --params
    STATE,          // BRAMLET_SIMULATOR, read and rewritten by dongle-update
};

// What stands where the file is expected.
enum class Planted { LINK, FIFO, FOLDER, READ_ONLY, MISSING };

struct FileCase {
    const char* name;
    Kind kind;
    Planted planted;
    int exitCode;
    const char* said;  // on standard error; "" when nothing is said about the file
    // What the file holds afterwards (for history, what the run printed); "" when not looked at.
    const char* result = "";
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// Long enough for a loaded sanitizer run; a program waiting on a FIFO would never end.
constexpr unsigned HANG_GUARD_SECONDS = 40;
// The account the program runs under when the tests run as root, so that a read-only file is one.
constexpr uid_t NOBODY = 65534;
constexpr mode_t PRIVATE = 0600;

constexpr const char* LINK = "is a symbolic link";
constexpr const char* NOT_REGULAR = "is not a regular file";
constexpr const char* FOLDER = "is a folder";
constexpr const char* DENIED = "Permission denied";

const FileCase FILE_CASES[] = {
    {"TraceLink", Kind::SIM_TRACE, Planted::LINK, 0, LINK},
    {"TraceFifo", Kind::SIM_TRACE, Planted::FIFO, 0, NOT_REGULAR},
    {"TraceFolder", Kind::SIM_TRACE, Planted::FOLDER, 0, FOLDER},
    {"TraceReadOnly", Kind::SIM_TRACE, Planted::READ_ONLY, 0, DENIED},
    {"TraceMissing", Kind::SIM_TRACE, Planted::MISSING, 0, "", " open 0\n"},
    // The target never answers the sync: a short session, recorded all the same.
    {"HistoryWriteLink", Kind::HISTORY_WRITE, Planted::LINK, 1, LINK},
    {"HistoryWriteFifo", Kind::HISTORY_WRITE, Planted::FIFO, 1, NOT_REGULAR},
    {"HistoryWriteFolder", Kind::HISTORY_WRITE, Planted::FOLDER, 1, FOLDER},
    {"HistoryWriteReadOnly", Kind::HISTORY_WRITE, Planted::READ_ONLY, 1, DENIED},
    {"HistoryWriteMissing", Kind::HISTORY_WRITE, Planted::MISSING, 1, "", R"("outcome":"failure")"},
    // A link the user made to their history is read through.
    {"HistoryReadLink", Kind::HISTORY_READ, Planted::LINK, 0, "", "0020009999"},
    {"HistoryReadFifo", Kind::HISTORY_READ, Planted::FIFO, 1, NOT_REGULAR},
    {"HistoryReadFolder", Kind::HISTORY_READ, Planted::FOLDER, 1, FOLDER},
    {"HistoryReadReadOnly", Kind::HISTORY_READ, Planted::READ_ONLY, 0, "", "0020009999"},
    {"HistoryReadMissing", Kind::HISTORY_READ, Planted::MISSING, 0, "",
     "No update sessions recorded"},
    // No dongle: a file taken is one the run goes on with (exit code 3), a refused one ends it (2).
    {"FirmwareLink", Kind::FIRMWARE, Planted::LINK, 3, ""},
    {"FirmwareFifo", Kind::FIRMWARE, Planted::FIFO, 2, "Error opening the selected file."},
    {"FirmwareFolder", Kind::FIRMWARE, Planted::FOLDER, 2, FOLDER},
    {"FirmwareReadOnly", Kind::FIRMWARE, Planted::READ_ONLY, 3, ""},
    {"FirmwareMissing", Kind::FIRMWARE, Planted::MISSING, 2, "no such file"},
    {"ParametersLink", Kind::PARAMETERS, Planted::LINK, 0, ""},
    {"ParametersFifo", Kind::PARAMETERS, Planted::FIFO, 2, "File failed to open."},
    {"ParametersFolder", Kind::PARAMETERS, Planted::FOLDER, 2, FOLDER},
    {"ParametersReadOnly", Kind::PARAMETERS, Planted::READ_ONLY, 0, ""},
    {"ParametersMissing", Kind::PARAMETERS, Planted::MISSING, 2, "no such file"},
    // The rewritten state replaces a link, never what it points at.
    {"StateLink", Kind::STATE, Planted::LINK, 0, "", R"("serial": "0020000100")"},
    {"StateFifo", Kind::STATE, Planted::FIFO, 3,
     "that file is not a regular file, so no dongle is plugged in"},
    {"StateFolder", Kind::STATE, Planted::FOLDER, 3,
     "that file is a folder, so no dongle is plugged in"},
    // The reset cannot be kept in a state file this user may not write: not confirmed.
    {"StateReadOnly", Kind::STATE, Planted::READ_ONLY, 1, ""},
    {"StateMissing", Kind::STATE, Planted::MISSING, 3,
     "that file does not exist, so no dongle is plugged in"},
};

const std::string RECORD =
    R"({"time":"2024-05-01T09:30:00Z","program":"quillon","serial":"0020009999",)"
    R"("model":"KM7-HS21","kind":"firmware","outcome":"success"})"
    "\n";

class UntrustedFilesTest : public testing::TestWithParam<FileCase> {
protected:
    // Where the file of the case's kind is expected.
    std::string Path() const {
        switch (GetParam().kind) {
            case Kind::SIM_TRACE:
                return dir.File("sim.trace");
            case Kind::HISTORY_WRITE:
            case Kind::HISTORY_READ:
                return dir.File("state/quillon/history.jsonl");
            case Kind::FIRMWARE:
                return dir.File("KM7-HS21-1.05.kmx");
            case Kind::PARAMETERS:
                return dir.File("parameters.txt");
            case Kind::STATE:
                return dir.File("planted.json");
        }
        return {};
    }

    // What a good file of the kind holds.
    static std::string GoodContent() {
        switch (GetParam().kind) {
            case Kind::SIM_TRACE:
                return "0 earlier line\n";
            case Kind::HISTORY_WRITE:
            case Kind::HISTORY_READ:
                return RECORD;
            case Kind::FIRMWARE:
                return CTempDir::Read(KM7_FILE);
            case Kind::PARAMETERS:
                return CTempDir::Read(PARAMETERS);
            case Kind::STATE:
                return CTempDir::Read(SAMPLES + "/sim/old-dongle.json");
        }
        return {};
    }

    void Plant() const {
        std::filesystem::create_directories(dir.Path() / "state" / "quillon");
        const std::string path = Path();
        switch (GetParam().planted) {
            case Planted::LINK:
                CTempDir::Write(Victim(), GoodContent());
                std::filesystem::create_symlink(Victim(), path);
                break;
            case Planted::FIFO:
                ASSERT_EQ(mkfifo(path.c_str(), PRIVATE), 0);
                break;
            case Planted::FOLDER:
                std::filesystem::create_directory(path);
                break;
            case Planted::READ_ONLY:
                CTempDir::Write(path, GoodContent());
                std::filesystem::permissions(path, std::filesystem::perms::owner_read);
                break;
            case Planted::MISSING:
                break;
        }
    }

    // The file a link points at; it must never change.
    std::string Victim() const { return dir.File("victim"); }

    // The run of the case's kind, as an ordinary user, its state in the scratch folder.
    ProgramRun RunKind() const {
        const std::string path = Path();
        const std::string simulator = dir.File("bramlet.json");
        std::vector<std::string> command = {QUILLON_CLI_PATH};
        std::string stateFile = simulator;
        std::string trace;
        switch (GetParam().kind) {
            case Kind::SIM_TRACE:
                CTempDir::Write(simulator, CTempDir::Read(SAMPLES + "/sim/KM7-HS21.json"));
                command.insert(command.end(), {"info", "--model", "KM7-HS21"});
                trace = path;
                break;
            case Kind::HISTORY_WRITE:
                CTempDir::Write(
                    simulator,
                    R"({"dongles": [{"target": {"model": "KM7-HS21", "no_sync_reply": true}}]})");
                command.insert(command.end(), {"update", "--model", "KM7-HS21", KM7_FILE});
                break;
            case Kind::HISTORY_READ:
                command.push_back("history");
                break;
            case Kind::FIRMWARE:
                CTempDir::Write(simulator, R"({"dongles": []})");
                command.insert(command.end(), {"update", "--model", "KM7-HS21", path});
                break;
            case Kind::PARAMETERS:
                CTempDir::Write(simulator, CTempDir::Read(SAMPLES + "/sim/old-dongle.json"));
                command.insert(command.end(), {"dongle-update", "--params", path});
                break;
            case Kind::STATE:
                command.insert(command.end(), {"dongle-update", "--params", PARAMETERS});
                stateFile = path;
                break;
        }
        ProgramStart start{.command = command, .folder = dir.Path().string()};
        start.environment = {
            {"BRAMLET_SIMULATOR", stateFile},
            {"XDG_STATE_HOME", dir.File("state")},
            {"BRAMLET_SIM_TRACE", trace.empty() ? std::nullopt : std::optional(trace)}};
        const bool asRoot = geteuid() == 0;
        if (asRoot) {
            GiveToNobody();
        }
        start.beforeExec = [asRoot] {
            alarm(HANG_GUARD_SECONDS);
            if (asRoot && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
                _exit(126);
            }
        };
        return RunProgram(start);
    }

    // Everything in the scratch folder, links themselves, to the account the program runs as.
    void GiveToNobody() const {
        EXPECT_EQ(lchown(dir.Path().c_str(), NOBODY, NOBODY), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
            EXPECT_EQ(lchown(entry.path().c_str(), NOBODY, NOBODY), 0) << entry.path();
        }
    }

    CTempDir dir;
};

TEST_P(UntrustedFilesTest, EndsWithTheRightResultOrOneClearLine) {
    const FileCase& c = GetParam();
    Plant();
    const std::string before = c.planted == Planted::READ_ONLY ? CTempDir::Read(Path()) : "";

    const ProgramRun run = RunKind();

    ASSERT_TRUE(run.exited) << "ended by a signal: waited on the file?\n" << run.errors;
    EXPECT_EQ(run.exitStatus, c.exitCode) << run.output << run.errors;
    if (*c.said != '\0') {
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    }
    if (*c.result != '\0') {
        const std::string shown =
            c.kind == Kind::HISTORY_READ ? run.output : CTempDir::Read(Path());
        EXPECT_NE(shown.find(c.result), std::string::npos) << shown;
    }
    if (c.planted == Planted::LINK) {
        EXPECT_EQ(CTempDir::Read(Victim()), GoodContent()) << "written through the link";
    }
    if (c.planted == Planted::READ_ONLY) {
        EXPECT_EQ(CTempDir::Read(Path()), before) << "a read-only file written";
    }
    struct stat made {};
    const bool created =
        c.planted == Planted::MISSING || (c.kind == Kind::STATE && c.planted == Planted::LINK);
    if (created && lstat(Path().c_str(), &made) == 0) {
        EXPECT_TRUE(S_ISREG(made.st_mode));
        EXPECT_EQ(made.st_mode & 0777, PRIVATE);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UntrustedFilesTest, testing::ValuesIn(FILE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
