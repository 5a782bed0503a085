// Benchmark of the production station on the simulated Bramlet, on the real clock at 57600 baud:
// 16 slots, 200 units plugged in at random moments (each a dongle with its target, taken off a
// moment after it ended). The goals: every unit exactly one record in the history; the median
// time from a plug to the station's first request to that target (the fall of GPIO2 that asks
// for its report) at most 300 ms; at most 2 % of one core per active slot (the station and the
// sessions it runs, over the time units are on their slots; the bench's own thread, which plays
// the operator, is not counted) and 0.5 % with all 16 slots idle;
// resident memory grows by at most 1 MB from the first unit to the last. Each figure is a
// counter, and the run is marked as an error when a goal is missed.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "platform/usblink/ForwardingUsbBridge.h"
#include "platform/usblink/sim/SimUsbBridge.h"
#include "quillon/history/HistoryFile.h"
#include "quillon/station/Sha256.h"
#include "quillon/station/Station.h"
#include "sim/SimStateFile.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string SAMPLES = QUILLON_SAMPLES_DIR;
const std::string MODEL = "KM7-HS21";
const std::string FIRMWARE_NAME = "KM7-HS21-1.05.kmx";
const std::string FIRMWARE = SAMPLES + "/Vellmar/UpdateFiles/KM7-HS21/" + FIRMWARE_NAME;
const std::string STATION = "bench";

constexpr int SLOTS = 16;
constexpr int UNITS = 200;
constexpr unsigned SEED = 20261213;
// An operator's rhythm: a unit is taken off this long after its slot shows the outcome, and the
// next one plugged into the free slot this long after that.
constexpr int MIN_HOLD_MS = 100;
constexpr int MAX_HOLD_MS = 1000;
constexpr int MIN_GAP_MS = 200;
constexpr int MAX_GAP_MS = 3000;
constexpr int IDLE_SECONDS = 10;
constexpr auto TICK = std::chrono::milliseconds(10);
constexpr auto SETTLE = std::chrono::seconds(2);  // for the station to see the idle slots
// A unit on its slot this long without an outcome is one the station never took up: the run ends
// there rather than wait for it for ever.
constexpr auto STALL = std::chrono::seconds(60);

constexpr double MAX_MEDIAN_FIRST_REQUEST_MS = 300;
constexpr double MAX_CORE_SHARE_PER_ACTIVE_SLOT = 0.02;
constexpr double MAX_CORE_SHARE_IDLE = 0.005;
constexpr double MAX_RSS_GROWTH_KB = 1024;

constexpr std::uint8_t GPIO2 = 0x04;

// The units, in the proportions a line sees them: most need the update, some hold the pinned
// version already, some are a model outside the profile or newer than the pin.
struct UnitKind {
    int weight;
    const char* model;
    const char* firmware;
};
constexpr UnitKind UNIT_KINDS[] = {
    {14, "KM7-HS21", "1.04"},
    {3, "KM7-HS21", "1.05"},
    {2, "KM8-HS43", "2.00"},
    {1, "KM7-HS21", "1.09"},
};

// The station's thread and the sessions' processes it has ended.
double CpuSeconds(std::thread& station) {
    clockid_t clock = 0;
    timespec thread = {};
    if (pthread_getcpuclockid(station.native_handle(), &clock) == 0) {
        clock_gettime(clock, &thread);
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return static_cast<double>(thread.tv_sec) + static_cast<double>(thread.tv_nsec) / 1e9 +
           seconds(children.ru_utime) + seconds(children.ru_stime);
}

double ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atof(line.c_str() + 6);
        }
    }
    return 0;
}

double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The simulated library, noting when the station first asks each opened dongle's target for its
// report: the first fall of GPIO2 on a handle.
class CTimedBridge final : public CForwardingUsbBridge {
public:
    explicit CTimedBridge(IUsbBridgeLibrary& inner) : CForwardingUsbBridge(inner) {}

    // The first requests since the last call, by place.
    std::multimap<std::string, Clock::time_point> TakeFirstRequests() {
        std::lock_guard lock(mutex);
        return std::exchange(firstRequests, {});
    }

