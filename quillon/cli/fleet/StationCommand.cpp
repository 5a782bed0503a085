// The station's board, event lines and records on a terminal, and its stop by signal.
#include "quillon/cli/fleet/StationCommand.h"

#include <csignal>
#include <map>
#include <ostream>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/text/ControlEscape.h"
#include "quillon/history/SessionRecord.h"
#include "quillon/station/Station.h"

namespace {
// The board is drawn again at most this often.
constexpr std::int64_t REDRAW_MICROS = 100'000;
// A percent line is printed (without a board) each time the transfer has gone this much further.
constexpr int PERCENT_LINE_STEP = 10;
constexpr const char* NONE = "-";

CStation* runningStation = nullptr;

extern "C" void OnStopSignal(int) {
    if (runningStation != nullptr) {
        runningStation->RequestStop();
    }
}

std::string CountsText(const StationCounts& counts) {
    return std::to_string(counts.pass) + " pass, " + std::to_string(counts.fail) + " fail, " +
           std::to_string(counts.skipped) + " skipped";
}

std::string OutcomeText(const UnitRecord& record) {
    std::string text(UnitOutcomeWord(record.outcome));
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return record.reason.empty() ? text : text + ": " + EscapeControls(record.reason);
}

struct SlotLine {
    std::string serial;
    std::string model;
    std::string step;
    int percent = -1;
    std::string outcome;
};

// The slots as a block of lines kept current in place on a terminal; one line per event
// elsewhere. With --json, each unit's record on its own stream when it ends.
class CStationPrinter final : public IStationObserver {
public:
    CStationPrinter(std::ostream& board, std::ostream* records, bool terminal, std::string station)
        : board(board), records(records), terminal(terminal), station(std::move(station)) {}

    void SlotAppeared(const std::string& place, const std::string& serial) override {
        slots[place].serial = serial;
        Event(place, "dongle " + EscapeControls(serial) + " appeared");
    }
    void SlotGone(const std::string& place) override {
        slots.erase(place);
        Event(place, "dongle gone");
    }
    void UnitArrived(const std::string& place, const std::string& model) override {
        SlotLine& slot = slots[place];
        slot = {slot.serial, model, "", -1, ""};
        Event(place,
              "unit " + (model.empty() ? std::string("?") : EscapeControls(model)) + " arrived");
    }
    void StepChanged(const std::string& place, const std::string& step) override {
        slots[place].step = step;
        Event(place, EscapeControls(step));
    }
    void PercentChanged(const std::string& place, int percent) override {
        SlotLine& slot = slots[place];
        const bool line = percent / PERCENT_LINE_STEP != slot.percent / PERCENT_LINE_STEP;
        slot.percent = percent;
        if (line) {
            Event(place, std::to_string(percent) + "%");
        } else {
            Draw(false);
        }
    }
    void UnitEnded(const UnitRecord& record, const StationCounts& now) override {
        counts = now;
        SlotLine& slot = slots[record.place];
        slot.outcome = OutcomeText(record);
        slot.step.clear();
        if (records != nullptr) {
            *records << JsonText(UnitRecordJson(record)) << "\n" << std::flush;
        }
        Event(record.place, slot.outcome + " (" + CountsText(counts) + ")");
    }
    void UnitLeft(const std::string& place) override {
        SlotLine& slot = slots[place];
        slot = {slot.serial, "", "", -1, ""};
        Event(place, "unit removed");
    }
    void Stopping(bool second) override {
        Event("",
              second ? "stopping the running sessions" : "no new unit; running sessions finish");
    }

    void Summary() {
        Draw(true);
        board << "Station " << EscapeControls(station) << ": " << CountsText(counts) << "\n"
              << std::flush;
    }

private:
    void Event(const std::string& place, const std::string& text) {
        if (terminal) {
            Draw(true);
            return;
        }
        board << (place.empty() ? std::string("station") : place) << ": " << text << "\n"
              << std::flush;
    }

    void Draw(bool force) {
        if (!terminal) {
            return;
        }
        const std::int64_t now = TheClock().NowMicros();
        if (!force && now - drawnAt < REDRAW_MICROS) {
            return;
        }
        drawnAt = now;
        if (drawnLines > 0) {
            board << "\033[" << drawnLines << "A";
        }
        int lines = 0;
        for (const auto& [place, slot] : slots) {
            board << "\r\033[K" << place << "  "
                  << (slot.serial.empty() ? NONE : EscapeControls(slot.serial)) << "  "
                  << (slot.model.empty() ? NONE : EscapeControls(slot.model)) << "  "
                  << (slot.step.empty() ? NONE : EscapeControls(slot.step)) << "  "
                  << (slot.percent >= 0 ? std::to_string(slot.percent) + "%" : NONE) << "  "
                  << (slot.outcome.empty() ? NONE : slot.outcome) << "\n";
            ++lines;
        }
        board << "\r\033[K" << CountsText(counts) << "\n";
        ++lines;
        // Lines of slots that went away are cleared.
        for (int extra = lines; extra < drawnLines; ++extra) {
            board << "\r\033[K\n";
            ++lines;
        }
        drawnLines = lines;
        board << std::flush;
    }

    std::ostream& board;
    std::ostream* records;
    bool terminal;
    std::string station;
    std::map<std::string, SlotLine> slots;
    StationCounts counts;
    std::int64_t drawnAt = 0;
    int drawnLines = 0;
};
}  // namespace

int RunStation(const CliOptions& options, StationProfile profile, const std::string& program,
               std::ostream& out, std::ostream& err, bool terminal) {
    CStationPrinter printer(options.json ? err : out, options.json ? &out : nullptr, terminal,
                            profile.station);
    StationProfile kept;
    kept.copies = profile.copies;
    CStation station(std::move(profile), StationSettings{program}, printer);
    runningStation = &station;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInterrupt = {};
    struct sigaction oldTerminate = {};
    sigaction(SIGINT, &action, &oldInterrupt);
    sigaction(SIGTERM, &action, &oldTerminate);
    const int code = station.Run();
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGTERM, &oldTerminate, nullptr);
    runningStation = nullptr;
    printer.Summary();
    RemoveCopies(kept);
    return code;
}
