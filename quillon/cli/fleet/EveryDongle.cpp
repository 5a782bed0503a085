// Running one quillon-cli per dongle, following them, and the results.
#include "quillon/cli/fleet/EveryDongle.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>

#include "platform/clock/Clock.h"
#include "platform/text/ControlEscape.h"
#include "platform/usbtrace/UsbTrace.h"
#include "quillon/cli/CliOutcome.h"
#include "quillon/cli/TextTable.h"
#include "quillon/cli/fleet/ChildRun.h"
#include "quillon/cli/fleet/ProgressPipe.h"
#include "quillon/link/BridgePort.h"
#include "sim/SimulatorSwitch.h"

namespace {

// Options that DongleRunArguments removes from or adds to each child's command line.
constexpr const char* ALL_OPTION = "--all";
constexpr const char* JSON_OPTION = "--json";
constexpr const char* DEVICE_OPTION = "--device";
constexpr const char* PATH_OPTION = "--path";
constexpr const char* TRACE_OPTION = "--trace";
// Where this process's executable is; argv[0] may be a bare name found on the PATH.
constexpr const char* SELF_EXECUTABLE = "/proc/self/exe";

// Columns in the order ResultRow fills them.
const TableRow RESULT_HEADING = {"Dongle", "Serial", "Result", "Before", "After", "Seconds"};
constexpr const char* NO_REPORT = "no report";
constexpr const char* NO_DONGLE = "no dongle found";
constexpr const char* NOT_STARTED = "could not be started";
constexpr const char* BUS_CHANGED = "The dongles changed while the runs went on:";
constexpr const char* VANISHED = " left the bus: ";
constexpr const char* APPEARED = " came onto it, not updated: ";

// A terminal's status block is drawn again at most this often.
constexpr std::int64_t REDRAW_MICROS = 100'000;

// One decimal place: 3.14159 gives "3.1".
std::string Seconds(double seconds) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%.1f", seconds);
    return text.data();
}

// Null, numbers, objects and absent values all give the fallback.
std::string TextOr(const nlohmann::ordered_json& value, const char* fallback) {
    return value.is_string() ? value.get<std::string>() : fallback;
}

// The versions a report names as one short text: firmware, and the database where there is one.
std::string VersionText(const nlohmann::ordered_json& versions) {
    // A missing "before" or "after" arrives as null and gives UNKNOWN_VALUE.
    if (!versions.is_object()) {
        return UNKNOWN_VALUE;
    }
    // {"firmware":"2.1","database":"7"} gives "2.1, database 7"; without "database" only "2.1".
    std::string text = TextOr(versions.value("firmware", nlohmann::ordered_json()), UNKNOWN_VALUE);
    if (versions.contains("database")) {
        text += ", database " + TextOr(versions["database"], UNKNOWN_VALUE);
    }
    return text;
}

// A dongle update's "versions": its device version as held before and as read back after.
std::pair<std::string, std::string> DeviceVersions(const nlohmann::ordered_json& values) {
    // The first entry whose section is "[Device Version]" decides both values.
    for (const auto& value : values) {
        if (value.value("section", "") == "[Device Version]") {
            return {TextOr(value.value("held", nlohmann::ordered_json()), UNKNOWN_VALUE),
                    TextOr(value.value("read_back", nlohmann::ordered_json()), UNKNOWN_VALUE)};
        }
    }
    return {UNKNOWN_VALUE, UNKNOWN_VALUE};
}

// The outcome a report gives, with the last line of its log (an update) or of its reasons (a
// dongle update) when the run did not succeed: what a technician needs to know first.
std::string ResultText(const DongleRunState& run) {
    if (!run.report.is_object()) {
        return NO_REPORT;
    }
    std::string result =
        TextOr(run.report.value("outcome", nlohmann::ordered_json()), UNKNOWN_VALUE);
    // A run that exited with EXIT_OK shows its outcome alone.
    if (run.exitCode == EXIT_OK) {
        return result;
    }
    // "log" is tried before "reasons", and only the last line of the first non-empty array is
    // added: outcome "failed" with log [..., "timeout"] gives "failed: timeout".
    for (const char* lines : {"log", "reasons"}) {
        const nlohmann::ordered_json why = run.report.value(lines, nlohmann::ordered_json());
        if (why.is_array() && !why.empty()) {
            return result + ": " + TextOr(why.back(), UNKNOWN_VALUE);
        }
    }
    return result;
}

