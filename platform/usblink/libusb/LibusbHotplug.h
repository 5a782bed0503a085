// libusb's hotplug notice of CP210x bridges arriving and leaving, as one descriptor a caller can
// sleep on beside its own: an epoll set that follows libusb's descriptors (its event pipe and the
// device nodes it holds open), so that the caller never has to look at the bus on a timer.
#pragma once

#include <memory>

struct libusb_context;

class CLibusbHotplug {
public:
    // Nothing where libusb has no hotplug support on this system (no udev nor netlink notice)
    // or the callback cannot be registered: the caller then surveys on a timer.
    static std::unique_ptr<CLibusbHotplug> Create(libusb_context* context);
    ~CLibusbHotplug();
    CLibusbHotplug(const CLibusbHotplug&) = delete;
    CLibusbHotplug& operator=(const CLibusbHotplug&) = delete;

    int Fd() const { return epollFd; }
    // Handles libusb's events for up to timeoutMs, until a bridge arrived or left; true when one
    // did since the last call (also when libusb handled the notice inside a transfer meanwhile).
    bool Wait(int timeoutMs);

private:
    CLibusbHotplug(libusb_context* context, int epollFd);

    static void FdAdded(int fd, short events, void* self);
    static void FdRemoved(int fd, void* self);

    libusb_context* context;
    int epollFd;
    int callback = 0;
    bool registered = false;
    int changed = 0;  // set by the hotplug callback; libusb's "completed" flag for its events
};
