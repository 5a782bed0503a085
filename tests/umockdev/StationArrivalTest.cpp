// The station engine on real libusb against emulated chips: a dongle plugged in becomes a slot at
// its place, and taken off, its slot goes; both reach the station through libusb hotplug. The
// emulated chips have no target behind them, so every slot stays idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/usblink/UsbBridgeFactory.h"
#include "quillon/station/Station.h"
#include "tests/support/TempDir.h"
#include "tests/umockdev/UsbTestbed.h"

namespace {

// Long enough for a loaded sanitizer run.
constexpr auto EVENT_DEADLINE = std::chrono::seconds(20);

class CSlotEvents final : public IStationObserver {
public:
    void SlotAppeared(const std::string& place, const std::string& serial) override {
        Add("appeared " + place + " " + serial);
    }
    void SlotGone(const std::string& place) override { Add("gone " + place); }

    // True once the event has come.
    bool Await(const std::string& event) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, EVENT_DEADLINE, [&] {
            return std::find(events.begin(), events.end(), event) != events.end();
        });
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex);
        return events;
    }

private:
    void Add(const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
};

TEST(StationArrival, ADonglePluggedInAndTakenOffComesAndGoesAsItsSlot) {
    unsetenv("BRAMLET_SIMULATOR");
    CTempDir state;
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    CUsbTestbed bus;
    const std::unique_ptr<IUsbBridgeLibrary> library = CreateUsbBridgeLibrary();
    InstallUsbBridge(library.get());
    StationProfile profile;
    profile.station = "line-3";
    CSlotEvents events;
    CStation station(std::move(profile), {}, events);
    std::thread runner([&station] { station.Run(); });

    CEmulatedCp210x& chip = bus.Plug();
    EXPECT_TRUE(events.Await("appeared 1-2 0010000001"));
    bus.Unplug(chip);
    EXPECT_TRUE(events.Await("gone 1-2"));

    station.RequestStop();
    runner.join();
    InstallUsbBridge(nullptr);
    const std::vector<std::string> expected = {"appeared 1-2 0010000001", "gone 1-2"};
    EXPECT_EQ(events.Events(), expected);
}

}  // namespace