TableRow ResultRow(const DongleRunState& run) {
    const nlohmann::ordered_json& report = run.report;
    // The child printed nothing parseable, so only the device number and the time are known.
    if (!report.is_object()) {
        return {std::to_string(run.device), UNKNOWN_VALUE, NO_REPORT, UNKNOWN_VALUE, UNKNOWN_VALUE,
                Seconds(run.seconds)};
    }
    const nlohmann::ordered_json dongle = report.value("dongle", nlohmann::ordered_json());
    const std::string serial =
        dongle.is_object() ? TextOr(dongle.value("serial", nlohmann::ordered_json()), UNKNOWN_VALUE)
                           : UNKNOWN_VALUE;
    std::string before = VersionText(report.value("before", nlohmann::ordered_json()));
    std::string after = VersionText(report.value("after", nlohmann::ordered_json()));
    // A dongle update's report carries "values"; its device versions replace the before and after
    // versions read above.
    if (report.contains("values")) {
        std::tie(before, after) = DeviceVersions(report["values"]);
    }
    return {std::to_string(run.device), serial, ResultText(run), before, after,
            Seconds(run.seconds)};
}

// One dongle's run and what it has sent so far.
struct Follow {
    // Read back as a copy into the states that the table, the JSON and the exit code use.
    DongleRunState state;
    CChildRun child;
    // The child's whole standard output, parsed as its JSON report in Finish.
    std::string output;
    std::string errors;
    // Bytes after the last newline wait here until the rest of their line arrives.
    std::string progress;  // not yet a whole line
    std::int64_t startMicros = 0;
};

// Each whole line is parsed and erased; lines that do not parse are dropped. std::atoi turns a
// non-numeric percent into 0, which StatusLine does not show.
void TakeProgressLines(Follow& run) {
    for (std::size_t end = run.progress.find('\n'); end != std::string::npos;
         end = run.progress.find('\n')) {
        const std::optional<ProgressLine> line =
            ParseProgressLine(std::string_view(run.progress).substr(0, end));
        run.progress.erase(0, end + 1);
        if (!line) {
            continue;
        }
        if (line->kind == PROGRESS_SERIAL) {
            run.state.serial = line->text;
        } else if (line->kind == PROGRESS_STEP) {
            run.state.step = line->text;
        } else if (line->kind == PROGRESS_PERCENT) {
            run.state.percent = std::atoi(line->text.c_str());
        }
    }
}

// The status of every run on its stream: a block of lines kept current on a terminal, one line
// as each run starts and ends otherwise.
class CStatusBoard {
public:
    CStatusBoard(std::ostream& stream, bool terminal) : stream(stream), terminal(terminal) {}

    // One line per run, so the block that Changed later moves up over is exactly runs.size() lines
    // tall.
    void Started(const std::vector<Follow>& runs) {
        for (const Follow& run : runs) {
            stream << StatusLine(run.state) << "\n";
        }
        stream << std::flush;
        drawnAt = TheClock().NowMicros();
    }

    void Changed(const std::vector<Follow>& runs, bool force) {
        if (!terminal) {
            return;
        }
        const std::int64_t now = TheClock().NowMicros();
        // Throttled: drawn at 1,000,000 µs, a change at 1,050,000 µs is not drawn unless forced.
        if (!force && now - drawnAt < REDRAW_MICROS) {
            return;
        }
        drawnAt = now;
        // ESC[nA moves the cursor up n lines to the block's first line; each "\r\033[K" then
        // clears a line before it is written again.
        stream << "\033[" << runs.size() << "A";
        for (const Follow& run : runs) {
            stream << "\r\033[K" << StatusLine(run.state) << "\n";
        }
        stream << std::flush;
    }

