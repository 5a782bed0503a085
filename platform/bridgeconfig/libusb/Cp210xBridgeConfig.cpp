// The seventeen configuration operations mapped onto the CP210x's requests.
#include "platform/bridgeconfig/libusb/Cp210xBridgeConfig.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/bridgeconfig/libusb/Cp210xStrings.h"
#include "platform/bridgeconfig/libusb/Cp210xWire.h"
#include "platform/usbpath/BridgeParts.h"
#include "platform/usbpath/UsbPortPath.h"

namespace {

// Library status of each transport outcome. A chip that refuses a request failed the command;
// every other failure, an unplugged chip included, failed the device I/O.
constexpr std::array<std::pair<UsbTransportResult, int>, 8> RESULT_STATUS = {{
    {USB_RESULT_OK, CONFIG_SUCCESS},
    {USB_RESULT_GONE, CONFIG_DEVICE_IO_FAILED},
    {USB_RESULT_ACCESS_DENIED, CONFIG_DEVICE_IO_FAILED},
    {USB_RESULT_STALLED, CONFIG_COMMAND_FAILED},
    {USB_RESULT_TIMED_OUT, CONFIG_TIMED_OUT},
    {USB_RESULT_FAILED, CONFIG_DEVICE_IO_FAILED},
    {USB_RESULT_REENUMERATED, CONFIG_DEVICE_IO_FAILED},
    {USB_RESULT_BUSY, CONFIG_DEVICE_IO_FAILED},
}};

// Looks the transport result up in RESULT_STATUS by linear search. A code the table lacks falls
// back to a device I/O failure, so an unknown result is never reported as success.
int StatusOf(int result) {
    for (const auto& [transportResult, status] : RESULT_STATUS) {
        if (transportResult == result) {
            return status;
        }
    }
    return CONFIG_DEVICE_IO_FAILED;
}

// Assembles a little-endian 16-bit word from bytes[offset] (low) and bytes[offset + 1] (high). For
// example, 0x34 then 0x12 give 0x1234. The caller must keep offset + 1 inside bytes; every caller
// here passes fixed offsets into a fixed-size array.
std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// wValue carries the descriptor type in its high byte and the index in its low byte: string type
// 0x03 with index 2 gives 0x0302. wIndex carries the language, which is 0 for device and
// configuration descriptors.
UsbSetup GetDescriptor(std::uint8_t type, std::uint8_t index, std::uint16_t language) {
    return {STANDARD_READ_TYPE, GET_DESCRIPTOR_REQUEST,
            static_cast<std::uint16_t>((type << 8) | index), language};
}

// The customisation request's selector travels in wValue, with wIndex 0 and the reply in the data
// stage.
UsbSetup VendorRead(std::uint16_t request) {
    return {VENDOR_READ_TYPE, VENDOR_REQUEST, request, 0};
}

// Where a listed chip sits, for the list order; a location of another form goes last.
std::pair<bool, UsbPortPath> PlaceOf(const UsbBridgeEntry& bridge) {
    // The flag is true when the location does not parse. Comparing the pairs therefore puts every
    // parsed path before any unparsed one, and all unparsed entries compare equal because they
    // carry the same default path.
    const std::optional<UsbPortPath> path = ParseUsbPortPath(bridge.location);
    return {!path.has_value(), path.value_or(UsbPortPath{})};
}

}  // namespace

// The transport is owned for the object's life; every listing and every Open goes through it.
CCp210xBridgeConfig::CCp210xBridgeConfig(std::unique_ptr<IUsbConfigTransport> transport)
    : transport(std::move(transport)) {}

// An unknown or already closed handle gives an invalid-handle status. A handle whose chip
// re-enumerated during Reset gives a device I/O failure, so from then on it is good only for
// Close. device is set only on success.
int CCp210xBridgeConfig::Find(BridgeConfigHandle handle, IUsbConfigDevice*& device) {
    const auto found = handles.find(handle);
    if (found == handles.end()) {
        return CONFIG_INVALID_HANDLE;
    }
    if (found->second.reenumerated) {
        return CONFIG_DEVICE_IO_FAILED;
    }
    device = found->second.device.get();
    return CONFIG_SUCCESS;
}

