// The station's one loop: survey the dongles when the library says the bus changed, ask idle
// slots' targets in one round, start sessions up to the profile's jobs, follow them, and end each
// unit with its record. It sleeps on its children's pipes and the library's change notice.
#include "quillon/station/Station.h"

#include <poll.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>

#include "platform/clock/Clock.h"
#include "platform/usblink/UsbBridgeLibrary.h"
#include "platform/usbpath/UsbPortPath.h"
#include "quillon/cli/CliOptions.h"
#include "quillon/cli/fleet/ChildRun.h"
#include "quillon/cli/fleet/ProgressPipe.h"
#include "quillon/history/SessionRecord.h"
#include "quillon/link/BridgePort.h"
#include "quillon/protocol/LinkCheck.h"
#include "quillon/station/StationRecords.h"
#include "quillon/station/UnitProbe.h"
#include "sim/SimulatorSwitch.h"

namespace {
constexpr int MIN_ASK_MS = 500;
// The longest the loop sleeps before it looks at the slots and the stop requests again.
constexpr int FOLLOW_SLICE_MS = 100;

constexpr const char* REASON_NOT_IN_PROFILE = "model not in the profile";
constexpr const char* REASON_NO_MODEL = "the target answers as no known model";
constexpr const char* REASON_HELD = "dongle held by another program";
constexpr const char* REASON_DONGLE_OUT_OF_DATE = "dongle needs its configuration update";
constexpr const char* REASON_LEFT = "unit left during the session";
constexpr const char* REASON_STOPPED = "stopped";
constexpr const char* REASON_DONGLE_UPDATE_FAILED = "dongle update failed: ";
constexpr const char* STEP_WAITING = "waiting for a free job";

// What a session's process does: the firmware or database update of the unit, or the dongle's
// configuration update before them.
enum class SessionKind { Firmware, Database, Dongle };

struct SessionStep {
    SessionKind kind;
    const char* step;    // shown while it runs
    bool countsAttempt;  // a firmware session is an attempt on the unit
};
constexpr SessionStep SESSION_STEPS[] = {
    {SessionKind::Firmware, "Firmware, attempt ", true},
    {SessionKind::Database, "Database, attempt ", false},
    {SessionKind::Dongle, "Dongle update", false},
};

enum class SlotState {
    Idle,      // no unit; its target is asked now and then
    Waiting,   // a unit that needs a session, waiting for a job
    Running,   // a session runs in a child process; the port is closed
    Checking,  // the session has ended; the unit is asked what it holds now
    Ended,     // the unit has its record; asked whether it is still there
    Held,      // another program holds the dongle
};

struct Session {
    CChildRun child;
    std::string output;
    std::string errors;
    std::string progress;
    SessionKind kind = SessionKind::Firmware;
};

// What an ended session left for the check of the unit after it.
struct SessionOutcome {
    int code = 0;
    std::string reason;  // why it failed, in its own words
    SessionKind kind = SessionKind::Firmware;
};

// Every dongle is known by its place alone: other dongles' arrivals, departures and resets
// renumber the bus at any moment, so a number taken at one call may name another dongle at the
// next.
struct Slot {
    std::string place;
    std::string serial;
    bool present = true;
    SlotState state = SlotState::Idle;
    std::unique_ptr<CBridgePort> port;
    std::unique_ptr<CUnitQuery> query;  // under way on the port
    std::int64_t nextAskMicros = 0;
    std::int64_t unitStartMicros = 0;
    const PinnedModel* pinned = nullptr;
    bool dongleFirst = false;  // the unit waits for its dongle's update before its own
    UnitRecord record;
    std::unique_ptr<Session> session;
    SessionOutcome lastSession;
};

struct Seen {
    std::string place;
    std::string serial;
};

// The dongles on the bus now, in library order; nothing when the bus changed while it was read,
// as a serial number read at an index another dongle took meanwhile would be that dongle's.
std::optional<std::vector<Seen>> Survey() {
    std::vector<BridgeSighting> bridges;
    if (UsbBridge().SurveyBridges(&bridges) != BRIDGE_SUCCESS) {
        return std::nullopt;
    }
    std::vector<Seen> seen;
    std::uint32_t index = 0;
    for (const BridgeSighting& bridge : bridges) {
        if (!CanBeBramlet(bridge.partNumber)) {
            continue;
        }
        char serial[BRIDGE_PRODUCT_STRING_SIZE] = {};
        char name[BRIDGE_PRODUCT_STRING_SIZE] = {};
        const bool read =
            UsbBridge().GetProductString(index, serial, BRIDGE_SERIAL_NUMBER) == BRIDGE_SUCCESS;
        if (UsbBridge().GetProductString(index, name, BRIDGE_LINK_NAME) != BRIDGE_SUCCESS ||
            PlaceOfLinkName(name) != bridge.location) {
            return std::nullopt;
        }
        seen.push_back({bridge.location, read ? serial : ""});
        ++index;
    }
    return seen;
}

std::string LastLogLine(const nlohmann::ordered_json& report) {
    for (const char* key : {"log", "reasons"}) {
        const auto found = report.find(key);
        if (found != report.end() && found->is_array() && !found->empty() &&
            found->back().is_string()) {
            return found->back().get<std::string>();
        }
    }
    return {};
}
// Closes the slot's port, powering its target down; a port whose closing steps fail is still
// given back to the library, so the dongle is free for the next program.
void ClosePort(Slot& slot) {
    slot.query.reset();
    if (!slot.port) {
        return;
    }
    const BridgeHandle handle = slot.port->GetHandle();
    if (slot.port->Close() != PORT_OK && handle != NO_BRIDGE_HANDLE) {
        UsbBridge().Close(handle);
    }
    slot.port.reset();
}

// The serial number of the dongle at the place now; nothing when none is there.
std::optional<std::string> SerialAt(const std::string& place) {
    constexpr int SURVEY_TRIES = 3;  // a survey torn by a change is taken again
    for (int tries = 0; tries < SURVEY_TRIES; ++tries) {
        const std::optional<std::vector<Seen>> seen = Survey();
        if (!seen) {
            continue;
        }
        for (const Seen& dongle : *seen) {
            if (dongle.place == place) {
                return dongle.serial;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// The session's last line on standard error that is not the simulator's notice, which this
// process has given already.
std::string LastErrorLine(const std::string& errors) {
    const std::optional<std::string> notice = SimulatorNotice(CLI_PROGRAM);
    std::string last;
    std::size_t at = 0;
    while (at < errors.size()) {
        const std::size_t end = std::min(errors.find('\n', at), errors.size());
        const std::string line = errors.substr(at, end - at);
        if (!line.empty() && line != notice) {
            last = line;
        }
        at = end + 1;
    }
    return last;
}
}  // namespace

class CStationEngine {
public:
    CStationEngine(StationProfile profile, StationSettings settings, IStationObserver& observer,
                   std::atomic<int>& stops)
        : profile(std::move(profile)),
          settings(std::move(settings)),
          observer(observer),
          stops(stops) {
        this->settings.askEveryMs = std::max(this->settings.askEveryMs, MIN_ASK_MS);
    }

    int Run() {
        int stopsSeen = 0;
        for (;;) {
            const int asked = stops.load();
            if (asked > stopsSeen) {
                stopsSeen = asked;
                observer.Stopping(asked >= 2);
                if (asked >= 2) {
                    StopSessions();
                }
            }
            if (asked >= 1 && Busy() == 0) {
                break;
            }
            const std::int64_t now = TheClock().NowMicros();
            if (changeFd < 0 && now >= nextSurveyMicros) {
                nextSurveyMicros = now + settings.askEveryMs * 1000LL;
                surveyDue = true;
            }
            if (surveyDue) {
                DropLostDongles();
                const std::optional<std::vector<Seen>> seen = Survey();
                surveyDue = !seen;  // a survey torn by a change is taken again at once
                if (seen) {
                    TakeSurvey(*seen);
                }
            }
            if (asked == 0) {
                AskDueSlots();
            }
            AdvanceQueries();
            if (asked == 0) {
                StartWaiting();
            }
            FollowSessions();
        }
        for (auto& [place, slot] : slots) {
            if (slot.state == SlotState::Waiting) {
                EndUnit(slot, UnitOutcome::Skipped, REASON_STOPPED);
            }
            ClosePort(slot);
        }
        return counts.fail > 0 ? EXIT_SESSION_FAILED : EXIT_OK;
    }

    StationCounts Counts() const { return counts; }

private:
    // Units in their sessions (each takes a job) or in the check after one.
    int Running() const {
        return static_cast<int>(std::count_if(slots.begin(), slots.end(), [](const auto& entry) {
            return entry.second.state == SlotState::Running ||
                   entry.second.state == SlotState::Checking;
        }));
    }

    // What a stop waits for: the running units, and queries under way, so that no target is
    // left in the middle of a pattern.
    int Busy() const {
        return Running() +
               static_cast<int>(std::count_if(slots.begin(), slots.end(), [](const auto& entry) {
                   return entry.second.query != nullptr;
               }));
    }

    void TakeSurvey(const std::vector<Seen>& seen) {
        for (auto& [place, slot] : slots) {
            slot.present = false;
        }
        for (const Seen& dongle : seen) {
            auto found = slots.find(dongle.place);
            // Another dongle in the same place between two surveys: the old one went away.
            if (found != slots.end() && found->second.serial != dongle.serial &&
                found->second.state != SlotState::Running &&
                found->second.state != SlotState::Checking) {
                Gone(found->second);
                slots.erase(found);
                found = slots.end();
            }
            if (found == slots.end()) {
                Slot& slot = slots[dongle.place];
                slot.place = dongle.place;
                slot.serial = dongle.serial;
                observer.SlotAppeared(slot.place, slot.serial);
                found = slots.find(dongle.place);
            }
            found->second.present = true;
        }
        for (auto at = slots.begin(); at != slots.end();) {
            Slot& slot = at->second;
            // A running session sees the dongle go itself and ends; its slot goes after it.
            if (slot.present || slot.state == SlotState::Running) {
                ++at;
                continue;
            }
            Gone(slot);
            at = slots.erase(at);
        }
    }

    // The slot's dongle went away: a unit waiting for its session or checked after one fails,
    // the port is given back.
    void Gone(Slot& slot) {
        if (slot.state == SlotState::Waiting || slot.state == SlotState::Checking) {
            EndUnit(slot, UnitOutcome::Fail, REASON_LEFT);
        }
        ClosePort(slot);
        observer.SlotGone(slot.place);
    }

    // A watched dongle that fails every request was unplugged, whatever the survey saw: it may
    // be back in the same place already, as a new dongle.
    void DropLostDongles() {
        for (auto at = slots.begin(); at != slots.end();) {
            Slot& slot = at->second;
            if (slot.port && DongleLost(*slot.port)) {
                Gone(slot);
                at = slots.erase(at);
            } else {
                ++at;
            }
        }
    }

    // Opens the slot's port; a dongle that another program holds is a unit of its own, skipped.
    bool OpenPort(Slot& slot) {
        if (slot.port) {
            return true;
        }
        auto port = std::make_unique<CBridgePort>();
        if (port->OpenAt(slot.place) == PORT_OK) {
            slot.port = std::move(port);
            if (slot.state == SlotState::Held) {
                slot.state = SlotState::Idle;
                observer.UnitLeft(slot.place);
            }
            return true;
        }
        // A dongle gone or moved since the survey is not held: the next survey sees to it.
        if (slot.state == SlotState::Idle && port->OpenRefusedInUse()) {
            StartUnit(slot, "");
            EndUnit(slot, UnitOutcome::Skipped, REASON_HELD);
            slot.state = SlotState::Held;
        }
        return false;
    }

    // Starts the query of every slot due to be asked: idle ones whether a unit arrived, ended
    // ones whether it is still there, held ones whether the dongle is free again.
    void AskDueSlots() {
        const std::int64_t now = TheClock().NowMicros();
        for (auto& [place, slot] : slots) {
            if (!slot.present || !Asks(slot) || now < slot.nextAskMicros) {
                continue;
            }
            // On a grid shared by every slot: their queries then step together, each step one
            // wake-up for all of them.
            const std::int64_t every = settings.askEveryMs * 1000LL;
            slot.nextAskMicros = (now + every + every - 1) / every * every;
            if (OpenPort(slot)) {
                slot.query = std::make_unique<CUnitQuery>(*slot.port, now);
            }
        }
    }

    static bool Asks(const Slot& slot) {
        return !slot.query && (slot.state == SlotState::Idle || slot.state == SlotState::Ended ||
                               slot.state == SlotState::Held);
    }

    void AdvanceQueries() {
        const std::int64_t now = TheClock().NowMicros();
        for (auto& [place, slot] : slots) {
            if (!slot.query || !slot.query->Advance(now)) {
                continue;
            }
            const UnitAnswer answer = slot.query->Answer();
            slot.query.reset();
            if (slot.state == SlotState::Checking) {
                AfterSession(slot, answer);
            } else if (slot.state == SlotState::Ended && !answer.answered) {
                slot.state = SlotState::Idle;
                observer.UnitLeft(slot.place);
            } else if (slot.state == SlotState::Idle && answer.answered && stops.load() == 0) {
                Arrived(slot, answer);
            }
        }
    }

    void StartUnit(Slot& slot, const std::string& model) {
        slot.record = UnitRecord();
        slot.record.station = profile.station;
        slot.record.place = slot.place;
        slot.record.serial = slot.serial;
        slot.record.model = model;
        slot.record.time = UtcTimeText(std::chrono::system_clock::now());
        slot.record.simulated = UsbBridge().IsSimulated();
        slot.unitStartMicros = TheClock().NowMicros();
        slot.pinned = nullptr;
        slot.dongleFirst = false;
        observer.UnitArrived(slot.place, model);
    }

    void Arrived(Slot& slot, const UnitAnswer& answer) {
        StartUnit(slot, answer.model);
        UnitRecord& record = slot.record;
        record.bootloader = answer.versions.bootloader;
        record.firmwareBefore = answer.versions.firmware;
        record.databaseBefore = answer.versions.database;
        if (answer.model.empty()) {
            EndUnit(slot, UnitOutcome::Skipped, REASON_NO_MODEL);
            return;
        }
        const auto pinned = profile.models.find(answer.model);
        if (pinned == profile.models.end()) {
            EndUnit(slot, UnitOutcome::Skipped, REASON_NOT_IN_PROFILE);
            return;
        }
        slot.pinned = &pinned->second;
        record.file = pinned->second.firmware.name;
        record.sha256 = pinned->second.firmware.sha256;
        if (pinned->second.database) {
            record.database = pinned->second.database->name;
            record.databaseSha256 = pinned->second.database->sha256;
        }
        if (IsCurrent(slot, answer.versions)) {
            record.firmwareAfter = answer.versions.firmware;
            record.databaseAfter = answer.versions.database;
            EndUnit(slot, UnitOutcome::Pass, "");
            return;
        }
        if (!profile.allowOlder && VersionIsNewer(record.firmwareBefore, slot.pinned->version)) {
            EndUnit(slot, UnitOutcome::Skipped,
                    "firmware " + record.firmwareBefore + " is newer than the pinned " +
                        slot.pinned->version);
            return;
        }
        if (!SerialIsCurrent(slot.serial)) {
            if (!profile.dongleUpdate) {
                EndUnit(slot, UnitOutcome::Skipped, REASON_DONGLE_OUT_OF_DATE);
                return;
            }
            slot.dongleFirst = true;
        }
        slot.state = SlotState::Waiting;
        observer.StepChanged(slot.place, STEP_WAITING);
    }

    // The unit holds the pinned firmware, and the pinned database where there is one.
    bool IsCurrent(const Slot& slot, const VersionSet& versions) const {
        const PinnedModel& pinned = *slot.pinned;
        return versions.firmware == pinned.version &&
               (!pinned.database || versions.database == pinned.database->version);
    }

    void StartWaiting() {
        int running = Running();
        for (auto& [place, slot] : slots) {
            if (running >= profile.jobs) {
                return;
            }
            if (slot.state == SlotState::Waiting) {
                StartSession(slot, slot.dongleFirst ? SessionKind::Dongle : UnitSessionKind(slot));
                ++running;
            }
        }
    }

    // The unit's next session: its firmware, or its database once the firmware is the pinned one.
    static SessionKind UnitSessionKind(const Slot& slot) {
        const bool firmwareCurrent = slot.record.firmwareBefore == slot.pinned->version;
        return firmwareCurrent && slot.pinned->database ? SessionKind::Database
                                                        : SessionKind::Firmware;
    }

    void StartSession(Slot& slot, SessionKind kind) {
        ClosePort(slot);  // the session's process opens the dongle itself
        // By place, not by number: other slots' dongles come and go while this session starts.
        std::vector<std::string> arguments = {"--path", slot.place, "--json"};
        if (kind == SessionKind::Dongle) {
            arguments.insert(arguments.end(),
                             {"dongle-update", "--params", profile.dongleParameters->copy});
        } else {
            const bool database = kind == SessionKind::Database;
            const PinnedFile& file = database ? *slot.pinned->database : slot.pinned->firmware;
            arguments.insert(arguments.end(), {"update", "--model", slot.pinned->model, file.copy});
            if (database) {
                arguments.push_back("--database");
            }
        }
        slot.session = std::make_unique<Session>();
        slot.session->kind = kind;
        slot.state = SlotState::Running;
        const SessionStep& step =
            *std::find_if(std::begin(SESSION_STEPS), std::end(SESSION_STEPS),
                          [kind](const SessionStep& each) { return each.kind == kind; });
        std::string stepText = step.step;
        if (kind != SessionKind::Dongle) {
            slot.record.attempts += step.countsAttempt ? 1 : 0;
            stepText += std::to_string(slot.record.attempts);
        }
        observer.StepChanged(slot.place, stepText);
        if (!slot.session->child.Start(settings.sessionProgram, arguments, PROGRESS_FD_VARIABLE,
                                       std::to_string(CChildRun::PROGRESS_FD), true)) {
            slot.session.reset();
            slot.state = SlotState::Ended;
            EndUnit(slot, UnitOutcome::Fail, "the session could not be started");
        }
    }

    void StopSessions() {
        for (auto& [place, slot] : slots) {
            if (slot.session) {
                slot.session->child.Signal(SIGTERM);
            }
        }
    }

    void FollowSessions() {
        std::vector<pollfd> waiting;
        std::vector<Slot*> owners;
        for (auto& [place, slot] : slots) {
            if (!slot.session) {
                continue;
            }
            CChildRun& child = slot.session->child;
            for (const int fd : {child.OutputFd(), child.ErrorFd(), child.ProgressFd()}) {
                if (fd >= 0) {
                    waiting.push_back({fd, POLLIN, 0});
                    owners.push_back(&slot);
                }
            }
        }
        const std::size_t pipes = waiting.size();
        if (changeFd >= 0) {
            waiting.push_back({changeFd, POLLIN, 0});
        }
        const int ready = poll(waiting.data(), waiting.size(), SliceMs());
        // Asked whether or not the descriptor woke us: a library may have taken its notice in
        // the middle of another call (libusb handles its events inside every transfer).
        if (changeFd >= 0 && UsbBridge().WaitForBridgeChange(0)) {
            surveyDue = true;
        }
        if (ready <= 0) {
            return;
        }
        for (std::size_t i = 0; i < pipes; ++i) {
            if (waiting[i].revents == 0) {
                continue;
            }
            Slot& slot = *owners[i];
            Session& session = *slot.session;
            const int fd = waiting[i].fd;
            std::string& into = fd == session.child.OutputFd()  ? session.output
                                : fd == session.child.ErrorFd() ? session.errors
                                                                : session.progress;
            session.child.ReadFrom(fd, into);
            TakeProgress(slot);
            if (session.child.AllClosed()) {
                SessionEnded(slot);
            }
        }
    }

    // How long the loop may sleep: until a query's next step, the next slot due to be asked or
    // the next timed survey, at most a slice.
    int SliceMs() const {
        if (surveyDue) {
            return 0;
        }
        std::int64_t due = TheClock().NowMicros() + FOLLOW_SLICE_MS * 1000LL;
        if (changeFd < 0) {
            due = std::min(due, nextSurveyMicros);
        }
        const bool asking = stops.load() == 0;
        for (const auto& [place, slot] : slots) {
            if (slot.query) {
                due = std::min(due, slot.query->DueMicros());
            } else if (asking && slot.present && Asks(slot)) {
                due = std::min(due, slot.nextAskMicros);
            }
        }
        const std::int64_t untilDue = (due - TheClock().NowMicros() + 999) / 1000;
        return static_cast<int>(std::clamp<std::int64_t>(untilDue, 0, FOLLOW_SLICE_MS));
    }

    void TakeProgress(Slot& slot) {
        std::string& progress = slot.session->progress;
        for (std::size_t end = progress.find('\n'); end != std::string::npos;
             end = progress.find('\n')) {
            const std::optional<ProgressLine> line =
                ParseProgressLine(std::string_view(progress).substr(0, end));
            progress.erase(0, end + 1);
            if (!line) {
                continue;
            }
            if (line->kind == PROGRESS_STEP) {
                observer.StepChanged(slot.place, line->text);
            } else if (line->kind == PROGRESS_PERCENT) {
                observer.PercentChanged(slot.place, std::atoi(line->text.c_str()));
            }
        }
    }

    // A session's process has ended: the unit is asked what it holds now.
    void SessionEnded(Slot& slot) {
        const std::unique_ptr<Session> session = std::move(slot.session);
        const int code = session->child.Wait();
        const nlohmann::ordered_json report =
            nlohmann::ordered_json::parse(session->output, nullptr, false);
        std::string reason = report.is_object() ? LastLogLine(report) : std::string();
        if (reason.empty()) {
            reason = LastErrorLine(session->errors);
        }
        if (reason.empty()) {
            reason = "the session ended with exit code " + std::to_string(code);
        }
        slot.lastSession = {code, reason, session->kind};
        if (session->kind == SessionKind::Dongle) {
            DongleUpdated(slot);
            return;
        }
        slot.state = SlotState::Checking;
        if (!slot.present || !OpenPort(slot)) {
            EndUnit(slot, UnitOutcome::Fail, REASON_LEFT);
            return;
        }
        slot.query = std::make_unique<CUnitQuery>(*slot.port, TheClock().NowMicros());
    }

    // The unit's answer after its session: pass it, go on with its database, try again or fail
    // it.
    void AfterSession(Slot& slot, const UnitAnswer& answer) {
        const int code = slot.lastSession.code;
        std::string reason = slot.lastSession.reason;
        if (!answer.answered || answer.model != slot.pinned->model) {
            EndUnit(slot, UnitOutcome::Fail, code == EXIT_OK ? REASON_LEFT : reason);
            return;
        }
        slot.record.firmwareAfter = answer.versions.firmware;
        slot.record.databaseAfter = answer.versions.database;
        if (IsCurrent(slot, answer.versions)) {
            EndUnit(slot, UnitOutcome::Pass, "");
            return;
        }
        const bool firmwareCurrent = answer.versions.firmware == slot.pinned->version;
        if (code == EXIT_OK && firmwareCurrent && slot.pinned->database &&
            slot.lastSession.kind != SessionKind::Database) {
            StartSession(slot, SessionKind::Database);
            return;
        }
        if (code == EXIT_OK) {
            reason = "the target reports " + answer.versions.firmware + " after the session, not " +
                     slot.pinned->version;
        }
        if (slot.record.attempts <= profile.retries && stops.load() < 2) {
            StartSession(slot, firmwareCurrent && slot.pinned->database ? SessionKind::Database
                                                                        : SessionKind::Firmware);
            return;
        }
        EndUnit(slot, UnitOutcome::Fail, reason);
    }

    // The dongle's update has ended: a failed one fails the unit with its reason; after one that
    // succeeded the dongle is back at its place with its new identity, and the unit's own
    // session starts.
    void DongleUpdated(Slot& slot) {
        slot.dongleFirst = false;
        slot.state = SlotState::Ended;
        if (slot.lastSession.code != EXIT_OK) {
            EndUnit(slot, UnitOutcome::Fail, REASON_DONGLE_UPDATE_FAILED + slot.lastSession.reason);
            return;
        }
        slot.record.dongleUpdated = true;
        const std::optional<std::string> serial = SerialAt(slot.place);
        if (!serial || stops.load() >= 2) {
            EndUnit(slot, UnitOutcome::Fail, serial ? REASON_STOPPED : REASON_LEFT);
            return;
        }
        slot.serial = *serial;
        slot.record.serial = *serial;
        StartSession(slot, UnitSessionKind(slot));
    }

    void EndUnit(Slot& slot, UnitOutcome outcome, const std::string& reason) {
        slot.state = slot.state == SlotState::Held ? SlotState::Held : SlotState::Ended;
        slot.record.outcome = outcome;
        slot.record.reason = reason;
        slot.record.seconds = SecondsSince(slot.unitStartMicros);
        (outcome == UnitOutcome::Pass      ? counts.pass
         : outcome == UnitOutcome::Skipped ? counts.skipped
                                           : counts.fail)++;
        KeepUnitRecord(slot.record);
        observer.UnitEnded(slot.record, counts);
    }

    StationProfile profile;
    StationSettings settings;
    IStationObserver& observer;
    std::atomic<int>& stops;
    std::map<std::string, Slot> slots;  // by place
    StationCounts counts;
    // The library's notice of a changed bus; without one, the bus is surveyed on a timer.
    const int changeFd = UsbBridge().BridgeChangeFd();
    bool surveyDue = true;
    std::int64_t nextSurveyMicros = 0;
};

CStation::CStation(StationProfile profile, StationSettings settings, IStationObserver& observer)
    : engine(std::make_unique<CStationEngine>(std::move(profile), std::move(settings), observer,
                                              stopRequests)) {}

CStation::~CStation() = default;

int CStation::Run() {
    return engine->Run();
}

void CStation::RequestStop() {
    stopRequests.fetch_add(1);
}

StationCounts CStation::Counts() const {
    return engine->Counts();
}
