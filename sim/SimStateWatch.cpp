// The state file's watch over inotify.
#include "sim/SimStateWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>

namespace {
// A replacement by rename arrives as MOVED_TO; a write in place as CLOSE_WRITE.
constexpr std::uint32_t NOTICES = IN_CLOSE_WRITE | IN_MOVED_TO;
// Room for many notices with their names at once.
constexpr std::size_t NOTICE_BUFFER_SIZE = 16 * (sizeof(inotify_event) + NAME_MAX + 1);
}  // namespace

CSimStateWatch::CSimStateWatch(const std::string& stateFile) {
    const std::filesystem::path path = std::filesystem::absolute(stateFile);
    name = path.filename().string();
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && inotify_add_watch(fd, path.parent_path().c_str(), NOTICES) < 0) {
        close(fd);
        fd = -1;
    }
}

CSimStateWatch::~CSimStateWatch() {
    if (fd >= 0) {
        close(fd);
    }
}

bool CSimStateWatch::Wait(int timeoutMs) {
    if (fd < 0) {
        poll(nullptr, 0, timeoutMs);
        return false;
    }
    pollfd waiting = {fd, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) <= 0) {
        return false;
    }
    return TakeNotices();
}

bool CSimStateWatch::TakeNotices() {
    alignas(inotify_event) char buffer[NOTICE_BUFFER_SIZE];
    bool aboutFile = false;
    for (;;) {
        const ssize_t length = read(fd, buffer, sizeof buffer);
        if (length <= 0) {
            return aboutFile;  // none left (EAGAIN), or the next poll sees what is left
        }
        for (ssize_t at = 0; at < length;) {
            const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
            // A full queue lost notices: any of them may have been the file's.
            aboutFile = aboutFile || (notice->mask & IN_Q_OVERFLOW) != 0 ||
                        (notice->len > 0 && name == notice->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
        }
    }
}
