// The bridge configuration library for real CP210x chips: each operation becomes the chip's
// customisation request or a read of its standard descriptors, sent through a USB transport.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/bridgeconfig/BridgeConfigLibrary.h"
#include "platform/bridgeconfig/libusb/UsbConfigTransport.h"
#include "platform/claim/DongleClaim.h"

// Beyond the shared contract:
// - chips are listed in numeric order of bus and port path (UsbPortPath), as the USB link library
//   counts them; a chip counts when its part number, read while listing, can be a Bramlet;
// - Get operations read the descriptors the chip enumerated with (so, until Reset, not the
//   values stored since);
// - the part number is read once per handle, before the first write; a refused part gets no
//   write request at all;
// - texts are accepted as plain bytes only (isAscii 1); a UTF-16 text is refused as an invalid
//   parameter;
// - a VID or PID of 0, a power above 250 (2 mA units) and texts longer than the chip stores are
//   refused before anything is sent;
// - the port configuration is read from the CP2103/CP2104 block (13 bytes: little-endian words at
//   0, 4 and 10, the enhanced-function byte at 12) and never written (the chip's write format is
//   not known): SetPortConfig succeeds when the chip already holds the requested configuration
//   and answers "function not supported" otherwise;
// - after a Reset in which the chip came back as a new device, the handle serves only Close;
// - Open takes the dongle's claim by its bus-port path (RealDongleClaimPath), unless HoldDongle
//   holds it, and claims the chip's interface; HoldDongle's claim outlives the re-enumeration.
class CCp210xBridgeConfig final : public IBridgeConfigLibrary {
public:
    explicit CCp210xBridgeConfig(std::unique_ptr<IUsbConfigTransport> transport);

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
    void KeepToPlace(const std::string& place) override { keptPlace = place; }
    int HoldDongle(std::uint32_t deviceIndex) override;
    void ReleaseDongle() override { held.Release(); }
    std::optional<std::string> HeldPlace() const override;
    std::optional<std::string> OpenedPlace(BridgeConfigHandle handle) const override;
    std::optional<std::string> OpenRefusedInUse() const override { return inUse; }
    std::optional<std::string> PlaceHeldBy(const std::string& place) const override;

private:
    struct OpenChip {
        std::unique_ptr<IUsbConfigDevice> device;
        bool reenumerated = false;               // the chip came back as a new device after Reset
        std::optional<std::uint8_t> partNumber;  // once read
        CDongleClaim claim;    // its own, unless the library holds the dongle (HoldDongle)
        std::string location;  // where it was opened
    };

    enum class Listing { ALL, BRAMLETS };
    // The chips on the bus in library order: all of them, or only those that can be a Bramlet
    // (the devices, by index).
    int ListBridges(std::vector<UsbBridgeEntry>* bridges, Listing listing);
    // The device at deviceIndex as listed now.
    int Listed(std::uint32_t deviceIndex, UsbBridgeEntry* bridge);
    // The claim an Open of bridge needs: none when the library holds it already; false, with
    // inUse set, when another handle or program holds it.
    bool Claim(const UsbBridgeEntry& bridge, CDongleClaim& claim);

    // The chip of handle when it can still be talked to; its status otherwise.
    int Find(BridgeConfigHandle handle, IUsbConfigDevice*& device);
    // A device-to-host transfer that must deliver at least minimum bytes.
    static int Read(IUsbConfigDevice& device, const UsbSetup& setup, std::span<std::uint8_t> data,
                    std::size_t minimum, std::size_t* received);
    // A customisation request with its value in wIndex, or with data and wIndex 0; sent only to
    // a part whose configuration may be written.
    int Write(BridgeConfigHandle handle, std::uint16_t request, std::uint16_t index,
              std::span<std::uint8_t> data = {});
    static int ReadDeviceDescriptor(IUsbConfigDevice& device, std::span<std::uint8_t> descriptor);
    // The string whose index the device descriptor holds at indexOffset, as 8-bit text of at most
    // maxBytes.
    int GetDeviceText(BridgeConfigHandle handle, std::size_t indexOffset, std::size_t maxBytes,
                      char* buffer, std::uint8_t* length, bool isAscii);
    int ReadDescriptorWord(BridgeConfigHandle handle, std::size_t offset, std::uint16_t* value);
    int WriteText(BridgeConfigHandle handle, std::uint16_t request, const char* text,
                  std::uint8_t length, bool isAscii, std::size_t maxChars);
    // The product, serial or location text of a listed chip.
    int ListedText(std::uint32_t deviceIndex, std::uint32_t kind, std::string* text);

    std::unique_ptr<IUsbConfigTransport> transport;
    std::map<BridgeConfigHandle, OpenChip> handles;
    BridgeConfigHandle nextHandle = 1;
    CDongleClaim held;                     // HoldDongle's
    std::string heldLocation;              // where the dongle HoldDongle holds sits
    std::optional<std::string> inUse;      // of the last Open or HoldDongle
    std::optional<std::string> keptPlace;  // the only place Open and HoldDongle reach
};
