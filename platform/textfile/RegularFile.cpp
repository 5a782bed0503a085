// Opening regular files only, without blocking and without following a link to write.
#include "platform/textfile/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Keeps fd only when it is a regular file.
OpenedFile Checked(int fd) {
    if (fd < 0) {
        return {-1, errno};
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : NOT_A_REGULAR_FILE;
        close(fd);
        return {-1, error};
    }
    return {fd, 0};
}

}  // namespace

OpenedFile OpenRegularForReading(const std::string& path) {
    OpenedFile opened = Checked(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (opened.fd >= 0) {
        // Non-blocking was only for the open: a regular file's reads never wait anyway.
        fcntl(opened.fd, F_SETFL, fcntl(opened.fd, F_GETFL) & ~O_NONBLOCK);
    }
    return opened;
}

OpenedFile OpenRegularForAppending(const std::string& path, mode_t mode) {
    return Checked(
        open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
}

std::string OpenFailureText(int error) {
    switch (error) {
        case ELOOP:
            // O_NOFOLLOW's answer to a link in the file's place.
            return "is a symbolic link";
        case EISDIR:
            return "is a folder";
        case NOT_A_REGULAR_FILE:
        case ENXIO:  // a FIFO without a reader, opened for writing without waiting
            return "is not a regular file";
        default:
            return std::strerror(error);
    }
}
