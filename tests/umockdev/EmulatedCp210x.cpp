// The emulated CP210x: usbdevfs URBs submitted, reaped and discarded as the kernel does, control
// requests answered from the chip's state (Silicon Labs AN571, the GPIO latch and customisation
// requests), bulk data recorded and delivered.
#include "tests/umockdev/EmulatedCp210x.h"

#include <linux/ioctl.h>  // usbdevice_fs.h uses its macros without including it
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// A control URB's buffer starts with this 8-byte setup packet and any data stage follows it, so an
// IN answer is written back at this offset, after the setup bytes.
constexpr std::size_t SETUP_SIZE = 8;
constexpr std::uint8_t DIRECTION_IN = 0x80;
// Submit sorts bulk URBs by these two endpoint addresses; a bulk URB on any other endpoint is
// refused with -EINVAL.
constexpr std::uint8_t BULK_IN = 0x81;
constexpr std::uint8_t BULK_OUT = 0x01;
constexpr std::uint8_t UART_INTERFACE = 0;
constexpr std::uint8_t PACKET_SIZE = 64;
// What the emulated kernel offers: URBs of any length, reaping after an unplug.
constexpr std::uint32_t CAPABILITIES = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                       USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                       USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

// bmRequestType
constexpr std::uint8_t STANDARD_IN = 0x80;
constexpr std::uint8_t VENDOR_DEVICE_OUT = 0x40;
constexpr std::uint8_t VENDOR_DEVICE_IN = 0xC0;
constexpr std::uint8_t VENDOR_INTERFACE_OUT = 0x41;
// The type bits of bmRequestType; 0x40 under this mask marks a vendor request whatever its
// direction or recipient.
constexpr std::uint8_t TYPE_MASK = 0x60;
constexpr std::uint8_t TYPE_VENDOR = 0x40;

// Standard requests and descriptors.
constexpr std::uint8_t GET_DESCRIPTOR = 0x06;
constexpr std::uint8_t DEVICE_DESCRIPTOR = 0x01;
constexpr std::uint8_t CONFIG_DESCRIPTOR = 0x02;
constexpr std::uint8_t STRING_DESCRIPTOR = 0x03;
constexpr std::uint8_t MANUFACTURER_STRING = 1;
constexpr std::uint8_t PRODUCT_STRING = 2;
constexpr std::uint8_t SERIAL_STRING = 3;
constexpr const char* MANUFACTURER = "Silicon Labs";
constexpr std::uint16_t LANGUAGE_US_ENGLISH = 0x0409;
constexpr std::uint8_t BUS_POWERED = 0x80;

// AN571 interface requests.
constexpr std::uint8_t IFC_ENABLE = 0x00;
constexpr std::uint8_t SET_LINE_CTL = 0x03;
constexpr std::uint8_t PURGE = 0x12;
constexpr std::uint8_t SET_FLOW = 0x13;
constexpr std::uint8_t SET_BAUDRATE = 0x1E;
// A PURGE whose wValue has any of these bits set empties the bytes still queued for the host.
constexpr std::uint16_t PURGE_RECEIVE = 0x000A;
constexpr std::size_t FLOW_SIZE = 16;
constexpr std::size_t BAUD_RATE_SIZE = 4;

// VENDOR_SPECIFIC requests, by wValue.
constexpr std::uint8_t VENDOR_SPECIFIC = 0xFF;
constexpr std::uint16_t SET_VID = 0x3701;
constexpr std::uint16_t SET_PID = 0x3702;
constexpr std::uint16_t SET_PRODUCT = 0x3703;
constexpr std::uint16_t SET_SERIAL = 0x3704;
constexpr std::uint16_t SET_MAX_POWER = 0x3706;
constexpr std::uint16_t SET_VERSION = 0x3707;
constexpr std::uint16_t WRITE_EEPROM = 0x3709;
constexpr std::uint16_t LOCK = 0x370A;
constexpr std::uint16_t GET_PARTNUM = 0x370B;
constexpr std::uint16_t GET_PORT_CONFIG = 0x370C;
constexpr std::uint16_t READ_LATCH = 0x00C2;
constexpr std::uint16_t WRITE_LATCH = 0x37E1;
// The requests that write the chip's configuration memory.
constexpr std::uint16_t CONFIG_WRITE_FIRST = 0x3701;
// Only OUT requests are checked against this range: SubmitControl delays their completion by the
// setup's write time, and Refused stalls all of them on a programmed part.
constexpr std::uint16_t CONFIG_WRITE_LAST = 0x370F;
// What a read of the lock byte answers on a chip never locked, and on a locked one.
constexpr std::uint8_t UNLOCKED = 0xFF;
constexpr std::uint8_t LOCKED = 0xF0;

