// The bridge configuration library over the simulator's state file: the dongles plugged in
// there whose part_number can be a Bramlet, in file order, are the devices; their vid, pid,
// product, serial, power, version and port_config keys are the chip's configuration. New values
// are held per open handle and written into the state file by Reset, when the chip enumerates
// again with them, so that the simulated link then reports them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

#include "platform/bridgeconfig/BridgeConfigLibrary.h"
#include "platform/claim/DongleClaim.h"
#include "platform/usbpath/BridgeParts.h"
#include "sim/SimStateFile.h"

// Top-level key of the state file holding the fault switches: an object from operation name
// ("GetNumDevices", "Open", "SetVid", ...) to the status that operation returns, doing nothing,
// or, for a Set operation, to the word SIM_FAULT_SILENT: it returns success and stores nothing,
// as a chip that dropped the write.
inline constexpr const char* SIM_KEY_CONFIG_FAULTS = "config_faults";
inline constexpr const char* SIM_FAULT_SILENT = "silent";
// What the lock byte of a dongle whose "locked" key is true reads.
inline constexpr std::uint8_t SIM_LOCKED_BYTE = 0xF0;

class CSimBridgeConfig final : public IBridgeConfigLibrary {
public:
    explicit CSimBridgeConfig(const std::string& stateFilePath);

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
    bool WritesPortConfig() const override { return true; }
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
    void ReleaseDongle() override { held.Release(); }
    std::optional<std::string> HeldPlace() const override;
    std::optional<std::string> OpenedPlace(BridgeConfigHandle handle) const override;
    std::optional<std::string> OpenRefusedInUse() const override { return inUse; }
    std::optional<std::string> PlaceHeldBy(const std::string& place) const override;
    bool IsSimulated() const override { return true; }

private:
    struct OpenDevice {
        std::size_t fileIndex = 0;
        // The entry as it was when opened, without its target: any other change means that the
        // dongle was unplugged or swapped meanwhile.
        nlohmann::json identity;
        // The chip's stored configuration, shown on the bus from the next Reset.
        SimDongleConfig stored;
        // Its own claim, unless the library holds the dongle already (HoldDongle).
        CDongleClaim claim;
    };

    // A fault switch of the state file.
    struct Fault {
        int status = CONFIG_SUCCESS;
        bool silent = false;
    };

    // Re-reads the state file; returns the fault switch set for operation.
    Fault ReadFault(const char* operation);
    // ReadFault's status alone, for the operations a silent switch does not apply to.
    int Begin(const char* operation) { return ReadFault(operation).status; }
    // The file indices of the dongles plugged in that can be a Bramlet, in library order.
    std::vector<std::size_t> Devices() const;
    // The open device of handle when it is still plugged in; its status otherwise.
    int Find(BridgeConfigHandle handle, OpenDevice*& device);
    // Begin and Find together, for the operations on an open device.
    int Start(const char* operation, BridgeConfigHandle handle, OpenDevice*& device);
    // Runs action; its own status when it returns one, success otherwise.
    template <class Action>
    static int Run(Action& action, OpenDevice& device) {
        if constexpr (std::is_void_v<std::invoke_result_t<Action, OpenDevice&>>) {
            action(device);
            return CONFIG_SUCCESS;
        } else {
            return action(device);
        }
    }
    // Runs action on the open device of handle once Start lets the operation go on; returns
    // Start's status, or the action's own when it returns one.
    template <class Action>
    int WithDevice(const char* operation, BridgeConfigHandle handle, Action&& action) {
        OpenDevice* device = nullptr;
        const int status = Start(operation, handle, device);
        return status != CONFIG_SUCCESS ? status : Run(action, *device);
    }
    // WithDevice for the Set operations, which store nothing on a part whose configuration may
    // not be written, nor when a silent fault drops the write.
    template <class Action>
    int Store(const char* operation, BridgeConfigHandle handle, Action&& action) {
        const Fault fault = ReadFault(operation);
        if (fault.status != CONFIG_SUCCESS) {
            return fault.status;
        }
        OpenDevice* device = nullptr;
        const int status = Find(handle, device);
        if (status != CONFIG_SUCCESS) {
            return status;
        }
        if (FindBridgePart(PartNumberOf(*device)).refusal != nullptr) {
            return CONFIG_FUNCTION_NOT_SUPPORTED;
        }
        if (ParseDongle(device->identity).locked) {
            return CONFIG_COMMAND_FAILED;  // a locked chip refuses every write
        }
        return fault.silent ? static_cast<int>(CONFIG_SUCCESS) : Run(action, *device);
    }
    static std::uint8_t PartNumberOf(const OpenDevice& device);
    // The claim an Open of the dongle at fileIndex needs: none when the library holds it already;
    // false, with inUse set, when another handle or program holds it.
    bool Claim(std::size_t fileIndex, CDongleClaim& claim);
    // The shared start of Open and HoldDongle: the operation's fault, the listed device's entry in
    // the state file, and its claim.
    int ClaimListed(const char* operation, std::uint32_t deviceIndex, std::size_t& fileIndex,
                    CDongleClaim& claim);

    CSimStateFile stateFile;
    std::map<BridgeConfigHandle, OpenDevice> handles;
    BridgeConfigHandle nextHandle = 1;
    CDongleClaim held;                     // HoldDongle's
    std::size_t heldFileIndex = 0;         // of the dongle HoldDongle holds
    std::optional<std::string> inUse;      // of the last Open or HoldDongle
    std::optional<std::string> keptPlace;  // the only place Open and HoldDongle reach
};
