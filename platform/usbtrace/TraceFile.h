// An append-only trace file: "<ms since start> <text>" lines, each written with a single write()
// to a file opened O_APPEND, so processes sharing the file never interleave inside a line.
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
    // errno of an open that failed; 0 otherwise.
    int OpenError() const { return openError; }

    // Appends "<ms> <event>" or "<ms> <event> <detail>". A failed write is dropped: a trace never
    // fails the run it records.
    void Line(std::int64_t nowMicros, std::string_view event, std::string_view detail = {});

private:
    int fd = -1;
    int openError = 0;
    std::int64_t start;
};