// Parts whose latch is reached with the device request (CP2103, CP2104, CP2102N) and parts with
// the 13-byte port configuration block (CP2103, CP2104).
constexpr std::uint8_t DEVICE_LATCH_PARTS[] = {0x03, 0x04, 0x20, 0x21, 0x22};
constexpr std::uint8_t PORT_CONFIG_PARTS[] = {0x03, 0x04};
// One-time programmable parts, already programmed: every configuration write stalls (CP2104).
constexpr std::uint8_t PROGRAMMED_PARTS[] = {0x04};

// Linear search of a fixed table whose size the array reference supplies at compile time.
template <std::size_t N>
bool Among(const std::uint8_t (&parts)[N], std::uint8_t part) {
    return std::find(std::begin(parts), std::end(parts), part) != std::end(parts);
}

// Splits a 16-bit value for little-endian fields; for 0x0409, Low gives 0x09 and High gives 0x04.
std::uint8_t Low(std::uint16_t value) {
    return static_cast<std::uint8_t>(value);
}
std::uint8_t High(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}

// Each char becomes a two-byte unit with a zero high byte, after a length byte and a type byte;
// "ab" gives {6, 3, 'a', 0, 'b', 0}.
std::vector<std::uint8_t> StringDescriptor(const std::string& text) {
    std::vector<std::uint8_t> descriptor{static_cast<std::uint8_t>(2 + 2 * text.size()),
                                         STRING_DESCRIPTOR};
    for (const char c : text) {
        descriptor.push_back(static_cast<std::uint8_t>(c));
        descriptor.push_back(0);
    }
    return descriptor;
}

// The text of a string descriptor the host wrote; nothing when it is not one.
std::optional<std::string> TextOf(const std::vector<std::uint8_t>& descriptor) {
    // The first byte must equal the whole size, the type must be a string and the size even; only
    // the low byte of each unit is kept, so {6, 3, 'a', 0, 'b', 0} gives "ab". A descriptor over
    // 255 bytes cannot match its one-byte length and is rejected.
    if (descriptor.size() < 2 || descriptor[0] != descriptor.size() ||
        descriptor[1] != STRING_DESCRIPTOR || descriptor.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t i = 2; i < descriptor.size(); i += 2) {
        text.push_back(static_cast<char>(descriptor[i]));
    }
    return text;
}

// clang-format off
std::vector<std::uint8_t> DeviceDescriptor(const Cp210xIdentity& id) {
    // Built from the identity given, so a customisation shows only once enumerated takes it. The
    // three string indices are those AnswerDescriptor answers.
    return {18, DEVICE_DESCRIPTOR, 0x10, 0x01,  // USB 1.10
            0x00, 0x00, 0x00, PACKET_SIZE,      // class per interface, endpoint 0 packet size
            Low(id.vid), High(id.vid), Low(id.pid), High(id.pid),
            Low(id.version), High(id.version),
            MANUFACTURER_STRING, PRODUCT_STRING, SERIAL_STRING, 1};
}

