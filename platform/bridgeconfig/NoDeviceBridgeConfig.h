// A bridge configuration library that sees no device: what the program uses where no real
// library is available, so that every run ends in "no device" instead of touching anything.
#pragma once

#include "platform/bridgeconfig/BridgeConfigLibrary.h"

// Each override either reports that nothing is there or refuses. GetNumDevices and SurveyBridges
// succeed with nothing; index calls return CONFIG_DEVICE_NOT_FOUND; handle calls return
// CONFIG_INVALID_HANDLE; the place queries return std::nullopt. Because Open never succeeds, no
// handle can reach the per-device methods, so callers end at "no device" before any configuration
// is read or written.
class CNoDeviceBridgeConfig final : public IBridgeConfigLibrary {
public:
    int GetNumDevices(std::uint32_t* numDevices) override;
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
    bool WritesPortConfig() const override;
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
    // The place is ignored: with no devices there is nothing for it to narrow.
    void KeepToPlace(const std::string&) override {}
    // Refused with CONFIG_DEVICE_NOT_FOUND, which is why ReleaseDongle has nothing to release and
    // HeldPlace is always empty.
    int HoldDongle(std::uint32_t deviceIndex) override;
    void ReleaseDongle() override;
    // Both place queries return std::nullopt, since nothing is ever held or opened.
    std::optional<std::string> HeldPlace() const override { return std::nullopt; }
    std::optional<std::string> OpenedPlace(BridgeConfigHandle) const override {
        return std::nullopt;
    }
};
