// The station engine in this process, on a scratch simulator behind a library that changes the
// bus at one chosen call, as another dongle's departure or reset does at any moment: a slot must
// never ask, nor record, the dongle that took its number.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/usblink/ForwardingUsbBridge.h"
#include "platform/usblink/sim/SimUsbBridge.h"
#include "quillon/station/Station.h"
#include "sim/SimStateFile.h"
#include "tests/support/TempDir.h"

namespace {
using Json = nlohmann::json;

// Long enough for a loaded sanitizer run; a record comes within a second.
constexpr auto RECORD_DEADLINE = std::chrono::seconds(30);
// Three rounds of asking the slots: a second record of a unit would come within them.
constexpr auto AFTER_RECORD = std::chrono::milliseconds(1500);

// The simulated library; once armed, the first time the chosen call comes, the change is made
// to the bus before the call goes on.
class CBusChangingBridge final : public CForwardingUsbBridge {
public:
    enum class At { Open, SerialRead };

    CBusChangingBridge(IUsbBridgeLibrary& inner, At at) : CForwardingUsbBridge(inner), at(at) {}

    // From any thread.
    void Arm(std::function<void()> changeThen) {
        std::lock_guard lock(mutex);
        change = std::move(changeThen);
    }

    int GetProductString(std::uint32_t device, char* buffer, std::uint8_t kind) override {
        if (kind == BRIDGE_SERIAL_NUMBER) {
            ChangeAt(At::SerialRead);
        }
        return inner.GetProductString(device, buffer, kind);
    }
    int Open(std::uint32_t device, BridgeHandle* handle) override {
        ChangeAt(At::Open);
        return inner.Open(device, handle);
    }

private:
    void ChangeAt(At call) {
        std::function<void()> now;
        {
            std::lock_guard lock(mutex);
            if (call == at) {
                now = std::exchange(change, nullptr);
            }
        }
        if (now) {
            now();
        }
    }

    At at;
    std::mutex mutex;
    std::function<void()> change;
};

class CRecords final : public IStationObserver {
public:
    void UnitEnded(const UnitRecord& record, const StationCounts&) override {
        std::lock_guard lock(mutex);
        records.push_back(record);
    }
    std::vector<UnitRecord> Taken() {
        std::lock_guard lock(mutex);
        return records;
    }

private:
    std::mutex mutex;
    std::vector<UnitRecord> records;
};

// The records of units, as the station ends them.
std::vector<UnitRecord> AwaitRecords(CRecords& records, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + RECORD_DEADLINE;
    while (records.Taken().size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return records.Taken();
}

Json Unit(const std::string& serial, const std::string& firmware) {
    return {{"serial", serial},
            {"target", {{"model", "KM7-HS21"}, {"bootloader", "r6"}, {"firmware", firmware}}}};
}

StationProfile Profile() {
    StationProfile profile;
    profile.station = "line-3";
    PinnedModel pinned;
    pinned.model = "KM7-HS21";
    pinned.version = "1.05";
    pinned.firmware.name = "KM7-HS21-1.05.kmx";
    profile.models.emplace(pinned.model, pinned);
    return profile;
}

// Two dongles, each with a unit that holds the pinned version already (a pass, no session); the
// first is unplugged at the chosen call, so the second takes its number.
TEST(StationEngine, ARenumberedBusNeverMakesASlotAskOrRecordAnotherDongle) {
    const struct {
        const char* name;
        CBusChangingBridge::At at;
    } cases[] = {
        {"between the look-up and the open", CBusChangingBridge::At::Open},
        {"between the survey's listing and its serial read", CBusChangingBridge::At::SerialRead},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        CTempDir dir;
        setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
        const std::string statePath = dir.File("bramlet.json");
        CSimStateFile state(statePath);
        ASSERT_EQ(state.Modify([](Json& root) {
            root["dongles"] = {Unit("0020000001", "1.05"), Unit("0020000002", "1.05")};
        }),
                  SIM_FILE_OK);
        CSimUsbBridge simulator(statePath);
        CBusChangingBridge library(simulator, each.at);
        library.Arm([&] { state.ModifyDongle(0, [](Json& entry) { entry["attached"] = false; }); });
        InstallUsbBridge(&library);
        CRecords records;
        CStation station(Profile(), {}, records);
        std::thread runner([&station] { station.Run(); });

        AwaitRecords(records, 1);
        std::this_thread::sleep_for(AFTER_RECORD);
        station.RequestStop();
        runner.join();
        InstallUsbBridge(nullptr);

        const std::vector<UnitRecord> taken = records.Taken();
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].place, "sim:2");
        EXPECT_EQ(taken[0].serial, "0020000002");
        EXPECT_EQ(taken[0].outcome, UnitOutcome::Pass);
    }
}

// Two units ended on their slots; a third dongle plugged in makes the station survey the bus, and
// the first dongle leaves while the survey reads the serial numbers: the second slot must keep
// its unit, not take the third dongle's serial number and count its unit again.
TEST(StationEngine, ASurveyTornByADepartureNeverCountsAnEndedUnitAgain) {
    CTempDir dir;
    setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
    const std::string statePath = dir.File("bramlet.json");
    CSimStateFile state(statePath);
    ASSERT_EQ(state.Modify([](Json& root) {
        root["dongles"] = {Unit("0020000001", "1.05"), Unit("0020000002", "1.05")};
    }),
              SIM_FILE_OK);
    CSimUsbBridge simulator(statePath);
    CBusChangingBridge library(simulator, CBusChangingBridge::At::SerialRead);
    InstallUsbBridge(&library);
    CRecords records;
    CStation station(Profile(), {}, records);
    std::thread runner([&station] { station.Run(); });

    ASSERT_EQ(AwaitRecords(records, 2).size(), 2u);
    library.Arm([&] { state.ModifyDongle(0, [](Json& entry) { entry["attached"] = false; }); });
    // A dongle without a unit: it never has a record of its own.
    ASSERT_EQ(state.Modify([](Json& root) {
        root["dongles"].push_back({{"serial", "0020000003"}, {"target", Json::object()}});
    }),
              SIM_FILE_OK);
    std::this_thread::sleep_for(AFTER_RECORD);
    station.RequestStop();
    runner.join();
    InstallUsbBridge(nullptr);

    std::vector<std::string> serials;
    for (const UnitRecord& record : records.Taken()) {
        serials.push_back(record.serial + " at " + record.place);
    }
    std::sort(serials.begin(), serials.end());
    const std::vector<std::string> expected = {"0020000001 at sim:1", "0020000002 at sim:2"};
    EXPECT_EQ(serials, expected);
}

}  // namespace
