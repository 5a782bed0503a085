// Preloaded before umockdev's library into every process of a testbed, so that several programs
// can share its emulated bus:
// - umockdev stands in for a process's uevent netlink socket with a local socket it names after
//   the file descriptor only ("<testbed>/event5"). Programs started alike get the same descriptor,
//   and the last one to bind takes the name over: every other one stops hearing plugs and unplugs
//   and never finds a chip again after its reset. Here the name gets the process id as well
//   ("event5-1234"), so every listener keeps its own; umockdev's sender still reaches it, as it
//   sends to every "event<digit>..." in the testbed.
// - With TESTBED_START_SKEW_MS set, each process waits a random time of up to that many
//   milliseconds before it starts, as programs started by hand or by a script never start together;
//   this reaches the processes a program starts itself as well.
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* TESTBED_DIR_VARIABLE = "UMOCKDEV_DIR";
constexpr const char* SKEW_VARIABLE = "TESTBED_START_SKEW_MS";
constexpr const char* LIBC = "libc.so.6";

using BindFunction = int (*)(int, const sockaddr*, socklen_t);
using UnlinkFunction = int (*)(const char*);

// umockdev's own wrapper would bind the socket under the shared name whatever address it is given,
// so the socket is bound with the C library's functions themselves.
void* LibcFunction(const char* name) {
    static void* const libc = dlopen(LIBC, RTLD_LAZY);
    return libc != nullptr ? dlsym(libc, name) : nullptr;
}

// A uevent socket umockdev stands in for: bound to a netlink address, but a local socket.
bool IsStandIn(int fd, const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_NETLINK) {
        return false;
    }
    int domain = 0;
    socklen_t size = sizeof domain;
    return getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && domain == AF_UNIX;
}

unsigned RandomUpTo(unsigned limit) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // One draw per process: its id and the clock are seed enough.
    std::uint64_t state = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                          static_cast<std::uint64_t>(now.tv_nsec);
    state ^= state >> 29;
    state *= 0xBF58476D1CE4E5B9ull;
    state ^= state >> 32;
    return static_cast<unsigned>(state % (static_cast<std::uint64_t>(limit) + 1));
}

__attribute__((constructor)) void SkewStart() {
    const char* skew = std::getenv(SKEW_VARIABLE);
    if (skew == nullptr) {
        return;
    }
    const unsigned delay = RandomUpTo(static_cast<unsigned>(std::strtoul(skew, nullptr, 10)));
    timespec wait{static_cast<time_t>(delay / 1000), static_cast<long>(delay % 1000) * 1'000'000};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

}  // namespace

extern "C" int bind(int fd, const sockaddr* address, socklen_t length) {
    static const auto libcBind = reinterpret_cast<BindFunction>(LibcFunction("bind"));
    static const auto next = reinterpret_cast<BindFunction>(dlsym(RTLD_NEXT, "bind"));
    const char* testbed = std::getenv(TESTBED_DIR_VARIABLE);
    if (testbed == nullptr || libcBind == nullptr || !IsStandIn(fd, address)) {
        return next(fd, address, length);
    }
    sockaddr_un own{};
    own.sun_family = AF_UNIX;
    const int written = std::snprintf(own.sun_path, sizeof own.sun_path, "%s/event%d-%ld", testbed,
                                      fd, static_cast<long>(getpid()));
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof own.sun_path) {
        return next(fd, address, length);
    }
    // A file left by an earlier process with this id.
    static const auto libcUnlink = reinterpret_cast<UnlinkFunction>(LibcFunction("unlink"));
    if (libcUnlink != nullptr) {
        libcUnlink(own.sun_path);
    }
    return libcBind(fd, reinterpret_cast<const sockaddr*>(&own), sizeof own);
}