// One configuration, one vendor-class interface, bulk IN 0x81 and bulk OUT 0x01 of 64 bytes.
std::vector<std::uint8_t> ConfigDescriptor(const Cp210xIdentity& id) {
    // The total length 32 is the sum of the four parts, 9 + 9 + 7 + 7. bMaxPower comes from the
    // identity, so SET_MAX_POWER takes effect only at the next enumeration.
    return {9, CONFIG_DESCRIPTOR, 32, 0, 1, 1, 0, BUS_POWERED, id.maxPower,
            9, 0x04, UART_INTERFACE, 0, 2, 0xFF, 0, 0, 0,
            7, 0x05, BULK_IN, 0x02, PACKET_SIZE, 0, 0,
            7, 0x05, BULK_OUT, 0x02, PACKET_SIZE, 0, 0};
}
// clang-format on

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes) {
    // The caller must pass at least four bytes; AnswerUart checks for exactly four. The top byte
    // is widened first so its shift works on an unsigned value. {0x00, 0xC2, 0x01, 0x00} gives
    // 0x1C200, which is 115200.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The data must already be resolved to at least the size of a usbdevfs_urb.
usbdevfs_urb* UrbOf(UMockdevIoctlData* data) {
    return reinterpret_cast<usbdevfs_urb*>(data->data);
}

// The URB's buffer, copied from the client; changes to it go back when the ioctl completes.
UMockdevIoctlData* BufferOf(UMockdevIoctlData* urb) {
    // The caller owns the returned reference and unrefs it, as Submit and Reap do.
    return umockdev_ioctl_data_resolve(urb, offsetof(usbdevfs_urb, buffer),
                                       static_cast<gsize>(UrbOf(urb)->buffer_length), nullptr);
}

// A vendor OUT request no host may send: it would lock the chip for good or overwrite the whole
// EEPROM, lock byte and baud table included.
bool NeverToSend(const ReceivedControl& control) {
    // Masking direction and type together and comparing with 0x40 keeps only host-to-device vendor
    // requests, whatever their recipient.
    return (control.requestType & (DIRECTION_IN | TYPE_MASK)) == TYPE_VENDOR &&
           control.request == VENDOR_SPECIFIC &&
           (control.value == LOCK || control.value == WRITE_EEPROM);
}

// What the kernel compares after a port reset (descriptors_changed() in Linux
// drivers/usb/core/hub.c): the device and configuration descriptors and, of the strings, only the
// serial number.
bool DescriptorsChanged(const Cp210xIdentity& before, const Cp210xIdentity& now) {
    // The product string is left out, so Reset keeps the device when only the product changed.
    return before.vid != now.vid || before.pid != now.pid || before.version != now.version ||
           before.maxPower != now.maxPower || before.serial != now.serial;
}

ReceivedControl ControlOf(const std::uint8_t* bytes, std::size_t size) {
    // wValue and wIndex are little-endian. The caller guarantees at least SETUP_SIZE bytes. Data
    // is kept only for OUT requests and is cut to what the URB holds: with wLength 16 but a
    // 20-byte buffer, 12 bytes are kept, and a SET_FLOW built that way then stalls.
    ReceivedControl control{bytes[0],
                            bytes[1],
                            static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8),
                            static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8),
                            {}};
    const std::size_t length = bytes[6] | bytes[7] << 8;
    if ((control.requestType & DIRECTION_IN) == 0) {
        control.data.assign(bytes + SETUP_SIZE, bytes + std::min(size, SETUP_SIZE + length));
    }
    return control;
}

}  // namespace

// stored and enumerated start from the same identity, and the kernel driver starts bound only for
// a cp210x setup. The handler passes this object to OnIoctl and is owned until the destructor.
CEmulatedCp210x::CEmulatedCp210x(const Cp210xSetup& chipSetup)
    : setup(chipSetup),
      handler(umockdev_ioctl_base_new()),
      stored(chipSetup.identity),
      enumerated(chipSetup.identity),
      driverBound(chipSetup.cp210x) {
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(OnIoctl), this);
}

// Handlers are disconnected before the references are dropped, so a later close or ioctl cannot
// reach this object once it is destroyed.
CEmulatedCp210x::~CEmulatedCp210x() {
    for (UMockdevIoctlClient* client : clients) {
        g_signal_handlers_disconnect_by_data(client, this);
        g_object_unref(client);
    }
    g_signal_handlers_disconnect_by_data(handler, this);
    g_object_unref(handler);
}

// A new plug-in: enumerated takes the stored identity, so customisations written earlier appear
// now, and the driver binding and claim are reset. Queued URBs and bytes for the host are kept.
void CEmulatedCp210x::Attach(const std::string& deviceNode) {
    const std::lock_guard lock(mutex);
    node = deviceNode;
    present = true;
    leftThroughReset = false;
    enumerated = stored;
    driverBound = setup.cp210x;
    claimedBy = nullptr;
}

// The 18-byte device descriptor followed by the 32-byte configuration, 50 bytes in all.
std::vector<std::uint8_t> CEmulatedCp210x::Descriptors() const {
    const std::lock_guard lock(mutex);
    std::vector<std::uint8_t> descriptors = DeviceDescriptor(enumerated);
    const std::vector<std::uint8_t> config = ConfigDescriptor(enumerated);
    descriptors.insert(descriptors.end(), config.begin(), config.end());
    return descriptors;
}

// Queued bytes reach waiting bulk IN URBs only when a client next reaps.
void CEmulatedCp210x::SendToHost(const std::vector<std::uint8_t>& bytes) {
    const std::lock_guard lock(mutex);
    toHost.insert(toHost.end(), bytes.begin(), bytes.end());
}

// Clearing leftThroughReset tells a plain unplug apart from a disconnect caused by Reset.
void CEmulatedCp210x::Unplug() {
    const std::lock_guard lock(mutex);
    GoAway();
    leftThroughReset = false;
}

// Armed only: Submit unplugs when a bulk IN URB arrives while nothing is queued for the host, and
// GoAway disarms it.
void CEmulatedCp210x::UnplugDuringBulkIn() {
    const std::lock_guard lock(mutex);
    unplugPoint = UnplugPoint::BULK_IN;
}

// The control whose wValue matches is recorded but left unfinished, so GoAway completes it with
// -ESHUTDOWN.
void CEmulatedCp210x::UnplugDuringControl(std::uint16_t value) {
    const std::lock_guard lock(mutex);
    unplugPoint = UnplugPoint::CONTROL;
    unplugValue = value;
}