// Any transport failure is mapped through StatusOf. A reply shorter than minimum, or one claiming
// more bytes than the buffer holds, counts as a device I/O failure. received is written only on
// success.
int CCp210xBridgeConfig::Read(IUsbConfigDevice& device, const UsbSetup& setup,
                              std::span<std::uint8_t> data, std::size_t minimum,
                              std::size_t* received) {
    std::size_t transferred = 0;
    const int result = device.Control(setup, data, &transferred);
    if (result != USB_RESULT_OK) {
        return StatusOf(result);
    }
    if (transferred < minimum || transferred > data.size()) {
        return CONFIG_DEVICE_IO_FAILED;
    }
    *received = transferred;
    return CONFIG_SUCCESS;
}

// Returns a transport result, not a library status, so every caller passes it through StatusOf.
// Sorting comes before filtering, so device indexes follow the bus-port path order of the chips
// that remain.
int CCp210xBridgeConfig::ListBridges(std::vector<UsbBridgeEntry>* bridges, Listing listing) {
    const int result = transport->ListBridges(bridges);
    if (result != USB_RESULT_OK) {
        return result;
    }
    // stable_sort keeps the transport's own order among entries that compare equal, such as
    // several with unparsable locations.
    std::stable_sort(
        bridges->begin(), bridges->end(),
        [](const UsbBridgeEntry& a, const UsbBridgeEntry& b) { return PlaceOf(a) < PlaceOf(b); });
    // Only the Bramlets listing drops the chips whose listed part number CanBeBramlet rejects; the
    // All listing keeps every bridge.
    if (listing == Listing::BRAMLETS) {
        std::erase_if(*bridges, [](const UsbBridgeEntry& bridge) {
            return !CanBeBramlet(bridge.partNumber);
        });
    }
    return result;
}

int CCp210xBridgeConfig::Write(BridgeConfigHandle handle, std::uint16_t request,
                               std::uint16_t index, std::span<std::uint8_t> data) {
    // A write the part does not take as expected could ruin it for good, so the part is known
    // before the first request goes out.
    std::uint8_t part = 0;
    // May itself send the part-number read, the first time this handle needs it; after that the
    // cached value is used.
    int status = GetPartNumber(handle, &part);
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    // A part with a refusal gets no write request at all and reports "function not supported".
    if (FindBridgePart(part).refusal != nullptr) {
        return CONFIG_FUNCTION_NOT_SUPPORTED;
    }
    IUsbConfigDevice* device = nullptr;
    status = Find(handle, device);
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    std::size_t transferred = 0;
    // Scalar setters pass empty data with the value in wIndex, so transferred must come back as 0.
    // String setters send the whole encoded descriptor.
    const int result =
        device->Control({VENDOR_WRITE_TYPE, VENDOR_REQUEST, request, index}, data, &transferred);
    if (result != USB_RESULT_OK) {
        return StatusOf(result);
    }
    // A partial data stage counts as a device I/O failure even though the transfer itself
    // succeeded.
    return transferred == data.size() ? CONFIG_SUCCESS : CONFIG_DEVICE_IO_FAILED;
}

// The read must deliver all of the device descriptor's bytes. Byte 1, bDescriptorType, is then
// checked, so a full-length reply of another type is rejected as a device I/O failure.
int CCp210xBridgeConfig::ReadDeviceDescriptor(IUsbConfigDevice& device,
                                              std::span<std::uint8_t> descriptor) {
    std::size_t received = 0;
    const int status = Read(device, GetDescriptor(DEVICE_DESCRIPTOR_TYPE, 0, 0), descriptor,
                            DEVICE_DESCRIPTOR_SIZE, &received);
    if (status == CONFIG_SUCCESS && descriptor[1] != DEVICE_DESCRIPTOR_TYPE) {
        return CONFIG_DEVICE_IO_FAILED;
    }
    return status;
}

int CCp210xBridgeConfig::ReadDescriptorWord(BridgeConfigHandle handle, std::size_t offset,
                                            std::uint16_t* value) {
    IUsbConfigDevice* device = nullptr;
    // A null value yields an invalid-parameter status before the handle is even looked up. Each
    // call reads the whole descriptor afresh, so values are those the chip enumerated with:
    // ID_VENDOR_OFFSET 8, for example, takes bytes 8 and 9.
    int status = value != nullptr ? Find(handle, device) : CONFIG_INVALID_PARAMETER;
    std::array<std::uint8_t, DEVICE_DESCRIPTOR_SIZE> descriptor{};
    if (status == CONFIG_SUCCESS) {
        status = ReadDeviceDescriptor(*device, descriptor);
    }
    if (status == CONFIG_SUCCESS) {
        *value = Word(descriptor, offset);
    }
    return status;
}

