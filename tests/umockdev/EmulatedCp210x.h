// An emulated CP210x bridge on a umockdev testbed: the descriptors its sysfs entry shows, and the
// usbdevfs requests of its /dev/bus/usb node answered as the chip would, every one recorded.
#pragma once

#include <umockdev.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the chip holds and shows on the bus: its USB identity.
struct Cp210xIdentity {
    std::uint16_t vid = 0x10C4;
    std::uint16_t pid = 0xEA60;
    std::uint16_t version = 0x0100;  // bcdDevice
    std::uint8_t maxPower = 0x96;    // bMaxPower, 2 mA units
    std::string product = "CP2104 USB to UART Bridge Controller";
    std::string serial = "0010000001";

    bool operator==(const Cp210xIdentity&) const = default;
};

constexpr std::size_t CP210X_PORT_CONFIG_SIZE = 13;

struct Cp210xSetup {
    std::uint8_t port = 2;  // port of root hub 1 the chip is plugged into
    Cp210xIdentity identity;
    std::uint8_t partNumber = 0x04;  // CP2104
    // False: another vendor's chip with the same descriptors, which refuses every CP210x request.
    bool cp210x = true;
    std::array<std::uint8_t, CP210X_PORT_CONFIG_SIZE> portConfig{};
    // True: its lock byte reads "locked", as a chip whose configuration was locked at the factory.
    bool locked = false;
    // Customisation writes, by wValue, the chip acknowledges in full but drops: nothing is stored.
    std::set<std::uint16_t> silentWrites;
    // Device vendor OUT requests (bRequest 0xFF), by wValue, the chip stalls, storing nothing.
    std::set<std::uint16_t> stalledWrites;
    // False: a chip that leaves at a port reset which changed its descriptors and never enumerates
    // again.
    bool returnsAfterReset = true;
    // How long the chip takes to store one customisation write before it acknowledges it; a slow
    // chip keeps a program at its writes long enough for another program to come along.
    std::chrono::milliseconds writeTime{0};
};

// One control transfer as the chip received it.
struct ReceivedControl {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::vector<std::uint8_t> data;  // data stage of a host-to-device transfer

    bool operator==(const ReceivedControl&) const = default;
};

// The UART side of the chip as the host left it.
struct Cp210xUart {
    bool enabled = false;
    std::uint32_t baudRate = 0;
    std::uint16_t lineControl = 0;
    std::vector<std::uint8_t> flow;  // the 16 bytes of the last SET_FLOW
    std::uint8_t latch = 0xFF;       // GPIO latch, bit n = GPIOn
};

// Requests arrive on umockdev's worker thread while the test reads the records on its own; one
// lock guards the state. A chip is attached to one device node at a time; the node it was
// attached to before (before a replug or a re-enumerating reset) answers like an unplugged device.
class CEmulatedCp210x {
public:
    explicit CEmulatedCp210x(const Cp210xSetup& setup);
    ~CEmulatedCp210x();
    CEmulatedCp210x(const CEmulatedCp210x&) = delete;
    CEmulatedCp210x& operator=(const CEmulatedCp210x&) = delete;

    std::uint8_t Port() const { return setup.port; }
    bool ReturnsAfterReset() const { return setup.returnsAfterReset; }
    // Plugs the chip in at this node: it enumerates with what it holds now, as a new device (the
    // kernel's driver bound, no interface claimed).
    void Attach(const std::string& deviceNode);
    // sysfs "descriptors": the device descriptor, then the configuration descriptor.
    std::vector<std::uint8_t> Descriptors() const;
    UMockdevIoctlBase* Handler() const { return handler; }

    // The target's side of the UART: bytes the chip delivers to the host on bulk IN.
    void SendToHost(const std::vector<std::uint8_t>& bytes);
    // The chip goes away at once; transfers in flight end as on an unplugged device. A chip away
    // through a port reset stays away.
    void Unplug();
    // The chip goes away while the next bulk IN transfer waits for data.
    void UnplugDuringBulkIn();
    // The chip goes away while the next control transfer with this wValue is under way.
    void UnplugDuringControl(std::uint16_t value);

