// The library without devices: a count of 0, and every device operation refused.
#include "platform/bridgeconfig/NoDeviceBridgeConfig.h"

// Writes zero and returns success, so a caller that enumerates sees an empty list rather than an
// error. numDevices is written without a check, so it must not be null.
int CNoDeviceBridgeConfig::GetNumDevices(std::uint32_t* numDevices) {
    *numDevices = 0;
    return CONFIG_SUCCESS;
}

int CNoDeviceBridgeConfig::SurveyBridges(std::vector<BridgeSighting>* bridges) {
    // The caller's vector is cleared so that entries left from an earlier survey are not read as
    // sightings.
    bridges->clear();
    return CONFIG_SUCCESS;
}

// Calls that take a device index answer CONFIG_DEVICE_NOT_FOUND and leave the buffer untouched.
// With a count of 0, no index is in range.
int CNoDeviceBridgeConfig::GetProductString(std::uint32_t, char*, std::uint32_t) {
    return CONFIG_DEVICE_NOT_FOUND;
}

// *handle is never written, so a caller must check the status before it uses the handle.
int CNoDeviceBridgeConfig::Open(std::uint32_t, BridgeConfigHandle*) {
    return CONFIG_DEVICE_NOT_FOUND;
}

// Calls that take a handle answer CONFIG_INVALID_HANDLE. Open never succeeds here, so no handle
// can have come from this library.
int CNoDeviceBridgeConfig::Close(BridgeConfigHandle) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::GetDeviceVid(BridgeConfigHandle, std::uint16_t*) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::GetDevicePid(BridgeConfigHandle, std::uint16_t*) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::GetDeviceSerialNumber(BridgeConfigHandle, char*, std::uint8_t*, bool) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::GetDeviceProductString(BridgeConfigHandle, char*, std::uint8_t*, bool) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::GetMaxPower(BridgeConfigHandle, std::uint8_t*) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::GetDeviceVersion(BridgeConfigHandle, std::uint16_t*) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::GetPortConfig(BridgeConfigHandle, BridgePortConfig*) {
    return CONFIG_INVALID_HANDLE;
}

// Answers false without looking at any device, unlike the handle calls around it, which return a
// status.
bool CNoDeviceBridgeConfig::WritesPortConfig() const {
    return false;
}

int CNoDeviceBridgeConfig::GetPartNumber(BridgeConfigHandle, std::uint8_t*) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::SetMaxPower(BridgeConfigHandle, std::uint8_t) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::SetDeviceVersion(BridgeConfigHandle, std::uint16_t) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::SetProductString(BridgeConfigHandle, const char*, std::uint8_t, bool) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::SetPortConfig(BridgeConfigHandle, const BridgePortConfig*) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::SetVid(BridgeConfigHandle, std::uint16_t) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::SetPid(BridgeConfigHandle, std::uint16_t) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::SetSerialNumber(BridgeConfigHandle, const char*, std::uint8_t, bool) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::GetLockByte(BridgeConfigHandle, std::uint8_t*) {
    return CONFIG_INVALID_HANDLE;
}

int CNoDeviceBridgeConfig::Reset(BridgeConfigHandle) {
    return CONFIG_INVALID_HANDLE;
}

// Takes a device index like Open and refuses the same way, so there is never a held dongle.
int CNoDeviceBridgeConfig::HoldDongle(std::uint32_t) {
    return CONFIG_DEVICE_NOT_FOUND;
}

// Does nothing, because HoldDongle never holds anything.
void CNoDeviceBridgeConfig::ReleaseDongle() {}
