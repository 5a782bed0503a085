// Reading text files line by line with the text-mode rules the system's files are written for:
// each byte is one character, a line ends at a line feed, and a carriage return right before
// the line feed is not part of the line. The last line needs no line end. A line never holds
// more than the reader's cap, so memory stays bounded whatever the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class CTextFile {
public:
    // lineCap: the longest line the reader keeps; each kind of file sets its own.
    explicit CTextFile(std::size_t lineCap) : lineCap(lineCap) {}
    ~CTextFile() { Close(); }
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;

    // Opens a regular file for reading; anything else (a folder, a device, a FIFO, which is never
    // waited on) is refused, and OpenError() tells why.
    bool Open(const std::string& path);
    // errno of the last Open that failed, or NOT_A_REGULAR_FILE (RegularFile.h); 0 after one
    // that succeeded.
    int OpenError() const { return openError; }
    void Close();
    bool IsOpen() const { return file != nullptr; }
    // Length of the file in bytes.
    std::uint64_t GetLength() const;
    void SeekToBegin();
    // Reads the next line without its line end. Returns false, with line empty, when the end of
    // the file had already been reached. A line longer than the cap is cut there and
    // LineWasCut() tells; the rest of it is skipped only by the next read, so a caller that
    // stops at a cut line never reads on through what may be gigabytes without a line end.
    bool ReadLine(std::string& line);
    // True when the line last read was longer than the cap.
    bool LineWasCut() const { return lineWasCut; }
    // True once a read has met the end of the file.
    bool AtEnd() const { return atEnd; }

private:
    // Makes the next block of the file readable; false at the end of the file.
    bool FillBlock();
    // Skips the rest of a cut line, up to and including its line feed.
    void SkipRestOfLine();

    std::size_t lineCap;
    std::FILE* file = nullptr;
    int openError = 0;
    std::unique_ptr<char[]> block;
    std::size_t blockSize = 0;
    std::size_t blockPos = 0;
    bool atEnd = false;
    bool lineWasCut = false;
    bool restPending = false;  // the cut line's rest has not been skipped yet
};
