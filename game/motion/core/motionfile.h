// The line reader both text formats share: model files (.mm) and animation files (.ma).
#pragma once

#include <cstddef>
#include <vector>

#include "wintypes.h"

// Longest line the loaders read, without the terminating zero.
constexpr DWORD MOTION_LINE_SIZE = 254;
// Most numbers ReadNumberLine reads from one line (a vertex: a tag and eleven floats).
constexpr int MOTION_LINE_NUMBERS = 12;

// The file of a loader, read whole into memory when it is opened, and the three kinds of line
// both text formats are made of:
// - pattern lines, read as the C library's formatted input reads them (the formats were defined by
//   it): white space in a pattern matches any run of white space, so a pattern also swallows the
//   next line's indentation and any blank lines;
// - quoted lines, whose value is the text between the first two double quotes;
// - free lines, read whole and ignored.
// Every read reports whether the line was there and well formed, so a damaged file ends in a
// clean failure instead of reading past what it holds. The end of the file is met, as on a
// stream, by a read that finds nothing more, not by a read that stops just short of it.
class MotionFile
{
public:
    MotionFile();
    MotionFile(const MotionFile&) = delete;
    MotionFile& operator=(const MotionFile&) = delete;

    // False when the file cannot be opened or read.
    bool Open(const char* szFilename);
    void Close();
    // True once the file's end has been met.
    bool AtEnd() const;

    // The pattern is a formatted-input format limited to white space, plain characters, %d, %f
    // and %s with an optional width; it reads as that format would.
    bool ReadPattern(int iNumFields, const char* szFormat, ...) __attribute__((format(scanf, 3, 4)));
    // A line of iInts integers then iFloats floats (at most MOTION_LINE_NUMBERS in all), read as
    // ReadPattern("\t%d ... %f ...\n") reads it, without going through the pattern. The values are
    // written only when the whole line is read.
    bool ReadNumberLine(int iInts, INT* piInts, int iFloats, float* pfFloats);
    // szValue holds MOTION_LINE_SIZE + 1 bytes.
    bool ReadQuotedLine(char* szValue);
    // A line with two quoted texts (a texture line of a material).
    bool ReadQuotedPair(char* szFirst, char* szSecond);
    bool ReadFreeLine();
    // The free line that closes a block. The file may end where it would stand: the block is
    // complete without it.
    void ReadClosingLine();
    // A block header: the whole line without its line feed. Returns whether the line feed was
    // there (false for a last line that ends the file without one).
    bool ReadHeaderLine(char* szLine);
    // Skips lines up to one that is "}" and its line end, or to the end of the file.
    void SkipBlock();
    // Whether iCount entries, each at least a character long, can still follow in the file:
    // guards the allocations sized by counts read from it.
    bool IsPlausibleCount(INT iCount) const;

private:
    // A line as the loaders read one: up to MOTION_LINE_SIZE characters, through the line feed,
    // carriage returns dropped; szLine holds MOTION_LINE_SIZE + 1 bytes. Returns the terminator.
    char* ReadLine(char* szLine);
    bool ReadRawLine(char* szLine);

    std::vector<char> m_Text;
    const char* m_pNext; // the next character to read, in m_Text
    const char* m_pEnd;
    bool m_bAtEnd;
};
