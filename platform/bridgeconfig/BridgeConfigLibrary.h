// The bridge configuration library: the seventeen operations that rewrite the USB configuration
// held in the dongle's CP210x bridge chip, and the few more that let a run check everything before
// its first write: the part number, the port configuration held, and the bridges that are not a
// Bramlet. Simulated, no-device and libusb implementations stand behind it (BridgeConfigFactory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/usbpath/BridgeParts.h"

// Opaque handle of an open device; all bits set means that no device is open.
using BridgeConfigHandle = std::uintptr_t;
constexpr BridgeConfigHandle INVALID_CONFIG_HANDLE = ~BridgeConfigHandle{0};

// Library status codes. 0 is success; every other value is a failure.
enum BridgeConfigStatus : int {
    CONFIG_SUCCESS = 0x00,
    CONFIG_INVALID_HANDLE = 0x01,
    CONFIG_INVALID_PARAMETER = 0x02,
    CONFIG_DEVICE_IO_FAILED = 0x03,
    CONFIG_FUNCTION_NOT_SUPPORTED = 0x04,
    CONFIG_GLOBAL_DATA_ERROR = 0x05,
    CONFIG_FILE_ERROR = 0x06,
    CONFIG_COMMAND_FAILED = 0x08,
    CONFIG_INVALID_ACCESS_TYPE = 0x09,
    // The chip did not answer in time: a write may have been stored all the same, so only a later
    // read tells.
    CONFIG_TIMED_OUT = 0x0A,
    CONFIG_DEVICE_NOT_FOUND = 0xFF,
};

// What GetProductString returns for a device.
enum BridgeConfigStringKind : std::uint32_t {
    CONFIG_RETURN_SERIAL_NUMBER = 0x00,
    CONFIG_RETURN_DESCRIPTION = 0x01,
    CONFIG_RETURN_FULL_PATH = 0x02,
};

// Buffer sizes the callers provide.
constexpr std::uint32_t CONFIG_PRODUCT_STRING_SIZE = 256;
constexpr std::uint32_t CONFIG_SERIAL_NUMBER_SIZE = 63;

// Longest texts every implementation stores, in characters; longer ones are refused. They are
// the CP210x's limits: its product and serial number string descriptors hold at most 255 and 128
// bytes, two of them the descriptor's header, two bytes a character.
constexpr std::size_t CONFIG_MAX_PRODUCT_LENGTH = 126;
constexpr std::size_t CONFIG_MAX_SERIAL_LENGTH = 63;

// What the chip's lock byte reads while its configuration may be written; any other value (0xF0
// is the one known) means that it is locked for good.
constexpr std::uint8_t CONFIG_UNLOCKED = 0xFF;

// Highest power setting: it is bMaxPower, in units of 2 mA, and a bus-powered USB 2.0 device may
// draw at most 500 mA.
constexpr std::uint8_t CONFIG_MAX_POWER = 250;

// GPIO port configuration of the chip. On the wire and in memory it is seven bytes: three 16-bit
// words stored little-endian and one byte.
struct BridgePortConfig {
    std::uint16_t mode = 0;              // pin mode mask (1 = push-pull)
    std::uint16_t resetLatch = 0;        // pin latch values after reset
    std::uint16_t suspendLatch = 0;      // pin latch values in suspend
    std::uint8_t enhancedFunctions = 0;  // enhanced-function flags

    bool operator==(const BridgePortConfig&) const = default;
};

// Contract shared by every implementation:
// - every operation returns a BridgeConfigStatus; out-parameters are written only on success;
// - the devices are the CP210x bridges that can be a Bramlet (CanBeBramlet in BridgeParts.h);
//   every other bridge is never opened;
// - device indices are 0-based in library order; GetProductString's CONFIG_RETURN_FULL_PATH names
//   where a device sits, which stays the same across a Reset, whatever identity it comes back
//   with;
// - Set operations store the new value in the chip; the chip shows it on the bus only after Reset
//   (until then the Get operations still report the old values);
// - texts are 8-bit; the isAscii flag 1 says they are plain bytes, not UTF-16;
// - on a part whose configuration may not be written (FindBridgePart in BridgeParts.h gives a
//   refusal), the Set operations write nothing and return CONFIG_FUNCTION_NOT_SUPPORTED;
// - Open takes the dongle's claim, shared with the USB link library, unless HoldDongle holds it;
//   a dongle another handle or program holds is not opened;
// - operations block until the chip has answered; called from one thread only.
class IBridgeConfigLibrary {
public:
    virtual ~IBridgeConfigLibrary() = default;

