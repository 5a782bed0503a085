// Line reading with CR LF and LF line ends read alike, in blocks, with lines capped.
#include "platform/textfile/TextFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/textfile/RegularFile.h"

namespace {
// Each fill reads up to this many bytes; the buffer is allocated on the first fill and kept
// through Close and Open.
constexpr std::size_t BLOCK_SIZE = 64 * 1024;
}  // namespace

// Closing first lets a reader be reopened; openError is overwritten on every call, and is 0 on
// success.
bool CTextFile::Open(const std::string& path) {
    Close();
    const OpenedFile opened = OpenRegularForReading(path);
    openError = opened.error;
    if (opened.fd < 0) {
        return false;
    }
    // On success the FILE owns the descriptor; on failure the descriptor is still ours to close,
    // and errno is read before close can change it.
    file = fdopen(opened.fd, "rb");
    if (file == nullptr) {
        openError = errno;
        close(opened.fd);
        return false;
    }
    SeekToBegin();
    return true;
}

void CTextFile::Close() {
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
}

// A closed reader or a failed fstat reads as 0, the same as an empty file.
std::uint64_t CTextFile::GetLength() const {
    struct stat info {};
    if (file == nullptr || fstat(fileno(file), &info) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

void CTextFile::SeekToBegin() {
    if (file == nullptr) {
        return;
    }
    std::rewind(file);
    blockSize = 0;
    blockPos = 0;
    atEnd = false;
    lineWasCut = false;
    restPending = false;
}

// A failed allocation, a read error or no bytes left all give false, which callers take as the end
// of the file.
bool CTextFile::FillBlock() {
    if (!block) {
        block.reset(new (std::nothrow) char[BLOCK_SIZE]);
        if (!block) {
            return false;
        }
    }
    blockSize = std::fread(block.get(), 1, BLOCK_SIZE, file);
    blockPos = 0;
    return blockSize > 0;
}

// Scans from the chunk where the cut read stopped and leaves blockPos just past the line feed.
void CTextFile::SkipRestOfLine() {
    restPending = false;
    for (;;) {
        if (blockPos == blockSize && !FillBlock()) {
            atEnd = true;
            return;
        }
        const char* start = block.get() + blockPos;
        const void* lineFeed = std::memchr(start, '\n', blockSize - blockPos);
        if (lineFeed != nullptr) {
            blockPos += static_cast<std::size_t>(static_cast<const char*>(lineFeed) - start) + 1;
            return;
        }
        blockPos = blockSize;
    }
}

bool CTextFile::ReadLine(std::string& line) {
    line.clear();
    lineWasCut = false;
    if (file == nullptr || atEnd) {
        return false;
    }
    if (restPending) {
        SkipRestOfLine();
        if (atEnd) {
            return false;
        }
    }
    // One character past the cap is kept so that a carriage return right before the line feed
    // does not make a line of exactly the cap count as cut.
    const std::size_t keep = lineCap + 1;
    // Tells a last line without a line end, which returns true, apart from nothing left at all,
    // which returns false.
    bool gotAny = false;
    for (;;) {
        if (blockPos == blockSize && !FillBlock()) {
            atEnd = true;
            break;
        }
        gotAny = true;
        const char* start = block.get() + blockPos;
        const std::size_t available = blockSize - blockPos;
        const void* lineFeed = std::memchr(start, '\n', available);
        const std::size_t length =
            lineFeed != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - start)
                : available;
        // With cap 4 (keep 5), abcd CR LF gives length 5, so it passes here and loses its CR
        // without being cut. abcdefg LF gives 7 > 5, so abcd is kept and blockPos stays put for
        // SkipRestOfLine.
        if (line.size() + length > keep) {
            // Longer than the cap whatever follows: the rest, from here, waits for the next read.
            line.append(start, line.size() < lineCap ? lineCap - line.size() : 0);
            line.resize(lineCap);
            lineWasCut = true;
            restPending = true;
            return true;
        }
        line.append(start, length);
        if (lineFeed != nullptr) {
            blockPos += length + 1;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            break;
        }
        blockPos = blockSize;
    }
    // With cap 4, abcde LF reaches here whole; its line feed is already consumed, so it is cut
    // with nothing pending.
    if (line.size() > lineCap) {
        line.resize(lineCap);
        lineWasCut = true;
    }
    return gotAny;
}
