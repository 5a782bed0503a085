// A bridge configuration library that records every call with its arguments and the clock time,
// answers each operation with a status chosen by the test, and behaves as one chip: Set calls
// store values, Reset shows them (or the chip does not come back), Get calls report them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/bridgeconfig/BridgeConfigLibrary.h"

class CRecordingBridgeConfig final : public IBridgeConfigLibrary {
public:
    // The handle Open hands out; recorded as "h", the invalid handle as "invalid".
    static constexpr BridgeConfigHandle OPEN_HANDLE = 7;

    // Devices counted; device i sits at "1-<i+1>".
    std::uint32_t numDevices = 1;
    // Status per operation name; operations not listed succeed.
    std::map<std::string, int> statusOf;
    // Status per operation name once the chip was reset, before statusOf.
    std::map<std::string, int> statusAfterReset;
    // How many times an operation answers the status above before it succeeds; always when
    // not listed.
    std::map<std::string, int> failingTimes;
    // Set operations that answer success and store nothing, as a chip that dropped the write.
    std::set<std::string> silent;
    // Whether the chip enumerates again after a reset that changed what it shows.
    bool comesBack = true;
    // Whether SetPortConfig stores a configuration other than the one held.
    bool writesPortConfig = true;
    // Places that differ from "1-<i+1>", by device index.
    std::map<std::uint32_t, std::string> placeOf;
    // Where every Open lands when set, whatever index it names and whatever place it keeps to: the
    // bus changed between the listing and the open, and the library did not see it.
    std::optional<std::string> opensElsewhere;
    // The place Open and HoldDongle keep to, once the run named it.
    std::optional<std::string> keptPlace;
    // A place another program's claim holds, and who: PlaceHeldBy names it.
    std::pair<std::string, std::string> heldByOther;
    // Who another program's claim names, reported after a failed Open or HoldDongle.
    std::optional<std::string> inUse;
    // Bridges that are not a Bramlet, besides the devices, for SurveyBridges.
    std::vector<BridgeSighting> others;

    // What the chip shows on the bus; by default nothing a parameters file would ask for.
    struct ChipValues {
        std::uint16_t vid = 0;
        std::uint16_t pid = 0;
        std::string serial;
        std::uint8_t power = 0;
        std::uint16_t version = 0;
        std::string product;
        BridgePortConfig port;
        std::uint8_t partNumber = 0x03;  // CP2103, a part whose configuration is written
        std::uint8_t lockByte = CONFIG_UNLOCKED;

        bool operator==(const ChipValues&) const = default;
    };
    ChipValues held;
    // What the chip stores, shown from its next reset.
    ChipValues stored;

    struct Call {
        std::string text;
        std::int64_t atMillis;
    };
    std::vector<Call> calls;

    std::vector<std::string> CallTexts() const;

    int GetNumDevices(std::uint32_t* count) override;
    int SurveyBridges(std::vector<BridgeSighting>* bridges) override;
    int GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint32_t kind) override;
    int Open(std::uint32_t deviceIndex, BridgeConfigHandle* handle) override;
    int Close(BridgeConfigHandle handle) override;
    int GetDeviceVid(BridgeConfigHandle handle, std::uint16_t* vid) override;
    int GetDevicePid(BridgeConfigHandle handle, std::uint16_t* pid) override;
    int GetDeviceSerialNumber(BridgeConfigHandle handle, char* buffer, std::uint8_t* length,
                              bool isAscii) override;
    int GetDeviceProductString(BridgeConfigHandle handle, char* buffer, std::uint8_t* length,
                               bool isAscii) override;
    int GetMaxPower(BridgeConfigHandle handle, std::uint8_t* power) override;
    int GetDeviceVersion(BridgeConfigHandle handle, std::uint16_t* version) override;
    int GetPartNumber(BridgeConfigHandle handle, std::uint8_t* partNumber) override;
    int GetLockByte(BridgeConfigHandle handle, std::uint8_t* lock) override;
    int GetPortConfig(BridgeConfigHandle handle, BridgePortConfig* config) override;
    bool WritesPortConfig() const override { return writesPortConfig; }
    int SetMaxPower(BridgeConfigHandle handle, std::uint8_t power) override;
    int SetDeviceVersion(BridgeConfigHandle handle, std::uint16_t version) override;
    int SetProductString(BridgeConfigHandle handle, const char* text, std::uint8_t length,
                         bool isAscii) override;
    int SetPortConfig(BridgeConfigHandle handle, const BridgePortConfig* config) override;
    int SetVid(BridgeConfigHandle handle, std::uint16_t vid) override;
    int SetPid(BridgeConfigHandle handle, std::uint16_t pid) override;
    int SetSerialNumber(BridgeConfigHandle handle, const char* text, std::uint8_t length,
                        bool isAscii) override;
    int Reset(BridgeConfigHandle handle) override;
    void KeepToPlace(const std::string& place) override { keptPlace = place; }
    int HoldDongle(std::uint32_t deviceIndex) override;
    void ReleaseDongle() override;
    std::optional<std::string> OpenRefusedInUse() const override { return inUse; }
    std::optional<std::string> PlaceHeldBy(const std::string& place) const override {
        return place == heldByOther.first ? std::optional<std::string>(heldByOther.second)
                                          : std::nullopt;
    }
    std::optional<std::string> HeldPlace() const override { return heldPlace; }
    std::optional<std::string> OpenedPlace(BridgeConfigHandle) const override {
        return openedPlace;
    }

private:
    std::string PlaceAt(std::uint32_t deviceIndex) const;
    std::optional<std::string> heldPlace;
    std::optional<std::string> openedPlace;
    int Record(const std::string& name, const std::string& arguments);
    // Records a Set call and stores the value unless it failed or is dropped.
    bool wasReset = false;

    template <class Store>
    int RecordSet(const std::string& name, const std::string& arguments, Store store) {
        const int status = Record(name, arguments);
        if (status == CONFIG_SUCCESS && silent.count(name) == 0) {
            store(stored);
        }
        return status;
    }
};