    virtual int GetNumDevices(std::uint32_t* numDevices) = 0;
    // Every CP210x bridge on the bus in library order, Bramlet or not: the ones that can be a
    // Bramlet are the devices the other operations count, in the same order.
    virtual int SurveyBridges(std::vector<BridgeSighting>* bridges) = 0;
    // Writes a zero-terminated 8-bit string of at most 255 characters into a 256-byte buffer.
    virtual int GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint32_t kind) = 0;
    virtual int Open(std::uint32_t deviceIndex, BridgeConfigHandle* handle) = 0;
    virtual int Close(BridgeConfigHandle handle) = 0;

    virtual int GetDeviceVid(BridgeConfigHandle handle, std::uint16_t* vid) = 0;
    virtual int GetDevicePid(BridgeConfigHandle handle, std::uint16_t* pid) = 0;
    // Writes at most 63 bytes, not zero-terminated, and their count.
    virtual int GetDeviceSerialNumber(BridgeConfigHandle handle, char* buffer, std::uint8_t* length,
                                      bool isAscii) = 0;
    // The product string of the open chip: writes at most 255 bytes into a 256-byte buffer, not
    // zero-terminated, and their count. Asked of the handle, not of an index that another
    // dongle's coming or going could move to another chip.
    virtual int GetDeviceProductString(BridgeConfigHandle handle, char* buffer,
                                       std::uint8_t* length, bool isAscii) = 0;
    virtual int GetMaxPower(BridgeConfigHandle handle, std::uint8_t* power) = 0;
    virtual int GetDeviceVersion(BridgeConfigHandle handle, std::uint16_t* version) = 0;
    // The chip's part number as it reports it (PART_CP2103, ... in BridgeParts.h). Asked before
    // the first Set, so that a part whose configuration may not be written is left untouched.
    virtual int GetPartNumber(BridgeConfigHandle handle, std::uint8_t* partNumber) = 0;
    // The chip's lock byte (CONFIG_UNLOCKED or not), read before the first Set: a locked chip
    // takes no new configuration. It is only ever read.
    virtual int GetLockByte(BridgeConfigHandle handle, std::uint8_t* lock) = 0;
    // The port configuration the chip holds, so that a run knows before its first write whether
    // it would have to change.
    virtual int GetPortConfig(BridgeConfigHandle handle, BridgePortConfig* config) = 0;
    // Whether SetPortConfig can store a configuration other than the one the chip holds. Where it
    // cannot (the chip's write format is not known), SetPortConfig only confirms the one held.
    virtual bool WritesPortConfig() const = 0;

    virtual int SetMaxPower(BridgeConfigHandle handle, std::uint8_t power) = 0;
    virtual int SetDeviceVersion(BridgeConfigHandle handle, std::uint16_t version) = 0;
    virtual int SetProductString(BridgeConfigHandle handle, const char* text, std::uint8_t length,
                                 bool isAscii) = 0;
    virtual int SetPortConfig(BridgeConfigHandle handle, const BridgePortConfig* config) = 0;
    virtual int SetVid(BridgeConfigHandle handle, std::uint16_t vid) = 0;
    virtual int SetPid(BridgeConfigHandle handle, std::uint16_t pid) = 0;
    virtual int SetSerialNumber(BridgeConfigHandle handle, const char* text, std::uint8_t length,
                                bool isAscii) = 0;
    // The chip re-reads its configuration and enumerates again with the stored values.
    virtual int Reset(BridgeConfigHandle handle) = 0;

    // From now on Open and HoldDongle reach only the device at place (as CONFIG_RETURN_FULL_PATH
    // names it): an index that names another device, as indexes shift while other dongles come
    // and go, fails with CONFIG_DEVICE_NOT_FOUND before that device's claim is taken, so a run
    // never holds, even for a moment, a dongle another run is about to claim.
    virtual void KeepToPlace(const std::string& place) = 0;
    // Holds the claim on the device at deviceIndex from now until ReleaseDongle, across Opens,
    // Closes and Resets, so that no other program takes the dongle between a run's first read and
    // its last confirmation. Fails as Open does, with OpenRefusedInUse saying who holds it.
    virtual int HoldDongle(std::uint32_t deviceIndex) = 0;
    virtual void ReleaseDongle() = 0;
    // The place (as CONFIG_RETURN_FULL_PATH names it) of the dongle HoldDongle holds, and of the
    // device an open handle reaches: indexes shift while other dongles come and go, so a run
    // confirms by these that it holds and opened the dongle it chose. Nothing when none.
    virtual std::optional<std::string> HeldPlace() const = 0;
    virtual std::optional<std::string> OpenedPlace(BridgeConfigHandle handle) const = 0;
    // After an Open or HoldDongle that failed: whether it failed because another handle or
    // program holds the dongle's claim, and who ("in use by quillon (process 4242)"); nothing
    // after any other outcome.
    virtual std::optional<std::string> OpenRefusedInUse() const { return std::nullopt; }
    // Who holds the claim of the bridge at place ("in use by quillon-cli (process 4242)"), asked
    // of a bridge that could not be read: nothing when no program holds it.
    virtual std::optional<std::string> PlaceHeldBy(const std::string& place) const {
        (void)place;
        return std::nullopt;
    }

    // Whether the chips are the simulator's rather than real ones, for the run's journal entry.
    virtual bool IsSimulated() const { return false; }
};