int CCp210xBridgeConfig::WriteText(BridgeConfigHandle handle, std::uint16_t request,
                                   const char* text, std::uint8_t length, bool isAscii,
                                   std::size_t maxChars) {
    // All three refusals happen before any USB traffic: UTF-16 text, a length over the chip's
    // limit, and a null pointer with a nonzero length. Because length is a uint8_t, it never
    // exceeds 255.
    if (!isAscii || length > maxChars || (text == nullptr && length > 0)) {
        return CONFIG_INVALID_PARAMETER;
    }
    std::vector<std::uint8_t> descriptor =
        EncodeStringDescriptor(std::string_view(length > 0 ? text : "", length));
    return Write(handle, request, 0, descriptor);
}

int CCp210xBridgeConfig::ListedText(std::uint32_t deviceIndex, std::uint32_t kind,
                                    std::string* text) {
    std::vector<UsbBridgeEntry> bridges;
    // The bus is listed afresh on each call. deviceIndex therefore means the filtered, path-sorted
    // order at this moment, and a chip can change index between calls.
    const int result = ListBridges(&bridges, Listing::BRAMLETS);
    if (result != USB_RESULT_OK) {
        return StatusOf(result);
    }
    if (deviceIndex >= bridges.size()) {
        return CONFIG_DEVICE_NOT_FOUND;
    }
    const UsbBridgeEntry& bridge = bridges[deviceIndex];
    const std::optional<std::u16string>* stored = nullptr;
    switch (kind) {
        case CONFIG_RETURN_SERIAL_NUMBER:
            stored = &bridge.serial;
            break;
        case CONFIG_RETURN_DESCRIPTION:
            stored = &bridge.product;
            break;
        // The location is always known, so the full path needs no strings read from the chip.
        case CONFIG_RETURN_FULL_PATH:
            *text = bridge.location;
            return CONFIG_SUCCESS;
        default:
            return CONFIG_INVALID_PARAMETER;
    }
    // Serial and product are empty optionals when the listing could not open the chip, for example
    // for lack of permission.
    if (!stored->has_value()) {
        return CONFIG_DEVICE_IO_FAILED;  // the chip could not be asked for its strings
    }
    *text = NarrowText(**stored);
    return CONFIG_SUCCESS;
}

// Counts only chips that can be a Bramlet. numDevices is left untouched when listing fails.
int CCp210xBridgeConfig::GetNumDevices(std::uint32_t* numDevices) {
    if (numDevices == nullptr) {
        return CONFIG_INVALID_PARAMETER;
    }
    std::vector<UsbBridgeEntry> bridges;
    const int result = ListBridges(&bridges, Listing::BRAMLETS);
    if (result == USB_RESULT_OK) {
        *numDevices = static_cast<std::uint32_t>(bridges.size());
    }
    return StatusOf(result);
}

int CCp210xBridgeConfig::SurveyBridges(std::vector<BridgeSighting>* bridges) {
    if (bridges == nullptr) {
        return CONFIG_INVALID_PARAMETER;
    }
    std::vector<UsbBridgeEntry> listed;
    // Lists every bridge, whatever its part. The output is cleared only after a successful
    // listing, so on failure it keeps its previous contents.
    const int result = ListBridges(&listed, Listing::ALL);
    if (result == USB_RESULT_OK) {
        bridges->clear();
        for (const UsbBridgeEntry& bridge : listed) {
            bridges->push_back({bridge.location, bridge.vid, bridge.pid, bridge.partNumber});
        }
    }
    return StatusOf(result);
}

int CCp210xBridgeConfig::GetProductString(std::uint32_t deviceIndex, char* buffer,
                                          std::uint32_t kind) {
    if (buffer == nullptr) {
        return CONFIG_INVALID_PARAMETER;
    }
    std::string text;
    const int status = ListedText(deviceIndex, kind, &text);
    if (status == CONFIG_SUCCESS) {
        // The buffer is taken to hold CONFIG_PRODUCT_STRING_SIZE bytes. Longer text is cut to one
        // byte less, and the terminating NUL is always written on success; on failure the buffer
        // is not touched.
        const std::size_t length =
            std::min<std::size_t>(text.size(), CONFIG_PRODUCT_STRING_SIZE - 1);
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
    }
    return status;
}