    // On a terminal the redraw is forced, so a run's end shows even inside the throttle interval;
    // elsewhere one line is printed per ended run.
    void Ended(const std::vector<Follow>& runs, const Follow& run) {
        if (terminal) {
            Changed(runs, true);
        } else {
            stream << StatusLine(run.state) << "\n" << std::flush;
        }
    }

private:
    std::ostream& stream;
    bool terminal;
    std::int64_t drawnAt = 0;
};

// Called only after all three pipes have closed; Wait then blocks until the child exits.
void Finish(Follow& run) {
    run.state.exitCode = run.child.Wait();
    run.state.signal = run.child.EndSignal();
    run.state.done = true;
    run.state.seconds = SecondsSince(run.startMicros);
    // Parsed without exceptions: output that is not JSON, such as a child that wrote nothing,
    // leaves report null.
    nlohmann::ordered_json report = nlohmann::ordered_json::parse(run.output, nullptr, false);
    run.state.report = report.is_discarded() ? nlohmann::ordered_json() : report;
    // A serial already sent on the progress pipe is kept; otherwise the report's dongle serial
    // fills it.
    if (run.state.serial.empty() && run.state.report.is_object()) {
        const nlohmann::ordered_json dongle =
            run.state.report.value("dongle", nlohmann::ordered_json());
        if (dongle.is_object()) {
            run.state.serial = TextOr(dongle.value("serial", nlohmann::ordered_json()), "");
        }
    }
}

// Reads from every run until all have ended, keeping the board current.
void FollowRuns(std::vector<Follow>& runs, CStatusBoard& board) {
    // The poll set is rebuilt on each pass because descriptors close as children end; owners[i] is
    // the run of waiting[i].
    for (;;) {
        std::vector<pollfd> waiting;
        std::vector<Follow*> owners;
        for (Follow& run : runs) {
            for (const int fd :
                 {run.child.OutputFd(), run.child.ErrorFd(), run.child.ProgressFd()}) {
                if (fd >= 0) {
                    waiting.push_back({fd, POLLIN, 0});
                    owners.push_back(&run);
                }
            }
        }
        // Every descriptor is closed, so every run has been finished; runs that never started have
        // none.
        if (waiting.empty()) {
            return;
        }
        // No timeout: the loop sleeps until some child writes or closes a pipe.
        if (poll(waiting.data(), waiting.size(), -1) < 0) {
            continue;  // a signal: look again
        }
        bool changed = false;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            // A hang-up also sets revents; ReadFrom then reads end of file and closes that
            // descriptor.
            if (waiting[i].revents == 0) {
                continue;
            }
            Follow& run = *owners[i];
            const int fd = waiting[i].fd;
            std::string& into = fd == run.child.OutputFd()  ? run.output
                                : fd == run.child.ErrorFd() ? run.errors
                                                            : run.progress;
            run.child.ReadFrom(fd, into);
            TakeProgressLines(run);
            changed = true;
            // The done flag makes sure each run is finished and reported to the board once.
            if (run.child.AllClosed() && !run.state.done) {
                Finish(run);
                board.Ended(runs, run);
            }
        }
        if (changed) {
            board.Changed(runs, false);
        }
    }
}

// Each run's standard error, each line marked with its dongle and without the tabs Bramlet
// Update's texts start with. The runs' notice that they are on the simulator is this process's
// own, said once already.
void PrintErrors(const std::vector<Follow>& runs, std::ostream& err) {
    // Lines equal to this process's own simulator notice are skipped.
    const std::optional<std::string> notice = SimulatorNotice(CLI_PROGRAM);
    for (const Follow& run : runs) {
        std::istringstream lines(run.errors);
        for (std::string line; std::getline(lines, line);) {
            if (line != notice) {
                // An all-tab line becomes empty, since find_first_not_of gives npos and erase then
                // removes everything.
                line.erase(0, line.find_first_not_of('\t'));
                err << "dongle " << run.state.device << ": " << EscapeControls(line) << "\n";
            }
        }
    }
    err << std::flush;
}

