// Opening the files a program is pointed at (a firmware file, a parameters or state file, a trace
// or history file) so that nothing put in their place steers it: only a regular file is read or
// written, a FIFO never holds the program up, and a file written to is never reached through a
// symbolic link.
#pragma once

#include <sys/types.h>

#include <string>

// A descriptor, or why there is none.
struct OpenedFile {
    int fd = -1;
    int error = 0;  // errno of the open, or NOT_A_REGULAR_FILE; 0 when fd is open
};

// Stands for "not a regular file" where an errno value would: a FIFO, a device or a socket.
constexpr int NOT_A_REGULAR_FILE = -1;

// Opens a regular file for reading, through symbolic links (the user's own choice). A FIFO is
// opened without waiting for a writer and refused like every other file that is not regular. The
// descriptor is closed on exec and blocks as usual once opened.
OpenedFile OpenRegularForReading(const std::string& path);

// Opens a regular file for appending, creating it with mode (private: 0600) when missing. A
// symbolic link in its place is refused, never followed, and so is anything but a regular file,
// without waiting on a FIFO. The descriptor is closed on exec.
OpenedFile OpenRegularForAppending(const std::string& path, mode_t mode);

// Why an open failed, in words for one line: "is a symbolic link", "is a folder", "is not a
// regular file", or the system's text for the error ("No such file or directory").
std::string OpenFailureText(int error);
