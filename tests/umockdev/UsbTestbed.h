// USB bus 1 on a umockdev testbed: its root hub and emulated CP210x chips plugged into its ports,
// seen by libusb (through umockdev's preload library) as sysfs entries and /dev/bus/usb nodes.
#pragma once

#include <umockdev.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/umockdev/EmulatedCp210x.h"

// One testbed per test: libusb started after chips were plugged in finds them at once; chips
// plugged in or out later reach it as udev events. Libraries must be closed before the testbed
// goes.
//
// A chip that leaves at a port reset is taken off the bus and enumerated anew by the testbed's
// hub thread, as the kernel's hub driver does, while the test thread waits in libusb; one lock
// keeps the two from changing the testbed at once. When the testbed goes, each request a chip
// received that no host may send fails the test.
class CUsbTestbed {
public:
    CUsbTestbed();  // throws std::runtime_error when the preload library is missing
    ~CUsbTestbed();
    CUsbTestbed(const CUsbTestbed&) = delete;
    CUsbTestbed& operator=(const CUsbTestbed&) = delete;

    // A chip plugged into its port, at the next free device address.
    CEmulatedCp210x& Plug(const Cp210xSetup& setup = {});
    // The chip leaves the bus: its node answers as for a device gone, udev reports the removal.
    // A chip away through a port reset no longer comes back.
    void Unplug(CEmulatedCp210x& chip);
    // Out and in again: the chip enumerates with what it holds now, at a new address.
    void Replug(CEmulatedCp210x& chip);
    // The chip's device node without read or write permission, as without a udev rule.
    void DenyAccess(const CEmulatedCp210x& chip);
    // "/dev/bus/usb/001/NNN" of a plugged chip.
    std::string NodeOf(const CEmulatedCp210x& chip) const;
    // Whether the chip is on the bus now, at an address.
    bool IsPlugged(const CEmulatedCp210x& chip) const;
    // Waits until the chip is on the bus and not away through a port reset; false when the time
    // ran out first.
    bool WaitUntilBack(const CEmulatedCp210x& chip, std::chrono::milliseconds timeout);

private:
    using Clock = std::chrono::steady_clock;

    // Each expects the lock held.
    void Add(CEmulatedCp210x& chip);
    void TakeOff(const CEmulatedCp210x& chip);
    bool PortTaken(std::uint8_t port) const;
    std::string Node(const CEmulatedCp210x& chip) const;

    // The hub thread: chips that left at a reset go off the bus and, unless they stay away,
    // enumerate again a moment later.
    void RunHub();
    void ReportNeverSent() const;

    UMockdevTestbed* testbed;
    mutable std::mutex mutex;
    std::condition_variable changed;  // the hub thread is asked to stop, or a chip came back
    std::vector<std::unique_ptr<CEmulatedCp210x>> chips;
    std::map<const CEmulatedCp210x*, unsigned> addresses;     // of the chips plugged in
    std::map<CEmulatedCp210x*, Clock::time_point> returning;  // away through a reset, back then
    unsigned nextAddress;
    bool stopping = false;
    std::string hubError;  // what the hub thread could not do
    std::thread hub;
};

// While it lives, file permissions hold for the calling thread even when it runs as root: the
// thread's effective capabilities to override them are dropped, and restored afterwards.
class CFilePermissionsEnforced {
public:
    CFilePermissionsEnforced();
    ~CFilePermissionsEnforced();
    CFilePermissionsEnforced(const CFilePermissionsEnforced&) = delete;
    CFilePermissionsEnforced& operator=(const CFilePermissionsEnforced&) = delete;

    // For a child process about to exec: drops those capabilities for good, so root's program
    // cannot regain them.
    static void DropForChild();
};