std::vector<ReceivedControl> CEmulatedCp210x::Controls() const {
    const std::lock_guard lock(mutex);
    return controls;
}

// No lock here: Controls takes it and returns a copy, which is then filtered to vendor requests of
// either direction.
std::vector<ReceivedControl> CEmulatedCp210x::VendorControls() const {
    std::vector<ReceivedControl> vendor = Controls();
    std::erase_if(vendor, [](const ReceivedControl& control) {
        return (control.requestType & TYPE_MASK) != TYPE_VENDOR;
    });
    return vendor;
}

std::vector<std::uint8_t> CEmulatedCp210x::ReceivedFromHost() const {
    const std::lock_guard lock(mutex);
    return fromHost;
}

std::vector<std::string> CEmulatedCp210x::Events() const {
    const std::lock_guard lock(mutex);
    return events;
}

Cp210xUart CEmulatedCp210x::Uart() const {
    const std::lock_guard lock(mutex);
    return uart;
}

Cp210xIdentity CEmulatedCp210x::Stored() const {
    const std::lock_guard lock(mutex);
    return stored;
}

Cp210xIdentity CEmulatedCp210x::Enumerated() const {
    const std::lock_guard lock(mutex);
    return enumerated;
}

bool CEmulatedCp210x::LeftThroughReset() const {
    const std::lock_guard lock(mutex);
    return leftThroughReset;
}

std::vector<ReceivedControl> CEmulatedCp210x::NeverSendReceived() const {
    const std::lock_guard lock(mutex);
    return neverSend;
}

// The mutex covers only tracking and dispatch; the client is completed after the lock is released.
gboolean CEmulatedCp210x::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* chip = static_cast<CEmulatedCp210x*>(self);
    const long result = [&] {
        const std::lock_guard lock(chip->mutex);
        chip->TrackClient(client);
        return chip->Dispatch(client, umockdev_ioctl_client_get_request(client),
                              umockdev_ioctl_client_get_arg(client));
    }();
    // Handlers return a negated errno, so -ENODEV completes as -1 with errno ENODEV, while zero or
    // a positive value passes through with errno 0.
    umockdev_ioctl_client_complete(client, result < 0 ? -1 : result,
                                   result < 0 ? static_cast<int>(-result) : 0);
    return TRUE;
}

// A client is one file of the node. umockdev connects one for every open, also one the file's
// permissions then refuse, so a file counts as opened with its first request (libusb asks for the
// capabilities at once). Its "connected" property drops when it is closed.
void CEmulatedCp210x::TrackClient(UMockdevIoctlClient* client) {
    // Each client is counted and referenced once, on its first request, and its reference is held
    // until the destructor.
    if (std::find(clients.begin(), clients.end(), client) != clients.end()) {
        return;
    }
    events.push_back("open");
    clients.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
    g_signal_connect(client, "notify::connected", G_CALLBACK(OnClosed), this);
}

// notify::connected fires on any change of the property, so only a drop to unconnected is acted
// on. The mutex is taken here because this runs outside OnIoctl.
void CEmulatedCp210x::OnClosed(UMockdevIoctlClient* client, GParamSpec*, gpointer self) {
    // The client stays in clients, so if the same object makes another request later it logs no
    // second "open".
    if (umockdev_ioctl_client_get_connected(client)) {
        return;
    }
    auto* chip = static_cast<CEmulatedCp210x*>(self);
    const std::lock_guard lock(chip->mutex);
    // The kernel gives up the URBs and the interface of a closed file.
    for (std::deque<Urb>* urbs : {&chip->reapable, &chip->waiting}) {
        std::erase_if(*urbs, [&](const Urb& urb) { return urb.client == client; });
    }
    if (chip->claimedBy == client) {
        chip->claimedBy = nullptr;
    }
}

// A file opened on an earlier node counts as gone: after Unplug and Attach at another node, its
// requests fail with -ENODEV.
bool CEmulatedCp210x::Present(UMockdevIoctlClient* client) const {
    return present && node == umockdev_ioctl_client_get_devnode(client);
}

