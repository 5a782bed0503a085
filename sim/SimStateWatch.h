// A watch on the simulator's state file: the kernel's notice (inotify on its folder) that the
// file was replaced whole (the writers' rename) or written in place and closed. Every plug,
// unplug and target change goes through such a write, so a process sleeps on it instead of
// reading the file again and again.
#pragma once

#include <string>

class CSimStateWatch {
public:
    explicit CSimStateWatch(const std::string& stateFile);
    ~CSimStateWatch();
    CSimStateWatch(const CSimStateWatch&) = delete;
    CSimStateWatch& operator=(const CSimStateWatch&) = delete;

    // Readable when a notice waits; -1 when the watch could not be set up.
    int Fd() const { return fd; }
    // Waits for notices up to timeoutMs and takes every one waiting; true when one of them was
    // about the state file (the folder's other files, such as the claims, wake it too).
    bool Wait(int timeoutMs);

private:
    bool TakeNotices();

    std::string name;  // the state file's name within its folder
    int fd = -1;
};
