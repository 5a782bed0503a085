// The real journal sender against a journal socket of the test's own: a child process takes a
// private mount namespace with an empty /run, puts its socket where journald's would be, sends one
// entry through CSystemJournal and hands back what arrived. The machine's own journal, if there is
// one, never sees the entry, and the test needs no journald.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/journal/Journal.h"

inline constexpr const char* PRIVATE_RUN = "/run";
inline constexpr const char* JOURNAL_FOLDER = "/run/systemd/journal";
inline constexpr const char* JOURNAL_SOCKET_PATH = "/run/systemd/journal/socket";
// Larger than any entry a test sends: the datagram is read whole.
inline constexpr std::size_t DATAGRAM_ROOM = 1 << 20;

// What stands at the journal's path while the entry is sent.
enum class JournalSocket {
    ABSENT,     // nothing: a machine without journald
    LISTENING,  // a bound socket that receives
    DEAF,       // the socket's file, but nobody bound to it (journald stopped)
};

struct PrivateSend {
    std::string failure;                  // why the child could not set up; empty when it could
    int status = 0;                       // what CSystemJournal::Send returned
    std::optional<std::string> datagram;  // what the socket received, when it received anything
};

namespace private_journal {

// Root in the container takes a mount namespace directly; elsewhere a user namespace in which
// this user is root makes one possible.
inline std::string EnterPrivateMounts() {
    if (unshare(CLONE_NEWNS) == 0) {
        return "";
    }
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return std::string("unshare: ") + std::strerror(errno);
    }
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    return "";
}

// The child's side: everything after fork, reported as text; never returns to the test.
inline std::string SetUpAndSend(const JournalEntry& entry, JournalSocket socketState,
                                PrivateSend& result) {
    if (std::string failure = EnterPrivateMounts(); !failure.empty()) {
        return failure;
    }
    // Without this, a mount here would show in the parent's namespace on a shared root.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", PRIVATE_RUN, "tmpfs", 0, "mode=0755") != 0) {
        return std::string("mount: ") + std::strerror(errno);
    }
    std::filesystem::create_directories(JOURNAL_FOLDER);
    const int receiver = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketState != JournalSocket::ABSENT) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, JOURNAL_SOCKET_PATH);
        if (bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return std::string("bind: ") + std::strerror(errno);
        }
    }
    if (socketState == JournalSocket::DEAF) {
        close(receiver);
    }
    result.status = CSystemJournal().Send(entry);
    if (socketState == JournalSocket::LISTENING) {
        std::string datagram(DATAGRAM_ROOM, '\0');
        // A local datagram is queued by the time the sender's sendmsg returns.
        const ssize_t length = recv(receiver, datagram.data(), datagram.size(), MSG_DONTWAIT);
        if (length >= 0) {
            datagram.resize(static_cast<std::size_t>(length));
            result.datagram = datagram;
        }
    }
    return "";
}

inline void WriteAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

// Over the pipe: "F" and the failure, or "S", the status as text, a line break, then "D" and the
// datagram's bytes or "N" for none.
inline std::string Encode(const std::string& failure, const PrivateSend& result) {
    if (!failure.empty()) {
        return "F" + failure;
    }
    return "S" + std::to_string(result.status) + "\n" +
           (result.datagram ? "D" + *result.datagram : std::string("N"));
}

inline PrivateSend Decode(const std::string& bytes) {
    PrivateSend result;
    if (bytes.empty() || bytes[0] != 'S') {
        result.failure = bytes.empty() ? "the child said nothing" : bytes.substr(1);
        return result;
    }
    const std::size_t lineEnd = bytes.find('\n');
    result.status = std::stoi(bytes.substr(1, lineEnd - 1));
    if (bytes.at(lineEnd + 1) == 'D') {
        result.datagram = bytes.substr(lineEnd + 2);
    }
    return result;
}

}  // namespace private_journal

// Sends entry through the real journal sender in a private namespace where the journal's path
// holds socketState; returns what happened there.
inline PrivateSend SendInPrivateRun(const JournalEntry& entry, JournalSocket socketState) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        PrivateSend result;
        result.failure = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        PrivateSend result;
        const std::string failure = private_journal::SetUpAndSend(entry, socketState, result);
        private_journal::WriteAll(pipeEnds[1], private_journal::Encode(failure, result));
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno != EINTR) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    close(pipeEnds[0]);
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    return private_journal::Decode(bytes);
}

// The journal's native datagram read back into fields: "NAME=value\n", or, for a value holding a
// line break, "NAME\n", its length as 64-bit little-endian, the value and "\n". Nothing when the
// datagram does not keep to that form.
inline std::optional<JournalEntry> ParseJournalDatagram(const std::string& datagram) {
    JournalEntry entry;
    std::size_t at = 0;
    while (at < datagram.size()) {
        const std::size_t nameEnd = datagram.find_first_of("=\n", at);
        if (nameEnd == std::string::npos) {
            return std::nullopt;
        }
        JournalField field{datagram.substr(at, nameEnd - at), ""};
        if (datagram[nameEnd] == '=') {
            const std::size_t valueEnd = datagram.find('\n', nameEnd);
            if (valueEnd == std::string::npos) {
                return std::nullopt;
            }
            field.value = datagram.substr(nameEnd + 1, valueEnd - nameEnd - 1);
            at = valueEnd + 1;
        } else {
            constexpr std::size_t LENGTH_SIZE = 8;
            if (datagram.size() < nameEnd + 1 + LENGTH_SIZE) {
                return std::nullopt;
            }
            std::uint64_t length = 0;
            for (std::size_t byte = 0; byte < LENGTH_SIZE; ++byte) {
                length |= std::uint64_t(static_cast<unsigned char>(datagram[nameEnd + 1 + byte]))
                          << (8 * byte);
            }
            const std::size_t valueStart = nameEnd + 1 + LENGTH_SIZE;
            if (datagram.size() < valueStart + length + 1 ||
                datagram[valueStart + length] != '\n') {
                return std::nullopt;
            }
            field.value = datagram.substr(valueStart, length);
            at = valueStart + length + 1;
        }
        entry.push_back(std::move(field));
    }
    return entry;
}