long CEmulatedCp210x::Dispatch(UMockdevIoctlClient* client, unsigned long request,
                               UMockdevIoctlData* arg) {
    // Runs with the mutex held. Capabilities are answered even when the device is absent.
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* capabilities =
                umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
            std::memcpy(capabilities->data, &CAPABILITIES, sizeof CAPABILITIES);
            g_object_unref(capabilities);
            return 0;
        }
        case USBDEVFS_SUBMITURB:
            return Submit(client, arg);
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            return Reap(client, arg);
        case USBDEVFS_DISCARDURB:
            return Discard(client, arg);
        case USBDEVFS_CLAIMINTERFACE:
            return Claim(client, InterfaceNumber(arg), false);
        case USBDEVFS_DISCONNECT_CLAIM:
            return Claim(client, InterfaceNumber(arg), true);
        case USBDEVFS_RELEASEINTERFACE:
            return Release(client, InterfaceNumber(arg));
        case USBDEVFS_IOCTL:
            return Present(client) ? AttachDriver(arg) : -ENODEV;
        case USBDEVFS_RESET:
            return Present(client) ? Reset() : -ENODEV;
        default: {
            // Room for "ioctl ", "0x" and 16 hex digits; snprintf truncates anything longer.
            char name[32];
            std::snprintf(name, sizeof name, "ioctl %#lx", request);
            events.push_back(name);
            return -ENOTTY;
        }
    }
}

// The whole URB is copied. Its client address is what Discard matches and what Reap writes back.
long CEmulatedCp210x::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    if (!Present(client)) {
        return -ENODEV;
    }
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    const usbdevfs_urb urb = *UrbOf(data);
    const Urb submitted{client, data->client_addr, urb.buffer_length, 0, 0, {}, 0};
    UMockdevIoctlData* buffer = urb.buffer_length > 0 ? BufferOf(data) : nullptr;
    const std::uint8_t* bytes = buffer != nullptr ? buffer->data : nullptr;
    long result = 0;
    // A control URB shorter than a setup packet falls through to -EINVAL.
    if (urb.type == USBDEVFS_URB_TYPE_CONTROL && urb.buffer_length >= int{SETUP_SIZE}) {
        SubmitControl(submitted, bytes, static_cast<std::size_t>(urb.buffer_length));
    } else if (urb.type == USBDEVFS_URB_TYPE_BULK && urb.endpoint == BULK_OUT) {
        // A bulk OUT completes at once with its full length; a zero-length one adds nothing and
        // still completes.
        fromHost.insert(fromHost.end(), bytes, bytes + urb.buffer_length);
        Finish(submitted, 0, urb.buffer_length);
    } else if (urb.type == USBDEVFS_URB_TYPE_BULK && urb.endpoint == BULK_IN) {
        waiting.push_back(submitted);
        if (unplugPoint == UnplugPoint::BULK_IN && toHost.empty()) {
            GoAway();
        }
    } else {
        result = -EINVAL;
    }
    if (buffer != nullptr) {
        g_object_unref(buffer);
    }
    g_object_unref(data);
    return result;
}

// Every control is recorded before it is answered, stalled ones included.
void CEmulatedCp210x::SubmitControl(const Urb& urb, const std::uint8_t* bytes, std::size_t size) {
    const ReceivedControl control = ControlOf(bytes, size);
    controls.push_back(control);
    if (NeverToSend(control)) {
        neverSend.push_back(control);
    }
    // The URB is parked in waiting so that GoAway finishes it with -ESHUTDOWN, as a request caught
    // by an unplug.
    if (unplugPoint == UnplugPoint::CONTROL && control.value == unplugValue) {
        waiting.push_back(urb);
        GoAway();
        return;
    }
    // The space after the setup packet limits an IN answer: a buffer of 8 + 9 bytes asking for the
    // configuration receives only 9 of its 32 bytes.
    const std::size_t length = size - SETUP_SIZE;
    std::optional<std::vector<std::uint8_t>> answer = AnswerControl(control);
    if (!answer.has_value()) {
        Finish(urb, -EPIPE, 0);
    } else if ((control.requestType & DIRECTION_IN) != 0) {
        answer->resize(std::min(answer->size(), length));
        const auto delivered = static_cast<int>(answer->size());
        Finish(urb, 0, delivered, std::move(*answer), SETUP_SIZE);
    } else {
        // A configuration write gets a due time, so Reap holds it back and returns -EAGAIN until
        // writeTime has passed.
        const bool customisation =
            control.requestType == VENDOR_DEVICE_OUT && control.request == VENDOR_SPECIFIC &&
            control.value >= CONFIG_WRITE_FIRST && control.value <= CONFIG_WRITE_LAST;
        Finish(urb, 0, static_cast<int>(length), {}, 0,
               customisation ? Clock::now() + setup.writeTime : Clock::time_point{});
    }
}

// Every completion goes through reapable, in the order the URBs finished.
void CEmulatedCp210x::Finish(Urb urb, int status, int actualLength, std::vector<std::uint8_t> bytes,
                             std::size_t offset, Clock::time_point due) {
    urb.due = due;
    urb.status = status;
    urb.actualLength = actualLength;
    urb.bytes = std::move(bytes);
    urb.offset = offset;
    reapable.push_back(std::move(urb));
}