// The places that left the bus or came onto it, after the table.
void PrintBusChange(std::ostream& out, const BusChange& bus) {
    if (!bus.Changed()) {
        return;
    }
    const auto list = [](const std::vector<std::string>& places) {
        std::string text;
        for (const std::string& place : places) {
            text += (text.empty() ? "" : ", ") + EscapeControls(place);
        }
        return text;
    };
    out << "\n" << BUS_CHANGED;
    if (!bus.vanished.empty()) {
        out << VANISHED << list(bus.vanished) << ";";
    }
    if (!bus.appeared.empty()) {
        out << APPEARED << list(bus.appeared) << ";";
    }
    out << "\n" << std::flush;
}

}  // namespace

CliInvocation ThisInvocation(int argc, const char* const* argv) {
    CliInvocation invocation;
    std::error_code error;
    // argv[0] is used only when /proc/self/exe cannot be read, and the program's own name only
    // when argc is 0.
    const std::filesystem::path self = std::filesystem::read_symlink(SELF_EXECUTABLE, error);
    invocation.program = !error ? self.string() : (argc > 0 ? argv[0] : CLI_PROGRAM);
    // Drops argv[0]; with argc 0 the range is empty.
    invocation.arguments.assign(argv + std::min(argc, 1), argv + argc);
    return invocation;
}

int DongleCount() {
    return CBridgePort().GetDeviceCount();
}

std::vector<std::string> DongleRunArguments(const std::vector<std::string>& arguments, int device,
                                            const std::string& trace, const std::string& place) {
    std::vector<std::string> result;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        // Both "--trace file" and "--trace=file" are dropped, as are --all and --json, so each
        // child runs one dongle. ["--all","--trace","t","update"] for device 2 without a place
        // gives ["update","--device","2","--json","--trace","t.2"].
        if (argument == TRACE_OPTION) {
            ++at;  // and its file
        } else if (argument != ALL_OPTION && argument != JSON_OPTION &&
                   !argument.starts_with(std::string(TRACE_OPTION) + "=")) {
            result.push_back(argument);
        }
    }
    // A known place names the dongle instead of its number.
    if (place.empty()) {
        result.insert(result.end(), {DEVICE_OPTION, std::to_string(device)});
    } else {
        result.insert(result.end(), {PATH_OPTION, place});
    }
    // Always added so that Finish can parse each child's standard output as its report.
    result.push_back(JSON_OPTION);
    if (!trace.empty()) {
        result.insert(result.end(), {TRACE_OPTION, trace + "." + std::to_string(device)});
    }
    return result;
}

std::string StatusLine(const DongleRunState& state) {
    // The serial number, the step and the result come from a dongle and its target.
    std::string line =
        "Dongle " + std::to_string(state.device) +
        (state.place.empty() ? "" : " at " + EscapeControls(state.place)) + "  " +
        (state.serial.empty() ? std::string(UNKNOWN_VALUE) : EscapeControls(state.serial)) + "  ";
    if (state.done) {
        // A run ended by a signal shows the signal rather than its exit code.
        const std::string ending = state.signal != 0
                                       ? "ended by signal " + std::to_string(state.signal)
                                       : "exit code " + std::to_string(state.exitCode);
        return line + EscapeControls(ResultText(state)) + " (" + ending + ", " +
               Seconds(state.seconds) + " s)";
    }
    line += state.step.empty() ? "started" : EscapeControls(state.step);
    // Percent 0, including an unparsed one, is left out.
    if (state.percent > 0) {
        line += "  " + std::to_string(state.percent) + "%";
    }
    return line;
}

// Exact string matches, order ignored: before {a,b}, now {b,c} gives vanished {a}, appeared {c}.
BusChange CompareBus(const std::vector<std::string>& before, const std::vector<std::string>& now) {
    BusChange change;
    const auto missingFrom = [](const std::vector<std::string>& from,
                                const std::vector<std::string>& in) {
        std::vector<std::string> missing;
        std::copy_if(from.begin(), from.end(), std::back_inserter(missing),
                     [&in](const std::string& place) {
                         return std::find(in.begin(), in.end(), place) == in.end();
                     });
        return missing;
    };
    change.vanished = missingFrom(before, now);
    change.appeared = missingFrom(now, before);
    return change;
}

