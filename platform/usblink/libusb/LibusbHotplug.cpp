// libusb hotplug for the CP210x vendor id, followed through an epoll set of libusb's descriptors.
#include "platform/usblink/libusb/LibusbHotplug.h"

#include <libusb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "platform/usbpath/BridgeUsbIds.h"

namespace {
// Every Bramlet identity shares the vendor id; the product ids are told apart at the survey.
constexpr int BRIDGE_VENDOR_ID = BRIDGE_USB_IDS[0].vid;

// libusb hands over poll(2) flags; on Linux POLLIN and POLLOUT have the same values as EPOLLIN and
// EPOLLOUT, so they pass straight into the epoll set.
void Watch(int epollFd, int fd, short events) {
    epoll_event watched = {};
    watched.events = static_cast<std::uint32_t>(events);
    watched.data.fd = fd;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &watched);
}

// Marks the change; stays armed.
int Noticed(libusb_context*, libusb_device*, libusb_hotplug_event, void* changed) {
    *static_cast<int*>(changed) = 1;
    // Returning 0 keeps the callback registered; a nonzero return would make libusb deregister it
    // after this event.
    return 0;
}
}  // namespace

std::unique_ptr<CLibusbHotplug> CLibusbHotplug::Create(libusb_context* context) {
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) == 0) {
        return nullptr;
    }
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) {
        return nullptr;
    }
    // The object is built before registering so that the callback gets the stable address of
    // `changed`; on the early return below, the destructor closes the epoll descriptor and skips
    // deregistering because `registered` is still false.
    std::unique_ptr<CLibusbHotplug> hotplug(new CLibusbHotplug(context, epollFd));
    const auto events = static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                                          LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);
    // With no flags, devices already plugged in raise no event; only later arrivals and departures
    // set `changed`.
    if (libusb_hotplug_register_callback(context, events, static_cast<libusb_hotplug_flag>(0),
                                         BRIDGE_VENDOR_ID, LIBUSB_HOTPLUG_MATCH_ANY,
                                         LIBUSB_HOTPLUG_MATCH_ANY, &Noticed, &hotplug->changed,
                                         &hotplug->callback) != LIBUSB_SUCCESS) {
        return nullptr;
    }
    hotplug->registered = true;
    // Notifiers are installed before the current descriptors are listed, so one opened in between
    // is not missed; if it is reported both ways, the second EPOLL_CTL_ADD just fails and the set
    // is unchanged.
    libusb_set_pollfd_notifiers(context, &CLibusbHotplug::FdAdded, &CLibusbHotplug::FdRemoved,
                                hotplug.get());
    const libusb_pollfd** fds = libusb_get_pollfds(context);
    for (const libusb_pollfd** at = fds; at != nullptr && *at != nullptr; ++at) {
        Watch(epollFd, (*at)->fd, (*at)->events);
    }
    libusb_free_pollfds(fds);
    return hotplug;
}

CLibusbHotplug::CLibusbHotplug(libusb_context* context, int epollFd)
    : context(context), epollFd(epollFd) {}

CLibusbHotplug::~CLibusbHotplug() {
    // Notifiers are cleared before the epoll descriptor is closed, so libusb cannot call FdAdded
    // or FdRemoved on a destroyed object.
    libusb_set_pollfd_notifiers(context, nullptr, nullptr, nullptr);
    if (registered) {
        libusb_hotplug_deregister_callback(context, callback);
    }
    close(epollFd);
}

void CLibusbHotplug::FdAdded(int fd, short events, void* self) {
    Watch(static_cast<CLibusbHotplug*>(self)->epollFd, fd, events);
}

void CLibusbHotplug::FdRemoved(int fd, void* self) {
    epoll_ctl(static_cast<CLibusbHotplug*>(self)->epollFd, EPOLL_CTL_DEL, fd, nullptr);
}

// libusb may return after handling unrelated events, so this loops and takes the remaining time
// from the fixed deadline on each pass.
bool CLibusbHotplug::Wait(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Clamping to zero turns a deadline already passed into a non-blocking pass instead of a
        // negative timeout.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            std::max(deadline - Clock::now(), Clock::duration::zero()));
        // For example, 1,500,000 µs left gives {1 s, 500,000 µs}.
        timeval limit = {static_cast<time_t>(left.count() / 1000000),
                         static_cast<suseconds_t>(left.count() % 1000000)};
        // Passing `changed` as the completed flag makes libusb return as soon as the callback sets
        // it, or right away if it is already set.
        libusb_handle_events_timeout_completed(context, &limit, &changed);
        if (changed != 0 || Clock::now() >= deadline) {
            // The flag is cleared so that the next Wait reports only later changes; a timeout with
            // no change returns false.
            return std::exchange(changed, 0) != 0;
        }
    }
}