// First in, first out: each waiting URB takes up to its buffer length. With 100 bytes queued and
// two 64-byte URBs, they get 64 and 36. Nothing is delivered once the device is gone.
void CEmulatedCp210x::FillWaiting() {
    while (!toHost.empty() && !waiting.empty() && present) {
        Urb urb = waiting.front();
        waiting.pop_front();
        const auto count =
            std::min<std::size_t>(toHost.size(), static_cast<std::size_t>(urb.bufferLength));
        std::vector<std::uint8_t> bytes(toHost.begin(), toHost.begin() + count);
        toHost.erase(toHost.begin(), toHost.begin() + count);
        Finish(std::move(urb), 0, static_cast<int>(count), std::move(bytes));
    }
}

// Hands the client its oldest finished URB: the client's pointer set to it, the URB and its
// buffer read afresh from the client and given the outcome, all written back on completion.
long CEmulatedCp210x::Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    // Data queued by SendToHost reaches waiting URBs first. Both reap ioctls land here, so each
    // returns -EAGAIN when nothing is ready. The client's earliest finished URB whose due time has
    // passed is chosen, and any later ones wait.
    FillWaiting();
    const Clock::time_point now = Clock::now();
    const auto found = std::find_if(reapable.begin(), reapable.end(), [&](const Urb& urb) {
        return urb.client == client && urb.due <= now;
    });
    // Finished URBs stay reapable after an unplug, and -ENODEV comes only once none are left for
    // this client.
    if (found == reapable.end()) {
        return Present(client) ? -EAGAIN : -ENODEV;
    }
    const Urb urb = *found;
    reapable.erase(found);
    // The client's URB address goes into its pointer argument, and the URB is then resolved
    // through that pointer so the outcome is written to the client's copy.
    UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    std::memcpy(pointer->data, &urb.address, sizeof urb.address);
    UMockdevIoctlData* data =
        umockdev_ioctl_data_resolve(pointer, 0, sizeof(usbdevfs_urb), nullptr);
    UrbOf(data)->status = urb.status;
    UrbOf(data)->actual_length = urb.actualLength;
    if (!urb.bytes.empty()) {
        UMockdevIoctlData* buffer = BufferOf(data);
        // Control answers land after the setup packet; bulk data uses offset 0.
        std::copy(urb.bytes.begin(), urb.bytes.end(), buffer->data + urb.offset);
        g_object_unref(buffer);
    }
    g_object_unref(data);
    g_object_unref(pointer);
    return 0;
}

// The argument is the client's address of the URB; a discarded URB is reaped with -ENOENT.
long CEmulatedCp210x::Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    // Only URBs still waiting, which are bulk IN URBs or a control held for an unplug, can be
    // discarded.
    gulong address = 0;
    std::memcpy(&address, arg->data, sizeof address);
    const auto found = std::find_if(waiting.begin(), waiting.end(), [&](const Urb& urb) {
        return urb.client == client && urb.address == address;
    });
    if (found == waiting.end()) {
        return -EINVAL;  // already finished: the client reaps it as it is
    }
    const Urb urb = *found;
    waiting.erase(found);
    Finish(urb, -ENOENT, 0);
    return 0;
}

// A claim fails while the kernel's driver holds the interface, unless the request detaches it
// (libusb asks for this with USBDEVFS_DISCONNECT_CLAIM, "any driver but usbfs").
long CEmulatedCp210x::Claim(UMockdevIoctlClient* client, std::uint32_t number, bool detach) {
    // Checked in order: presence, interface number, another client's claim, then the bound driver.
    // The same client claiming again succeeds. A DISCONNECT_CLAIM with the driver bound logs
    // "detach 0" and then "claim 0".
    if (!Present(client)) {
        return -ENODEV;
    }
    if (number != UART_INTERFACE) {
        return -ENOENT;
    }
    if (claimedBy != nullptr && claimedBy != client) {
        events.push_back("claim " + std::to_string(number) + " refused");
        return -EBUSY;
    }
    if (driverBound && !detach) {
        return -EBUSY;
    }
    if (driverBound) {
        driverBound = false;
        events.push_back("detach " + std::to_string(number));
    }
    claimedBy = client;
    events.push_back("claim " + std::to_string(number));
    return 0;
}

// Only the holder may release. The kernel driver stays detached until AttachDriver.
long CEmulatedCp210x::Release(UMockdevIoctlClient* client, std::uint32_t number) {
    if (!Present(client)) {
        return -ENODEV;
    }
    if (claimedBy != client || number != UART_INTERFACE) {
        return -EINVAL;
    }
    claimedBy = nullptr;
    events.push_back("release " + std::to_string(number));
    return 0;
}