    int Open(std::uint32_t device, BridgeHandle* handle) override {
        char place[BRIDGE_PRODUCT_STRING_SIZE] = {};
        inner.GetProductString(device, place, BRIDGE_LINK_NAME);
        const int status = inner.Open(device, handle);
        if (status == BRIDGE_SUCCESS) {
            std::lock_guard lock(mutex);
            unasked[*handle] = place;
        }
        return status;
    }
    int Close(BridgeHandle handle) override {
        std::lock_guard lock(mutex);
        unasked.erase(handle);
        return inner.Close(handle);
    }
    int WriteLatch(BridgeHandle handle, std::uint8_t mask, std::uint8_t value) override {
        if ((mask & GPIO2) != 0 && (value & GPIO2) == 0) {
            std::lock_guard lock(mutex);
            const auto found = unasked.find(handle);
            if (found != unasked.end()) {
                firstRequests.emplace(found->second, Clock::now());
                unasked.erase(found);
            }
        }
        return inner.WriteLatch(handle, mask, value);
    }

private:
    std::mutex mutex;
    std::map<BridgeHandle, std::string> unasked;  // open handles not asked yet, with their place
    std::multimap<std::string, Clock::time_point> firstRequests;
};

// What the bench needs to hear of the station, from the station's thread.
class CUnitWatch final : public IStationObserver {
public:
    void UnitArrived(const std::string& place, const std::string&) override {
        std::lock_guard lock(mutex);
        arrived[place] = Clock::now();
    }
    void UnitEnded(const UnitRecord& record, const StationCounts&) override {
        std::lock_guard lock(mutex);
        const auto found = arrived.find(record.place);
        if (found != arrived.end()) {
            activeSeconds += std::chrono::duration<double>(Clock::now() - found->second).count();
            arrived.erase(found);
        }
        ended.push_back(record);
    }

    std::vector<UnitRecord> TakeEnded() {
        std::lock_guard lock(mutex);
        return std::exchange(ended, {});
    }
    double ActiveSeconds() {
        std::lock_guard lock(mutex);
        return activeSeconds;
    }

private:
    std::mutex mutex;
    std::map<std::string, Clock::time_point> arrived;
    std::vector<UnitRecord> ended;
    double activeSeconds = 0;  // summed over units, from arrival to outcome
};