int CCp210xBridgeConfig::Listed(std::uint32_t deviceIndex, UsbBridgeEntry* bridge) {
    std::vector<UsbBridgeEntry> bridges;
    const int listed = ListBridges(&bridges, Listing::BRAMLETS);
    if (listed != USB_RESULT_OK) {
        return StatusOf(listed);
    }
    if (deviceIndex >= bridges.size()) {
        return CONFIG_DEVICE_NOT_FOUND;
    }
    *bridge = std::move(bridges[deviceIndex]);
    return CONFIG_SUCCESS;
}

bool CCp210xBridgeConfig::Claim(const UsbBridgeEntry& bridge, CDongleClaim& claim) {
    const std::string lockPath = RealDongleClaimPath(bridge.location);
    // If HoldDongle already holds the lock at this same path, no new claim is taken and claim
    // stays empty. Otherwise the claim must be taken now.
    if ((held.Held() && held.LockPath() == lockPath) || claim.Take(lockPath)) {
        return true;
    }
    // Records who holds the lock file or device node, for OpenRefusedInUse to report afterwards.
    inUse = InUseText({lockPath, bridge.node});
    return false;
}

int CCp210xBridgeConfig::HoldDongle(std::uint32_t deviceIndex) {
    // Clearing first keeps a message from an earlier refused Open or HoldDongle from being
    // reported for this call.
    inUse.reset();
    UsbBridgeEntry bridge;
    const int status = Listed(deviceIndex, &bridge);
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    // After KeepToPlace, a chip at any other location is reported as not found.
    if (keptPlace.has_value() && bridge.location != *keptPlace) {
        return CONFIG_DEVICE_NOT_FOUND;
    }
    CDongleClaim claim;
    if (!Claim(bridge, claim)) {
        return CONFIG_DEVICE_IO_FAILED;
    }
    // The claim is empty when the existing hold served. Moving it in would overwrite that hold
    // with an empty claim.
    if (claim.Held()) {
        held = std::move(claim);
    }
    // Updated on both paths, so HeldPlace always names the chip of the latest successful call.
    heldLocation = bridge.location;
    return CONFIG_SUCCESS;
}

std::optional<std::string> CCp210xBridgeConfig::PlaceHeldBy(const std::string& place) const {
    // Asks who holds the claim file for place, whether that is this library or another program.
    return ClaimHolder(RealDongleClaimPath(place));
}

std::optional<std::string> CCp210xBridgeConfig::HeldPlace() const {
    // heldLocation stays stored after ReleaseDongle, but it is reported only while the claim is
    // held.
    return held.Held() ? std::optional<std::string>(heldLocation) : std::nullopt;
}

std::optional<std::string> CCp210xBridgeConfig::OpenedPlace(BridgeConfigHandle handle) const {
    // Reads the table directly instead of going through Find, so a re-enumerated handle still
    // reports where it was opened.
    const auto found = handles.find(handle);
    return found != handles.end() ? std::optional<std::string>(found->second.location)
                                  : std::nullopt;
}

int CCp210xBridgeConfig::Open(std::uint32_t deviceIndex, BridgeConfigHandle* handle) {
    // The order matters: list, check the kept place, take the lock claim, open through the
    // transport, and only then register a handle. A failure at any step leaves no entry behind.
    inUse.reset();
    if (handle == nullptr) {
        return CONFIG_INVALID_PARAMETER;
    }
    UsbBridgeEntry bridge;
    const int status = Listed(deviceIndex, &bridge);
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    if (keptPlace.has_value() && bridge.location != *keptPlace) {
        return CONFIG_DEVICE_NOT_FOUND;
    }
    CDongleClaim claim;
    if (!Claim(bridge, claim)) {
        return CONFIG_DEVICE_IO_FAILED;
    }
    std::unique_ptr<IUsbConfigDevice> device;
    const int opened = transport->Open(bridge.location, &device);
    // GONE here means the chip was unplugged between the listing and the open.
    if (opened == USB_RESULT_GONE) {
        return CONFIG_DEVICE_NOT_FOUND;  // unplugged between the listing and the open
    }
    // BUSY is still a failure: after inUse is set, the status falls through StatusOf to a device
    // I/O failure.
    if (opened == USB_RESULT_BUSY) {
        // Held by a program that takes no claim of ours (a terminal on its serial port, another
        // user's program): named by who has its node or lock file open.
        inUse = InUseText({RealDongleClaimPath(bridge.location), bridge.node});
    }
    // A transport that reports OK but yields no device still counts as a device I/O failure.
    if (opened != USB_RESULT_OK || device == nullptr) {
        return opened != USB_RESULT_OK ? StatusOf(opened) : CONFIG_DEVICE_IO_FAILED;
    }
    // Handles are numbered from 1 and each Open takes the next number, so a closed handle's number
    // is not handed out again while the counter grows.
    const BridgeConfigHandle opening = nextHandle++;
    handles[opening] =
        OpenChip{std::move(device), false, std::nullopt, std::move(claim), bridge.location};
    *handle = opening;
    return CONFIG_SUCCESS;
}