// The interface number at the start of the argument (CLAIMINTERFACE, RELEASEINTERFACE and
// DISCONNECT_CLAIM all begin with it).
std::uint32_t CEmulatedCp210x::InterfaceNumber(UMockdevIoctlData* arg) {
    UMockdevIoctlData* number = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
    std::uint32_t value = 0;
    std::memcpy(&value, number->data, sizeof value);
    g_object_unref(number);
    return value;
}

// USBDEVFS_IOCTL with USBDEVFS_CONNECT gives the kernel's cp210x driver its interface back; another
// vendor's chip has no driver to attach.
long CEmulatedCp210x::AttachDriver(UMockdevIoctlData* arg) {
    // Returns -ENODATA for another interface or a chip without the driver, and -EBUSY while a file
    // holds the claim.
    UMockdevIoctlData* command =
        umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ioctl), nullptr);
    const usbdevfs_ioctl request = *reinterpret_cast<const usbdevfs_ioctl*>(command->data);
    g_object_unref(command);
    if (static_cast<unsigned long>(request.ioctl_code) != USBDEVFS_CONNECT) {
        return -ENOTTY;
    }
    if (request.ifno != UART_INTERFACE || !setup.cp210x) {
        return -ENODATA;
    }
    if (claimedBy != nullptr) {
        return -EBUSY;
    }
    driverBound = true;
    events.push_back("attach " + std::to_string(request.ifno));
    return 0;
}

// The chip re-reads its memory. When the kernel then sees other descriptors it disconnects the
// device, the ioctl fails with ENODEV, and the hub enumerates the chip anew (the testbed does,
// shortly after). A new product string alone goes unnoticed: the device stays, and only the
// string the chip answers from now on is new.
long CEmulatedCp210x::Reset() {
    // enumerated is compared with stored. After SET_SERIAL a reset returns -ENODEV and sets
    // leftThroughReset; after SET_PRODUCT alone it returns 0 and the new product is answered from
    // now on.
    events.push_back("reset");
    if (DescriptorsChanged(enumerated, stored)) {
        GoAway();
        leftThroughReset = true;
        return -ENODEV;
    }
    enumerated.product = stored.product;
    return 0;
}

// Disarms any armed unplug, finishes waiting URBs with -ESHUTDOWN and leaves them reapable, as
// REAP_AFTER_DISCONNECT promises.
void CEmulatedCp210x::GoAway() {
    present = false;
    unplugPoint = UnplugPoint::NONE;
    while (!waiting.empty()) {
        Urb urb = waiting.front();
        waiting.pop_front();
        Finish(std::move(urb), -ESHUTDOWN, 0);
    }
}