nlohmann::ordered_json EveryDongleJson(const std::vector<DongleRunState>& runs,
                                       const BusChange& bus) {
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (const DongleRunState& run : runs) {
        // The child's own report is kept, with device and exit_code written over any keys of the
        // same name.
        nlohmann::ordered_json result =
            run.report.is_object() ? run.report : nlohmann::ordered_json::object();
        result["device"] = run.device;
        result["exit_code"] = run.exitCode;
        // The place is added only when the report has no dongle object to carry it.
        if (!run.place.empty() && !result.value("dongle", nlohmann::ordered_json()).is_object()) {
            result["dongle"] = {{"path", run.place}};
        }
        results.push_back(std::move(result));
    }
    nlohmann::ordered_json json = {{"results", results}};
    if (bus.Changed()) {
        json["bus_changed"] = {{"vanished", bus.vanished}, {"appeared", bus.appeared}};
    }
    return json;
}

// A bus change outranks every run; otherwise the largest exit code wins: codes 0, 3, 1 give 3.
int EveryDongleExitCode(const std::vector<DongleRunState>& runs, const BusChange& bus) {
    if (bus.Changed()) {
        return EXIT_BUS_CHANGED;
    }
    int code = EXIT_OK;
    for (const DongleRunState& run : runs) {
        code = std::max(code, run.exitCode);
    }
    return code;
}

int RunOnEveryDongle(const CliOptions& options, const CliInvocation& invocation,
                     const DongleRoster& roster, std::ostream& out, std::ostream& err,
                     bool statusIsTerminal) {
    // With --json an empty result list is still printed, so the output stays parseable.
    if (roster.count <= 0) {
        if (options.json) {
            PrintJson(out, EveryDongleJson({}));
        }
        err << CLI_PROGRAM << ": " << NO_DONGLE << "\n";
        return EXIT_NO_DONGLE;
    }
    const char* traceVariable = std::getenv(USB_TRACE_ENV);
    // The --trace file takes precedence over the environment variable.
    const std::string trace = !options.traceFile.empty() ? options.traceFile
                              : traceVariable != nullptr ? traceVariable
                                                         : std::string();
    // Sized once and never resized: Follow objects are not moved, and the pointers FollowRuns
    // keeps into them stay valid.
    std::vector<Follow> runs(static_cast<std::size_t>(roster.count));
    for (int device = 1; device <= roster.count; ++device) {
        Follow& run = runs[static_cast<std::size_t>(device - 1)];
        run.state.device = device;
        // Roster places may be fewer than the count; those runs keep an empty place and use
        // --device.
        if (static_cast<std::size_t>(device) <= roster.places.size()) {
            run.state.place = roster.places[static_cast<std::size_t>(device - 1)];
        }
        run.startMicros = TheClock().NowMicros();
        if (!run.child.Start(
                invocation.program,
                DongleRunArguments(invocation.arguments, device, trace, run.state.place),
                PROGRESS_FD_VARIABLE, std::to_string(CChildRun::PROGRESS_FD))) {
            // A run that failed to start is done at once, and its errors hold NOT_STARTED so
            // PrintErrors reports it.
            run.state.done = true;
            run.errors = NOT_STARTED;
        }
    }
    // With --json the status goes to err, so out carries only the JSON.
    CStatusBoard board(options.json ? err : out, statusIsTerminal);
    board.Started(runs);
    FollowRuns(runs, board);

    PrintErrors(runs, err);
    std::vector<DongleRunState> states;
    for (const Follow& run : runs) {
        states.push_back(run.state);
    }
    // The bus is read again only after every run has ended, and only when the roster can read it.
    const BusChange bus =
        roster.placesNow ? CompareBus(roster.places, roster.placesNow()) : BusChange{};
    if (options.json) {
        PrintJson(out, EveryDongleJson(states, bus));
    } else {
        std::vector<TableRow> rows;
        for (const DongleRunState& state : states) {
            rows.push_back(ResultRow(state));
        }
        out << "\n";
        PrintTable(out, RESULT_HEADING, rows);
        PrintBusChange(out, bus);
    }
    return EveryDongleExitCode(states, bus);
}