int CCp210xBridgeConfig::Close(BridgeConfigHandle handle) {
    // Closing needs only the handle: it succeeds even when the chip went away meanwhile.
    return handles.erase(handle) == 1 ? CONFIG_SUCCESS : CONFIG_INVALID_HANDLE;
}

int CCp210xBridgeConfig::GetDeviceVid(BridgeConfigHandle handle, std::uint16_t* vid) {
    return ReadDescriptorWord(handle, ID_VENDOR_OFFSET, vid);
}

int CCp210xBridgeConfig::GetDevicePid(BridgeConfigHandle handle, std::uint16_t* pid) {
    return ReadDescriptorWord(handle, ID_PRODUCT_OFFSET, pid);
}

int CCp210xBridgeConfig::GetDeviceVersion(BridgeConfigHandle handle, std::uint16_t* version) {
    // bcdDevice at offset 12, for example 0x0100, is returned as the raw BCD word.
    return ReadDescriptorWord(handle, BCD_DEVICE_OFFSET, version);
}

int CCp210xBridgeConfig::GetPartNumber(BridgeConfigHandle handle, std::uint8_t* partNumber) {
    IUsbConfigDevice* device = nullptr;
    // Find succeeding guarantees the entry exists, so handles[handle] below only reaches it and
    // never inserts a new one.
    int status = partNumber != nullptr ? Find(handle, device) : CONFIG_INVALID_PARAMETER;
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    // A reference into the map, so the value read is cached for every later call on this handle.
    std::optional<std::uint8_t>& known = handles[handle].partNumber;
    if (!known.has_value()) {
        std::array<std::uint8_t, 1> part{};
        std::size_t received = 0;
        status = Read(*device, VendorRead(GET_PART_NUMBER_VALUE), part, part.size(), &received);
        if (status != CONFIG_SUCCESS) {
            return status;
        }
        known = part[0];
    }
    *partNumber = *known;
    return CONFIG_SUCCESS;
}

// The lock byte is read from the chip on every call, never cached; lock is written only on
// success.
int CCp210xBridgeConfig::GetLockByte(BridgeConfigHandle handle, std::uint8_t* lock) {
    IUsbConfigDevice* device = nullptr;
    const int status = lock != nullptr ? Find(handle, device) : CONFIG_INVALID_PARAMETER;
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    std::array<std::uint8_t, 1> byte{};
    std::size_t received = 0;
    const int read = Read(*device, VendorRead(LOCK_BYTE_VALUE), byte, byte.size(), &received);
    if (read == CONFIG_SUCCESS) {
        *lock = byte[0];
    }
    return read;
}

int CCp210xBridgeConfig::GetDeviceSerialNumber(BridgeConfigHandle handle, char* buffer,
                                               std::uint8_t* length, bool isAscii) {
    return GetDeviceText(handle, I_SERIAL_NUMBER_OFFSET, CONFIG_SERIAL_NUMBER_SIZE, buffer, length,
                         isAscii);
}

int CCp210xBridgeConfig::GetDeviceProductString(BridgeConfigHandle handle, char* buffer,
                                                std::uint8_t* length, bool isAscii) {
    // The product text is capped one byte below CONFIG_PRODUCT_STRING_SIZE, while the serial cap
    // is the full CONFIG_SERIAL_NUMBER_SIZE.
    return GetDeviceText(handle, I_PRODUCT_OFFSET, CONFIG_PRODUCT_STRING_SIZE - 1, buffer, length,
                         isAscii);
}