// No answer means a stall, which completes the URB with -EPIPE. GET_DESCRIPTOR is answered for any
// chip; vendor requests only when the setup is a cp210x, and requests NeverToSend matches always
// stall.
std::optional<std::vector<std::uint8_t>> CEmulatedCp210x::AnswerControl(
    const ReceivedControl& control) {
    if (control.requestType == STANDARD_IN && control.request == GET_DESCRIPTOR) {
        return AnswerDescriptor(control.value);
    }
    if ((control.requestType & TYPE_MASK) != TYPE_VENDOR || !setup.cp210x || NeverToSend(control)) {
        return std::nullopt;
    }
    if (control.request == VENDOR_SPECIFIC &&
        (control.requestType == VENDOR_DEVICE_IN || control.requestType == VENDOR_DEVICE_OUT)) {
        return AnswerVendor(control);
    }
    // UART requests are answered only on interface 0 and only in the OUT direction.
    if (control.requestType == VENDOR_INTERFACE_OUT && control.index == UART_INTERFACE) {
        return AnswerUart(control);
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> CEmulatedCp210x::AnswerDescriptor(
    std::uint16_t value) const {
    // The high byte of wValue is the descriptor type and the low byte its index; 0x0302 asks for
    // the product string.
    switch (High(value)) {
        case DEVICE_DESCRIPTOR:
            return DeviceDescriptor(enumerated);
        case CONFIG_DESCRIPTOR:
            return ConfigDescriptor(enumerated);
        case STRING_DESCRIPTOR:
            switch (Low(value)) {
                case 0:
                    return std::vector<std::uint8_t>{4, STRING_DESCRIPTOR, Low(LANGUAGE_US_ENGLISH),
                                                     High(LANGUAGE_US_ENGLISH)};
                case MANUFACTURER_STRING:
                    return StringDescriptor(MANUFACTURER);
                case PRODUCT_STRING:
                    return StringDescriptor(enumerated.product);
                case SERIAL_STRING:
                    return StringDescriptor(enumerated.serial);
                default:
                    return std::nullopt;
            }
        default:
            return std::nullopt;
    }
}

// Device requests: part number, port configuration, GPIO latch, customisation.
std::optional<std::vector<std::uint8_t>> CEmulatedCp210x::AnswerVendor(
    const ReceivedControl& control) {
    // Refused is checked for writes only, so a part that stalls configuration writes still answers
    // reads.
    const bool read = control.requestType == VENDOR_DEVICE_IN;
    if (!read && Refused(control.value)) {
        return std::nullopt;
    }
    const bool deviceLatch = Among(DEVICE_LATCH_PARTS, setup.partNumber);
    switch (control.value) {
        case GET_PARTNUM:
            // Read-only values: a write of GET_PARTNUM, GET_PORT_CONFIG or LOCK stalls.
            return read ? std::optional(std::vector<std::uint8_t>{setup.partNumber}) : std::nullopt;
        case GET_PORT_CONFIG:
            if (!read || !Among(PORT_CONFIG_PARTS, setup.partNumber)) {
                return std::nullopt;
            }
            return std::vector<std::uint8_t>(setup.portConfig.begin(), setup.portConfig.end());
        case LOCK:
            return read ? std::optional(std::vector<std::uint8_t>{setup.locked ? LOCKED : UNLOCKED})
                        : std::nullopt;
        case READ_LATCH:
            return read && deviceLatch ? std::optional(std::vector<std::uint8_t>{uart.latch})
                                       : std::nullopt;
        case WRITE_LATCH: {
            if (read || !deviceLatch) {
                return std::nullopt;
            }
            // The low byte of wIndex picks the bits to change and the high byte gives their
            // values. With latch 0xF0 and wIndex 0x0301, bit 0 is set and the latch becomes 0xF1.
            const std::uint8_t mask = Low(control.index);
            uart.latch =
                static_cast<std::uint8_t>((uart.latch & ~mask) | (High(control.index) & mask));
            return std::vector<std::uint8_t>{};
        }
        default:
            // Other reads stall; other writes go to Customise.
            return read ? std::nullopt : Customise(control);
    }
}

// Values listed in the setup stall on any part; a programmed part stalls the whole configuration
// range.
bool CEmulatedCp210x::Refused(std::uint16_t value) const {
    return setup.stalledWrites.contains(value) ||
           (Among(PROGRAMMED_PARTS, setup.partNumber) && value >= CONFIG_WRITE_FIRST &&
            value <= CONFIG_WRITE_LAST);
}

std::optional<std::vector<std::uint8_t>> CEmulatedCp210x::Customise(
    const ReceivedControl& control) {
    // Silent writes are acknowledged without changing anything. Other changes go to stored only,
    // so the host sees them after Attach, or after a Reset for those DescriptorsChanged compares.
    if (setup.silentWrites.contains(control.value)) {
        return std::vector<std::uint8_t>{};
    }
    switch (control.value) {
        case SET_VID:
            stored.vid = control.index;
            break;
        case SET_PID:
            stored.pid = control.index;
            break;
        case SET_MAX_POWER:
            stored.maxPower = Low(control.index);
            break;
        case SET_VERSION:
            stored.version = control.index;
            break;
        case SET_PRODUCT:
        case SET_SERIAL: {
            const std::optional<std::string> text = TextOf(control.data);
            // Product and serial must arrive as a well-formed string descriptor, otherwise the
            // write stalls and stored is unchanged.
            if (!text.has_value()) {
                return std::nullopt;
            }
            (control.value == SET_PRODUCT ? stored.product : stored.serial) = *text;
            break;
        }
        default:
            return std::nullopt;
    }
    return std::vector<std::uint8_t>{};
}

// AN571 requests to the UART interface.
std::optional<std::vector<std::uint8_t>> CEmulatedCp210x::AnswerUart(
    const ReceivedControl& control) {
    // The line settings are kept in uart for the test to read. A baud rate or flow block of the
    // wrong size stalls, and any other request is refused.
    switch (control.request) {
        case IFC_ENABLE:
            uart.enabled = control.value != 0;
            break;
        case SET_BAUDRATE:
            if (control.data.size() != BAUD_RATE_SIZE) {
                return std::nullopt;
            }
            uart.baudRate = Le32(control.data);
            break;
        case SET_LINE_CTL:
            uart.lineControl = control.value;
            break;
        case SET_FLOW:
            if (control.data.size() != FLOW_SIZE) {
                return std::nullopt;
            }
            uart.flow = control.data;
            break;
        case PURGE:
            if ((control.value & PURGE_RECEIVE) != 0) {
                toHost.clear();
            }
            break;
        default:
            return std::nullopt;
    }
    return std::vector<std::uint8_t>{};
}
