// An append-only trace file: "<ms since start> <text>" lines, each written with a single write()
// to a file opened O_APPEND, so processes sharing the file never interleave inside a line. Only a
// regular file is traced into, never through a symbolic link, and one created is private (0600).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CTraceFile {
public:
    // An empty path traces nothing. Times are reported relative to startMicros.
    CTraceFile(const std::string& path, std::int64_t startMicros);
    ~CTraceFile();
    CTraceFile(const CTraceFile&) = delete;
    CTraceFile& operator=(const CTraceFile&) = delete;

    bool Enabled() const { return fd >= 0; }
    // errno of an open that failed, or NOT_A_REGULAR_FILE (RegularFile.h); 0 otherwise.
    int OpenError() const { return openError; }
    // "cannot open PATH (is a symbolic link); going on without a trace", after an open that
    // failed; the one line a program writes about it.
    std::string OpenFailureLine(const std::string& path) const;

    // Appends "<ms> <event>" or "<ms> <event> <detail>". A failed write is dropped: a trace never
    // fails the run it records.
    void Line(std::int64_t nowMicros, std::string_view event, std::string_view detail = {});

private:
    int fd = -1;
    int openError = 0;
    std::int64_t start;
};