// Reads the index byte at indexOffset from the device descriptor, then that string in US English.
// An index of 0 means the chip has no such string, and the result is empty with length 0.
int CCp210xBridgeConfig::GetDeviceText(BridgeConfigHandle handle, std::size_t indexOffset,
                                       std::size_t maxBytes, char* buffer, std::uint8_t* length,
                                       bool isAscii) {
    if (buffer == nullptr || length == nullptr || !isAscii) {
        return CONFIG_INVALID_PARAMETER;
    }
    IUsbConfigDevice* device = nullptr;
    int status = Find(handle, device);
    std::array<std::uint8_t, DEVICE_DESCRIPTOR_SIZE> descriptor{};
    if (status == CONFIG_SUCCESS) {
        status = ReadDeviceDescriptor(*device, descriptor);
    }
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    std::string narrow;  // a chip without the string reports an empty one
    if (const std::uint8_t index = descriptor[indexOffset]; index != 0) {
        std::array<std::uint8_t, MAX_DESCRIPTOR_SIZE> bytes{};
        std::size_t received = 0;
        // A minimum of 2 bytes requires the descriptor's length-and-type header. Only the bytes
        // actually received are decoded, and text that fails to decode counts as a device I/O
        // failure.
        status = Read(*device, GetDescriptor(STRING_DESCRIPTOR_TYPE, index, LANGID_US_ENGLISH),
                      bytes, 2, &received);
        if (status != CONFIG_SUCCESS) {
            return status;
        }
        const auto text = DecodeStringDescriptor(std::span(bytes).first(received));
        if (!text.has_value()) {
            return CONFIG_DEVICE_IO_FAILED;
        }
        narrow = NarrowText(*text);
    }
    // The copy is cut at maxBytes and is not NUL-terminated; callers use *length, which fits a
    // uint8_t because both caps are small.
    const std::size_t count = std::min(narrow.size(), maxBytes);
    std::memcpy(buffer, narrow.data(), count);
    *length = static_cast<std::uint8_t>(count);
    return CONFIG_SUCCESS;
}

// Only the 9-byte header of the configuration descriptor is requested, and all 9 bytes must
// arrive. Byte 1 must show the configuration type before bMaxPower at offset 8 is trusted; it is
// in 2 mA units, so 50 means 100 mA.
int CCp210xBridgeConfig::GetMaxPower(BridgeConfigHandle handle, std::uint8_t* power) {
    IUsbConfigDevice* device = nullptr;
    int status = power != nullptr ? Find(handle, device) : CONFIG_INVALID_PARAMETER;
    std::array<std::uint8_t, CONFIG_DESCRIPTOR_HEADER_SIZE> descriptor{};
    std::size_t received = 0;
    if (status == CONFIG_SUCCESS) {
        status = Read(*device, GetDescriptor(CONFIG_DESCRIPTOR_TYPE, 0, 0), descriptor,
                      CONFIG_DESCRIPTOR_HEADER_SIZE, &received);
    }
    if (status == CONFIG_SUCCESS && descriptor[1] != CONFIG_DESCRIPTOR_TYPE) {
        status = CONFIG_DEVICE_IO_FAILED;
    }
    if (status == CONFIG_SUCCESS) {
        *power = descriptor[B_MAX_POWER_OFFSET];
    }
    return status;
}

int CCp210xBridgeConfig::SetMaxPower(BridgeConfigHandle handle, std::uint8_t power) {
    // The value is bMaxPower itself, in 2 mA units, as GetMaxPower reports it.
    if (power > CONFIG_MAX_POWER) {
        // Too large a value is refused here, so nothing reaches the chip.
        return CONFIG_INVALID_PARAMETER;
    }
    return Write(handle, SET_MAX_POWER_VALUE, power);
}

int CCp210xBridgeConfig::SetDeviceVersion(BridgeConfigHandle handle, std::uint16_t version) {
    // The BCD version, for example 0x0100, travels in wIndex with no data stage.
    return Write(handle, SET_DEVICE_VERSION_VALUE, version);
}