    std::vector<ReceivedControl> Controls() const;
    // Only the vendor requests among them (CP210x requests, no descriptor reads).
    std::vector<ReceivedControl> VendorControls() const;
    std::vector<std::uint8_t> ReceivedFromHost() const;
    // What happened to the node and the interface: "open" (a file of the node opened), "detach 0"
    // (the kernel's driver taken off interface 0), "claim 0", "claim 0 refused" (another file of
    // the node holds it), "release 0", "attach 0", "reset", and any other usbdevfs request the
    // chip does not know, as "ioctl 0x...".
    std::vector<std::string> Events() const;
    Cp210xUart Uart() const;
    // What the chip holds: customisation writes land here, its descriptors show it after a replug
    // or a port reset.
    Cp210xIdentity Stored() const;
    // What the chip shows now: its descriptors and the strings it answers.
    Cp210xIdentity Enumerated() const;
    // The chip left the bus at a port reset and has not enumerated since.
    bool LeftThroughReset() const;
    // Requests no host may send that reached the chip: vendor OUT 0x370A (the lock byte, for good)
    // and 0x3709 (the whole EEPROM, lock byte and baud table included).
    std::vector<ReceivedControl> NeverSendReceived() const;

private:
    using Clock = std::chrono::steady_clock;

    // A URB the chip holds, by its address in the client; its outcome is written into the
    // client's memory when it is reaped, not before it is due.
    struct Urb {
        UMockdevIoctlClient* client;
        gulong address;
        int bufferLength;
        int status = 0;
        int actualLength = 0;
        std::vector<std::uint8_t> bytes;  // delivered into the buffer at offset
        std::size_t offset = 0;
        Clock::time_point due{};
    };
    enum class UnplugPoint { NONE, BULK_IN, CONTROL };

    static gboolean OnIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    static void OnClosed(UMockdevIoctlClient* client, GParamSpec* property, gpointer self);
    static std::uint32_t InterfaceNumber(UMockdevIoctlData* arg);

    void TrackClient(UMockdevIoctlClient* client);
    // Each answers one usbdevfs request with the ioctl's result, or -errno.
    long Dispatch(UMockdevIoctlClient* client, unsigned long request, UMockdevIoctlData* arg);
    long Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    long Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    long Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    long Claim(UMockdevIoctlClient* client, std::uint32_t number, bool detach);
    long Release(UMockdevIoctlClient* client, std::uint32_t number);
    long AttachDriver(UMockdevIoctlData* arg);
    // A port reset after which the kernel finds other descriptors disconnects the device.
    long Reset();
    // Whether the client's file is of the node the chip is plugged in at now.
    bool Present(UMockdevIoctlClient* client) const;

    void SubmitControl(const Urb& urb, const std::uint8_t* bytes, std::size_t size);
    void Finish(Urb urb, int status, int actualLength, std::vector<std::uint8_t> bytes = {},
                std::size_t offset = 0, Clock::time_point due = {});
    // Finishes waiting bulk IN transfers with the bytes queued for the host.
    void FillWaiting();
    // The chip leaves the bus: transfers in flight end as the kernel ends them on an unplug.
    void GoAway();

    // The data stage of an IN request (an OUT request answers empty), or nothing to stall it.
    std::optional<std::vector<std::uint8_t>> AnswerControl(const ReceivedControl& control);
    std::optional<std::vector<std::uint8_t>> AnswerDescriptor(std::uint16_t value) const;
    std::optional<std::vector<std::uint8_t>> AnswerVendor(const ReceivedControl& control);
    std::optional<std::vector<std::uint8_t>> Customise(const ReceivedControl& control);
    // A vendor OUT request the chip stalls by its setup or its part.
    bool Refused(std::uint16_t value) const;
    std::optional<std::vector<std::uint8_t>> AnswerUart(const ReceivedControl& control);

    const Cp210xSetup setup;
    UMockdevIoctlBase* handler;

    mutable std::mutex mutex;
    std::string node;  // the node the chip answers on
    bool present = true;
    bool leftThroughReset = false;
    UnplugPoint unplugPoint = UnplugPoint::NONE;
    std::uint16_t unplugValue = 0;
    Cp210xIdentity stored;
    Cp210xIdentity enumerated;
    Cp210xUart uart;
    bool driverBound;  // the kernel's cp210x driver holds the interface
    UMockdevIoctlClient* claimedBy = nullptr;
    // Every file of the node that made a request, one reference each.
    std::vector<UMockdevIoctlClient*> clients;
    std::deque<std::uint8_t> toHost;
    std::vector<std::uint8_t> fromHost;
    std::vector<ReceivedControl> controls;
    std::vector<ReceivedControl> neverSend;
    std::vector<std::string> events;
    std::deque<Urb> reapable;
    std::deque<Urb> waiting;  // bulk IN transfers with nothing to deliver yet
};