std::filesystem::path WriteProfile(const std::filesystem::path& folder) {
    std::filesystem::copy_file(FIRMWARE, folder / FIRMWARE_NAME,
                               std::filesystem::copy_options::overwrite_existing);
    std::ifstream file(FIRMWARE, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    const nlohmann::json profile = {
        {"station", STATION},
        {"models",
         {{MODEL, {{"firmware", FIRMWARE_NAME}, {"sha256", Sha256Hex(bytes)}, {"version", "1.05"}}}}},
        {"jobs", SLOTS}};
    const std::filesystem::path path = folder / "profile.json";
    std::ofstream(path) << profile.dump();
    return path;
}

// Every slot's dongle, none plugged in.
void WriteEmptySlots(const std::filesystem::path& stateFile) {
    nlohmann::json dongles = nlohmann::json::array();
    for (int slot = 0; slot < SLOTS; ++slot) {
        dongles.push_back({{"attached", false}});
    }
    std::ofstream(stateFile) << nlohmann::json{{"dongles", dongles}}.dump();
}

void SetSlot(CSimStateFile& state, int slot, bool attached, const nlohmann::json& target,
             const std::string& serial) {
    state.ModifyDongle(static_cast<std::size_t>(slot), [&](nlohmann::json& entry) {
        entry["attached"] = attached;
        entry["target"] = target;
        entry["serial"] = serial;
    });
}

// Every unit comes on a dongle of its own serial number, so that its record names it.
std::string UnitSerial(int unit) {
    return "0029" + std::to_string(1000000 + unit);
}

// One slot as the operator works it.
struct SlotPlan {
    enum class Step { Free, Plugged, Ended } step = Step::Free;
    Clock::time_point due;  // of the next plug (Free) or unplug (Ended)
    Clock::time_point plugged;
    bool asked = false;  // the station's first request to this unit is counted
};

struct Figures {
    std::vector<double> firstRequestMs;
    double activeCpuSeconds = 0;
    double activeSlotSeconds = 0;
    double idleCoreShare = 0;
    double rssGrowthKb = 0;
    std::multiset<std::string> plugged;  // each unit's dongle serial, one per unit
    std::multiset<std::string> recorded;  // the dongle serials of the station's records
    int stalled = 0;  // units left without an outcome
    double wallSeconds = 0;
};

// Plugs UNITS units into the slots at random moments until each has ended and been taken off.
void PlugUnits(CSimStateFile& state, CUnitWatch& watch, CTimedBridge& timed, Figures& figures) {
    std::mt19937 random(SEED);
    std::uniform_int_distribution<int> hold(MIN_HOLD_MS, MAX_HOLD_MS);
    std::uniform_int_distribution<int> gap(MIN_GAP_MS, MAX_GAP_MS);
    std::vector<int> weights;
    for (const UnitKind& kind : UNIT_KINDS) {
        weights.push_back(kind.weight);
    }
    std::discrete_distribution<std::size_t> kinds(weights.begin(), weights.end());
    std::vector<SlotPlan> slots(SLOTS);
    for (SlotPlan& slot : slots) {
        slot.due = Clock::now() + std::chrono::milliseconds(gap(random));
    }
    std::map<std::string, int> slotOfPlace;
    for (int slot = 0; slot < SLOTS; ++slot) {
        slotOfPlace[SimLinkName(static_cast<std::size_t>(slot))] = slot;
    }
    int plugged = 0;
    int takenOff = 0;
    while (takenOff + figures.stalled < UNITS) {
        const Clock::time_point now = Clock::now();
        figures.stalled = static_cast<int>(std::count_if(
            slots.begin(), slots.end(), [now](const SlotPlan& plan) {
                return plan.step == SlotPlan::Step::Plugged && now - plan.plugged > STALL;
            }));
        if (figures.stalled == SLOTS) {
            break;
        }
        for (int slot = 0; slot < SLOTS; ++slot) {
            SlotPlan& plan = slots[slot];
            if (plan.step == SlotPlan::Step::Free && plugged < UNITS && now >= plan.due) {
                const UnitKind& kind = UNIT_KINDS[kinds(random)];
                const std::string serial = UnitSerial(plugged);
                SetSlot(state, slot, true, {{"model", kind.model}, {"firmware", kind.firmware}},
                        serial);
                figures.plugged.insert(serial);
                plan.plugged = Clock::now();
                plan.step = SlotPlan::Step::Plugged;
                plan.asked = false;
                ++plugged;
            } else if (plan.step == SlotPlan::Step::Ended && now >= plan.due) {
                SetSlot(state, slot, false, nlohmann::json::object(), "");
                plan.step = SlotPlan::Step::Free;
                plan.due = Clock::now() + std::chrono::milliseconds(gap(random));
                ++takenOff;
            }
        }
        for (const auto& [place, when] : timed.TakeFirstRequests()) {
            SlotPlan& plan = slots[slotOfPlace.at(place)];
            if (plan.step == SlotPlan::Step::Plugged && !plan.asked && when >= plan.plugged) {
                figures.firstRequestMs.push_back(Ms(when - plan.plugged));
                plan.asked = true;
            }
        }
        for (const UnitRecord& record : watch.TakeEnded()) {
            SlotPlan& plan = slots[slotOfPlace.at(record.place)];
            plan.step = SlotPlan::Step::Ended;
            plan.due = Clock::now() + std::chrono::milliseconds(hold(random));
        }
        std::this_thread::sleep_for(TICK);
    }
}

// The dongle serials of the station's unit records in the history (the sessions' own records lie
// beside them).
void CollectRecords(Figures& figures) {
    for (const nlohmann::ordered_json& record : ReadHistory(HistoryFilePath()).records) {
        if (record.value("station", "") == STATION) {
            figures.recorded.insert(record.value("serial", ""));
        }
    }
}

void BM_Station(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "quillon-bench-station";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The history goes into the bench's own folder; the sessions' processes inherit both.
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const std::filesystem::path stateFile = folder / "bramlet.json";
    setenv("BRAMLET_SIMULATOR", stateFile.c_str(), 1);
    WriteEmptySlots(stateFile);
    auto loaded = LoadStationProfile(WriteProfile(folder));
    if (const std::string* reason = std::get_if<std::string>(&loaded)) {
        state.SkipWithError(reason->c_str());
        return;
    }
    StationProfile copies;
    copies.copies = std::get<StationProfile>(loaded).copies;

    CSimUsbBridge simulator(stateFile.string());
    CTimedBridge timed(simulator);
    InstallUsbBridge(&timed);
    CUnitWatch watch;
    CSimStateFile stateWriter(stateFile.string());
    Figures figures;
    for (auto _ : state) {
        CStation station(std::move(std::get<StationProfile>(loaded)),
                         {.sessionProgram = QUILLON_CLI_PATH}, watch);
        std::thread runner([&station] { station.Run(); });

        // All slots idle: dongles without a unit.
        for (int slot = 0; slot < SLOTS; ++slot) {
            SetSlot(stateWriter, slot, true, nlohmann::json::object(), UnitSerial(-1 - slot));
        }
        std::this_thread::sleep_for(SETTLE);
        const double idleCpu = CpuSeconds(runner);
        std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
        figures.idleCoreShare = (CpuSeconds(runner) - idleCpu) / IDLE_SECONDS;
        for (int slot = 0; slot < SLOTS; ++slot) {
            SetSlot(stateWriter, slot, false, nlohmann::json::object(), "");
        }
        std::this_thread::sleep_for(SETTLE);
        timed.TakeFirstRequests();

        const double rssBefore = ResidentKb();
        const double cpuBefore = CpuSeconds(runner);
        const Clock::time_point start = Clock::now();
        PlugUnits(stateWriter, watch, timed, figures);
        figures.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        figures.activeCpuSeconds = CpuSeconds(runner) - cpuBefore;
        figures.activeSlotSeconds = watch.ActiveSeconds();
        figures.rssGrowthKb = ResidentKb() - rssBefore;
        station.RequestStop();
        runner.join();
        state.SetIterationTime(figures.wallSeconds);
    }
    InstallUsbBridge(nullptr);
    RemoveCopies(copies);
    CollectRecords(figures);

    std::vector<double>& latencies = figures.firstRequestMs;
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    const double sharePerActiveSlot =
        figures.activeSlotSeconds > 0 ? figures.activeCpuSeconds / figures.activeSlotSeconds : 0;
    state.counters["units"] = UNITS;
    state.counters["records"] = static_cast<double>(figures.recorded.size());
    state.counters["asked_units"] = static_cast<double>(latencies.size());
    state.counters["median_first_request_ms"] = median;
    state.counters["max_first_request_ms"] = latencies.empty() ? 0 : latencies.back();
    state.counters["core_pct_per_active_slot"] = 100 * sharePerActiveSlot;
    state.counters["core_pct_idle_16_slots"] = 100 * figures.idleCoreShare;
    state.counters["rss_growth_kb"] = figures.rssGrowthKb;
    state.counters["wall_s"] = figures.wallSeconds;
    state.counters["units_without_outcome"] = figures.stalled;
    // The figures also when a goal is missed (the counters are then not printed).
    for (const auto& [name, value] : state.counters) {
        std::fprintf(stderr, "%s: %g\n", name.c_str(), static_cast<double>(value));
    }
    const std::set<std::string> distinct(figures.recorded.begin(), figures.recorded.end());
    if (figures.recorded != figures.plugged || distinct.size() != figures.recorded.size()) {
        state.SkipWithError("not every unit has exactly one record");
    } else if (latencies.size() != static_cast<std::size_t>(UNITS)) {
        state.SkipWithError("the station did not ask every unit plugged in");
    } else if (median > MAX_MEDIAN_FIRST_REQUEST_MS) {
        state.SkipWithError("the median time from plug to first request is over 300 ms");
    } else if (sharePerActiveSlot > MAX_CORE_SHARE_PER_ACTIVE_SLOT) {
        state.SkipWithError("an active slot took more than 2 % of a core");
    } else if (figures.idleCoreShare > MAX_CORE_SHARE_IDLE) {
        state.SkipWithError("16 idle slots took more than 0.5 % of a core");
    } else if (figures.rssGrowthKb > MAX_RSS_GROWTH_KB) {
        state.SkipWithError("resident memory grew by more than 1 MB");
    }
}
BENCHMARK(BM_Station)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
