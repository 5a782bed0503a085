// One claim per dongle, taken by every program and library that opens it (the link and the
// configuration tool alike): an exclusive flock on the dongle's lock file. A real dongle's lock
// file is named by its place on the bus, so the claim outlives the chip's re-enumeration after a
// reset; a simulated dongle's lies beside the simulator's state file (DongleClaimPath).
#pragma once

#include <optional>
#include <string>
#include <vector>

// flock locks belong to the open file description, so two claims conflict whether they are made
// in one process or in two, and a process that ends drops its claims with its descriptors.
class CDongleClaim {
public:
    CDongleClaim() = default;
    ~CDongleClaim() { Release(); }
    CDongleClaim(CDongleClaim&& other) noexcept;
    CDongleClaim& operator=(CDongleClaim&& other) noexcept;
    CDongleClaim(const CDongleClaim&) = delete;
    CDongleClaim& operator=(const CDongleClaim&) = delete;

    // Claims the dongle whose lock file is lockPath without waiting; a claim already held there is
    // kept. False when another claim holds it or its lock file cannot be opened or created (a
    // link in its place is never followed); the claim held so far (at another place) then stays
    // as it was.
    bool Take(const std::string& lockPath);
    void Release();
    bool Held() const { return fd >= 0; }
    const std::string& LockPath() const { return path; }

private:
    int fd = -1;
    std::string path;
};

// The lock file of the real dongle at location (its bus and port path, "1-1.4"): in the user's
// runtime folder (XDG_RUNTIME_DIR), else in a private folder of this user under /tmp.
std::string RealDongleClaimPath(const std::string& location);

// Who holds a dongle that a claim was refused on, for the message of the program that wanted it:
// "in use by quillon (process 4242)", naming each process that holds one of files open (its lock
// file, its device node); "in use by another program" when none can be seen.
std::string InUseText(const std::vector<std::string>& files);

// Who holds the claim whose lock file is lockPath, as InUseText names it, when another descriptor
// holds it; nothing when none does. Read from the kernel's list of file locks (/proc/locks), so
// that asking takes no claim and creates no file.
std::optional<std::string> ClaimHolder(const std::string& lockPath);
