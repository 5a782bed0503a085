// The simulated bridge chip's configuration, kept in the simulator's state file.
#include "platform/bridgeconfig/SimBridgeConfig.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sim/SimDongleClaim.h"

namespace {

// Copy of a state-file entry without its target key, compared later to detect an unplugged or
// swapped dongle. The target is left out so that changes to the target's own state do not
// invalidate open handles. Entries that are not objects are copied whole.
nlohmann::json Identity(const nlohmann::json& entry) {
    nlohmann::json identity = entry;
    if (identity.is_object()) {
        identity.erase(SIM_KEY_TARGET);
    }
    return identity;
}

// Copies text, cut to the buffer's size less the terminating zero.
void CopyString(const std::string& text, char* buffer) {
    // The limit is CONFIG_PRODUCT_STRING_SIZE whatever the kind, so serials and link names share
    // it. The buffer must hold that many bytes. Example: with a size of 8, a 12-byte text keeps
    // its first 7 bytes and the zero goes at index 7.
    const std::size_t length = std::min<std::size_t>(text.size(), CONFIG_PRODUCT_STRING_SIZE - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// Copies text and its count, not terminated, for the reads of an open chip's strings. The
// simulated chip keeps 8-bit texts only.
int CopyText(const std::string& text, std::size_t maxBytes, char* buffer, std::uint8_t* length,
             bool isAscii) {
    // Wide-character requests fail before anything is copied, leaving buffer and *length as they
    // were.
    if (!isAscii) {
        return CONFIG_INVALID_PARAMETER;
    }
    // The count is stored in one byte, so it fits only while maxBytes is at most 255.
    const std::size_t count = std::min(text.size(), maxBytes);
    std::memcpy(buffer, text.data(), count);
    *length = static_cast<std::uint8_t>(count);
    return CONFIG_SUCCESS;
}

}  // namespace

// Every operation re-reads the state file through ReadFault, so edits made to the file between
// calls are seen.
CSimBridgeConfig::CSimBridgeConfig(const std::string& stateFilePath) : stateFile(stateFilePath) {}

// The refresh comes first, so each operation sees the current file. A missing or non-object
// config_faults, or no key for the operation, means no fault. An integer is returned as the
// status. Any other value gives success, silent only for the string SIM_FAULT_SILENT; so
// {"SetVid": true} behaves as if unset.
CSimBridgeConfig::Fault CSimBridgeConfig::ReadFault(const char* operation) {
    stateFile.Refresh();
    const nlohmann::json& root = stateFile.Root();
    const auto faults = root.find(SIM_KEY_CONFIG_FAULTS);
    if (faults == root.end() || !faults->is_object()) {
        return {};
    }
    const auto fault = faults->find(operation);
    if (fault == faults->end()) {
        return {};
    }
    if (fault->is_number_integer()) {
        return {fault->get<int>(), false};
    }
    return {CONFIG_SUCCESS, fault->is_string() && fault->get<std::string>() == SIM_FAULT_SILENT};
}

// A device index is a position in this list. Example: entries 0 unplugged, 1 plugged and capable,
// 2 plugged but not capable, 3 plugged and capable give [1, 3], so device index 1 means file entry
// 3.
std::vector<std::size_t> CSimBridgeConfig::Devices() const {
    std::vector<std::size_t> devices;
    for (std::size_t i = 0; i < stateFile.DongleCount(); ++i) {
        const SimDongleConfig config = stateFile.Dongle(i);
        if (config.attached && CanBeBramlet(config.partNumber)) {
            devices.push_back(i);
        }
    }
    return devices;
}

// An unknown handle gives CONFIG_INVALID_HANDLE. A known handle whose entry changed or was
// unplugged gives CONFIG_DEVICE_IO_FAILED, so callers can tell a lost dongle from a bad handle. It
// does not refresh the file itself and relies on the caller's ReadFault.
int CSimBridgeConfig::Find(BridgeConfigHandle handle, OpenDevice*& device) {
    const auto found = handles.find(handle);
    if (found == handles.end()) {
        return CONFIG_INVALID_HANDLE;
    }
    const nlohmann::json& entry = stateFile.RawDongle(found->second.fileIndex);
    if (Identity(entry) != found->second.identity || !ParseDongle(entry).attached) {
        return CONFIG_DEVICE_IO_FAILED;
    }
    device = &found->second;
    return CONFIG_SUCCESS;
}

// The fault check runs before the handle lookup, so a fault switch decides the status even for an
// unknown handle.
int CSimBridgeConfig::Start(const char* operation, BridgeConfigHandle handle, OpenDevice*& device) {
    const int status = Begin(operation);
    return status != CONFIG_SUCCESS ? status : Find(handle, device);
}

int CSimBridgeConfig::GetNumDevices(std::uint32_t* numDevices) {
    const int status = Begin("GetNumDevices");
    // *numDevices is written only on success, so a faulted call leaves it as it was.
    if (status == CONFIG_SUCCESS) {
        *numDevices = static_cast<std::uint32_t>(Devices().size());
    }
    return status;
}

int CSimBridgeConfig::SurveyBridges(std::vector<BridgeSighting>* bridges) {
    const int status = Begin("SurveyBridges");
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    bridges->clear();
    // Every plugged dongle is listed, including those Devices leaves out by part number, so the
    // survey can be longer than GetNumDevices. Names come from the file index.
    for (std::size_t i = 0; i < stateFile.DongleCount(); ++i) {
        const SimDongleConfig config = stateFile.Dongle(i);
        if (config.attached) {
            bridges->push_back({SimLinkName(i), config.vid, config.pid, config.partNumber});
        }
    }
    return CONFIG_SUCCESS;
}

int CSimBridgeConfig::GetProductString(std::uint32_t deviceIndex, char* buffer,
                                       std::uint32_t kind) {
    const int status = Begin("GetProductString");
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    // deviceIndex counts in Devices' numbering, not file order.
    const std::vector<std::size_t> devices = Devices();
    if (deviceIndex >= devices.size()) {
        return CONFIG_DEVICE_NOT_FOUND;
    }
    const SimDongleConfig config = stateFile.Dongle(devices[deviceIndex]);
    switch (kind) {
        case CONFIG_RETURN_SERIAL_NUMBER:
            CopyString(config.serial, buffer);
            return CONFIG_SUCCESS;
        case CONFIG_RETURN_DESCRIPTION:
            CopyString(config.product, buffer);
            return CONFIG_SUCCESS;
        case CONFIG_RETURN_FULL_PATH:
            CopyString(SimLinkName(devices[deviceIndex]), buffer);
            return CONFIG_SUCCESS;
        // An unknown kind leaves the buffer untouched.
        default:
            return CONFIG_INVALID_PARAMETER;
    }
}

int CSimBridgeConfig::Open(std::uint32_t deviceIndex, BridgeConfigHandle* handle) {
    std::size_t fileIndex = 0;
    CDongleClaim claim;
    // The claim taken here is moved into the OpenDevice, so it stays with the handle until Close
    // erases it.
    const int status = ClaimListed("Open", deviceIndex, fileIndex, claim);
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    const nlohmann::json& entry = stateFile.RawDongle(fileIndex);
    // Handles count up from 1, so a closed handle's number is not given to the next Open.
    const BridgeConfigHandle opened = nextHandle++;
    // stored starts as the entry's current configuration, so Set calls change a copy that Reset
    // later writes back.
    handles[opened] = OpenDevice{fileIndex, Identity(entry), ParseDongle(entry), std::move(claim)};
    *handle = opened;
    return CONFIG_SUCCESS;
}

bool CSimBridgeConfig::Claim(std::size_t fileIndex, CDongleClaim& claim) {
    const std::string lockPath = DongleClaimPath(stateFile.Path(), fileIndex);
    // When HoldDongle already holds this very lock, the check succeeds without filling claim, so
    // the handle carries no claim of its own.
    if ((held.Held() && held.LockPath() == lockPath) || claim.Take(lockPath)) {
        return true;
    }
    // On refusal, inUse records the lock path for OpenRefusedInUse.
    inUse = InUseText({lockPath});
    return false;
}

int CSimBridgeConfig::ClaimListed(const char* operation, std::uint32_t deviceIndex,
                                  std::size_t& fileIndex, CDongleClaim& claim) {
    // Cleared first so that OpenRefusedInUse describes only the latest attempt, even one that
    // fails for another reason.
    inUse.reset();
    const int status = Begin(operation);
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    const std::vector<std::size_t> devices = Devices();
    if (deviceIndex >= devices.size()) {
        return CONFIG_DEVICE_NOT_FOUND;
    }
    fileIndex = devices[deviceIndex];
    // deviceIndex still counts over all listed devices. A dongle elsewhere than the kept place
    // answers CONFIG_DEVICE_NOT_FOUND, not "in use".
    if (keptPlace.has_value() && SimLinkName(fileIndex) != *keptPlace) {
        return CONFIG_DEVICE_NOT_FOUND;
    }
    return Claim(fileIndex, claim) ? CONFIG_SUCCESS : CONFIG_DEVICE_IO_FAILED;
}

int CSimBridgeConfig::HoldDongle(std::uint32_t deviceIndex) {
    std::size_t fileIndex = 0;
    CDongleClaim claim;
    const int status = ClaimListed("HoldDongle", deviceIndex, fileIndex, claim);
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    // An empty claim means this lock was already held, so held is kept. heldFileIndex is set
    // either way, and repeating HoldDongle on the same device succeeds.
    if (claim.Held()) {
        held = std::move(claim);
    }
    heldFileIndex = fileIndex;
    return CONFIG_SUCCESS;
}

// Searches for the first entry whose link name equals place and asks who holds its lock. An
// unknown place gives std::nullopt. It uses the file as last read.
std::optional<std::string> CSimBridgeConfig::PlaceHeldBy(const std::string& place) const {
    for (std::size_t i = 0; i < stateFile.DongleCount(); ++i) {
        if (SimLinkName(i) == place) {
            return ClaimHolder(DongleClaimPath(stateFile.Path(), i));
        }
    }
    return std::nullopt;
}

std::optional<std::string> CSimBridgeConfig::HeldPlace() const {
    // This depends on held.Held(), so after ReleaseDongle it is empty even though heldFileIndex is
    // unchanged.
    return held.Held() ? std::optional<std::string>(SimLinkName(heldFileIndex)) : std::nullopt;
}

std::optional<std::string> CSimBridgeConfig::OpenedPlace(BridgeConfigHandle handle) const {
    const auto found = handles.find(handle);
    return found != handles.end() ? std::optional<std::string>(SimLinkName(found->second.fileIndex))
                                  : std::nullopt;
}

// A fault switch on "Close" can still make closing fail, leaving the handle in place.
int CSimBridgeConfig::Close(BridgeConfigHandle handle) {
    const int status = Begin("Close");
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    // Closing needs only the handle: it succeeds even when the dongle went away meanwhile.
    return handles.erase(handle) == 1 ? CONFIG_SUCCESS : CONFIG_INVALID_HANDLE;
}

// Read-backs report the configuration the dongle enumerated with, not values stored since.
int CSimBridgeConfig::GetDeviceVid(BridgeConfigHandle handle, std::uint16_t* vid) {
    // Values come from identity, not stored, so a Set is not seen here until Reset rewrites
    // identity.
    return WithDevice("GetDeviceVid", handle,
                      [&](OpenDevice& device) { *vid = ParseDongle(device.identity).vid; });
}

int CSimBridgeConfig::GetDevicePid(BridgeConfigHandle handle, std::uint16_t* pid) {
    return WithDevice("GetDevicePid", handle,
                      [&](OpenDevice& device) { *pid = ParseDongle(device.identity).pid; });
}

int CSimBridgeConfig::GetLockByte(BridgeConfigHandle handle, std::uint8_t* lock) {
    return WithDevice("GetLockByte", handle, [&](OpenDevice& device) {
        *lock = ParseDongle(device.identity).locked ? SIM_LOCKED_BYTE : CONFIG_UNLOCKED;
    });
}

int CSimBridgeConfig::GetDeviceSerialNumber(BridgeConfigHandle handle, char* buffer,
                                            std::uint8_t* length, bool isAscii) {
    // Serials are capped at CONFIG_SERIAL_NUMBER_SIZE bytes and products at
    // CONFIG_PRODUCT_STRING_SIZE - 1, neither terminated.
    return WithDevice("GetDeviceSerialNumber", handle, [&](OpenDevice& device) {
        return CopyText(ParseDongle(device.identity).serial, CONFIG_SERIAL_NUMBER_SIZE, buffer,
                        length, isAscii);
    });
}

int CSimBridgeConfig::GetDeviceProductString(BridgeConfigHandle handle, char* buffer,
                                             std::uint8_t* length, bool isAscii) {
    return WithDevice("GetDeviceProductString", handle, [&](OpenDevice& device) {
        return CopyText(ParseDongle(device.identity).product, CONFIG_PRODUCT_STRING_SIZE - 1,
                        buffer, length, isAscii);
    });
}

int CSimBridgeConfig::GetMaxPower(BridgeConfigHandle handle, std::uint8_t* power) {
    return WithDevice("GetMaxPower", handle,
                      [&](OpenDevice& device) { *power = ParseDongle(device.identity).power; });
}

int CSimBridgeConfig::GetDeviceVersion(BridgeConfigHandle handle, std::uint16_t* version) {
    return WithDevice("GetDeviceVersion", handle,
                      [&](OpenDevice& device) { *version = ParseDongle(device.identity).version; });
}

std::uint8_t CSimBridgeConfig::PartNumberOf(const OpenDevice& device) {
    return ParseDongle(device.identity).partNumber;
}

int CSimBridgeConfig::GetPartNumber(BridgeConfigHandle handle, std::uint8_t* partNumber) {
    return WithDevice("GetPartNumber", handle,
                      [&](OpenDevice& device) { *partNumber = PartNumberOf(device); });
}

int CSimBridgeConfig::GetPortConfig(BridgeConfigHandle handle, BridgePortConfig* config) {
    return WithDevice("GetPortConfig", handle, [&](OpenDevice& device) {
        // The chip's layout: three little-endian words and the enhanced-function byte.
        const SimPortConfig bytes = ParseDongle(device.identity).portConfig;
        // Low byte first: bytes 0x34, 0x12 give the word 0x1234.
        const auto word = [&](std::size_t at) {
            return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
        };
        *config = {word(0), word(2), word(4), bytes[6]};
    });
}

int CSimBridgeConfig::SetMaxPower(BridgeConfigHandle handle, std::uint8_t power) {
    // Set operations change only the handle's stored copy; the state file changes at Reset.
    return Store("SetMaxPower", handle, [&](OpenDevice& device) { device.stored.power = power; });
}

int CSimBridgeConfig::SetDeviceVersion(BridgeConfigHandle handle, std::uint16_t version) {
    return Store("SetDeviceVersion", handle,
                 [&](OpenDevice& device) { device.stored.version = version; });
}

int CSimBridgeConfig::SetProductString(BridgeConfigHandle handle, const char* text,
                                       std::uint8_t length, bool isAscii) {
    return Store("SetProductString", handle, [&](OpenDevice& device) -> int {
        // The length is checked before copying; text must hold length bytes, and a length of 0
        // empties the string.
        if (!isAscii || length > CONFIG_MAX_PRODUCT_LENGTH) {
            return CONFIG_INVALID_PARAMETER;
        }
        device.stored.product.assign(text, length);
        return CONFIG_SUCCESS;
    });
}

int CSimBridgeConfig::SetPortConfig(BridgeConfigHandle handle, const BridgePortConfig* config) {
    return Store("SetPortConfig", handle, [&](OpenDevice& device) {
        // The chip's layout: three little-endian words and the enhanced-function byte.
        SimPortConfig& bytes = device.stored.portConfig;
        std::size_t at = 0;
        // This writes the layout GetPortConfig reads: a mode of 0x1234 becomes bytes 0x34, 0x12 at
        // offsets 0 and 1.
        for (const std::uint16_t word : {config->mode, config->resetLatch, config->suspendLatch}) {
            bytes[at++] = static_cast<std::uint8_t>(word & 0xFF);
            bytes[at++] = static_cast<std::uint8_t>(word >> 8);
        }
        // at is 6 here, after three words of two bytes each.
        bytes[at] = config->enhancedFunctions;
    });
}

int CSimBridgeConfig::SetVid(BridgeConfigHandle handle, std::uint16_t vid) {
    return Store("SetVid", handle, [&](OpenDevice& device) { device.stored.vid = vid; });
}

int CSimBridgeConfig::SetPid(BridgeConfigHandle handle, std::uint16_t pid) {
    return Store("SetPid", handle, [&](OpenDevice& device) { device.stored.pid = pid; });
}

int CSimBridgeConfig::SetSerialNumber(BridgeConfigHandle handle, const char* text,
                                      std::uint8_t length, bool isAscii) {
    return Store("SetSerialNumber", handle, [&](OpenDevice& device) -> int {
        if (!isAscii || length > CONFIG_MAX_SERIAL_LENGTH) {
            return CONFIG_INVALID_PARAMETER;
        }
        device.stored.serial.assign(text, length);
        return CONFIG_SUCCESS;
    });
}

int CSimBridgeConfig::Reset(BridgeConfigHandle handle) {
    OpenDevice* device = nullptr;
    // Start applies the Reset fault switch and confirms the handle's dongle is unchanged before
    // anything is written.
    const int status = Start("Reset", handle, device);
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    // The stored values go into the entry; the target behind the dongle keeps its own state.
    bool unchanged = false;
    nlohmann::json written;
    const int result = stateFile.ModifyDongle(device->fileIndex, [&](nlohmann::json& entry) {
        // Identity is compared again inside the modification, so a swap between Start and the
        // write is still caught and nothing is stored.
        unchanged = Identity(entry) == device->identity;
        if (!unchanged) {
            return;
        }
        SimDongleConfig config = device->stored;
        // The target part of the entry is taken from the file as it is now, not from the copy made
        // at Open.
        config.target = ParseDongle(entry).target;
        StoreDongle(config, entry);
        written = entry;
    });
    // On failure, identity and stored stay as they were, so the handle still matches the old entry
    // and Reset can be tried again.
    if (result != SIM_FILE_OK || !unchanged) {
        return CONFIG_DEVICE_IO_FAILED;
    }
    // The dongle enumerates again with the new values; the handle stays usable for Close.
    device->identity = Identity(written);
    stateFile.Refresh();
    return CONFIG_SUCCESS;
}