int CCp210xBridgeConfig::SetProductString(BridgeConfigHandle handle, const char* text,
                                          std::uint8_t length, bool isAscii) {
    // Product text longer than CONFIG_MAX_PRODUCT_LENGTH is refused by WriteText before anything
    // is sent.
    return WriteText(handle, SET_PRODUCT_STRING_VALUE, text, length, isAscii,
                     CONFIG_MAX_PRODUCT_LENGTH);
}

int CCp210xBridgeConfig::SetSerialNumber(BridgeConfigHandle handle, const char* text,
                                         std::uint8_t length, bool isAscii) {
    // Serial text longer than CONFIG_MAX_SERIAL_LENGTH is refused the same way.
    return WriteText(handle, SET_SERIAL_NUMBER_VALUE, text, length, isAscii,
                     CONFIG_MAX_SERIAL_LENGTH);
}

int CCp210xBridgeConfig::SetVid(BridgeConfigHandle handle, std::uint16_t vid) {
    // A chip with VID 0 could no longer be found by anyone.
    return vid == 0 ? CONFIG_INVALID_PARAMETER : Write(handle, SET_VID_VALUE, vid);
}

int CCp210xBridgeConfig::SetPid(BridgeConfigHandle handle, std::uint16_t pid) {
    // A PID of 0 is refused before any request, like a VID of 0.
    return pid == 0 ? CONFIG_INVALID_PARAMETER : Write(handle, SET_PID_VALUE, pid);
}

int CCp210xBridgeConfig::GetPortConfig(BridgeConfigHandle handle, BridgePortConfig* config) {
    std::uint8_t part = 0;
    // The part is checked first, using the cached value when there is one, so an unsupported part
    // gets no port-configuration read.
    int status = config != nullptr ? GetPartNumber(handle, &part) : CONFIG_INVALID_PARAMETER;
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    // Only the CP2103 and CP2104 block is known to hold the record at these offsets.
    if (part != PART_CP2103 && part != PART_CP2104) {
        return CONFIG_FUNCTION_NOT_SUPPORTED;
    }
    IUsbConfigDevice* device = nullptr;
    status = Find(handle, device);
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    std::array<std::uint8_t, PORT_CONFIG_SIZE> block{};
    std::size_t received = 0;
    // The full 13-byte block must arrive. Words come from offsets 0, 4 and 10, and the
    // enhanced-function byte from offset 12.
    status = Read(*device, VendorRead(GET_PORT_CONFIG_VALUE), block, block.size(), &received);
    if (status == CONFIG_SUCCESS) {
        *config = {Word(block, PORT_MODE_OFFSET), Word(block, PORT_RESET_LATCH_OFFSET),
                   Word(block, PORT_SUSPEND_LATCH_OFFSET), block[PORT_ENHANCED_OFFSET]};
    }
    return status;
}

bool CCp210xBridgeConfig::WritesPortConfig() const {
    // Tells callers that SetPortConfig never sends a write.
    return false;
}

int CCp210xBridgeConfig::SetPortConfig(BridgeConfigHandle handle, const BridgePortConfig* config) {
    // The write format of the port configuration is not known, and on some parts it is
    // one-time programmable: a guessed layout could ruin the chip for good. So this only confirms
    // that the chip already holds the wanted configuration.
    BridgePortConfig held;
    // A null config is an invalid parameter. Any read failure, an unsupported part included, is
    // passed on as it stands.
    const int status = config != nullptr ? GetPortConfig(handle, &held) : CONFIG_INVALID_PARAMETER;
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    // Equality is whatever BridgePortConfig defines; any difference reports "function not
    // supported" rather than a device failure.
    return held == *config ? CONFIG_SUCCESS : CONFIG_FUNCTION_NOT_SUPPORTED;
}

int CCp210xBridgeConfig::Reset(BridgeConfigHandle handle) {
    IUsbConfigDevice* device = nullptr;
    // A handle already re-enumerated is refused here, so a second Reset cannot reach the new
    // device.
    const int status = Find(handle, device);
    if (status != CONFIG_SUCCESS) {
        return status;
    }
    // Every outcome other than re-enumeration goes through StatusOf; a chip found unplugged, for
    // example, becomes a device I/O failure.
    const int result = device->Reset();
    if (result == USB_RESULT_REENUMERATED) {
        // New descriptors make the chip a new device on the bus: the expected outcome after a
        // change of identity. This handle can no longer reach it.
        handles[handle].reenumerated = true;
        return CONFIG_SUCCESS;
    }
    return StatusOf(result);
}
