// The line reader both text formats share: model files (.mm) and animation files (.ma).
#pragma once

#include <cstdio>

#include "wintypes.h"

// Longest line the loaders read, without the terminating zero.
constexpr DWORD MOTION_LINE_SIZE = 254;
// Most numbers ReadNumberLine reads from one line (a vertex: a tag and eleven floats).
constexpr int MOTION_LINE_NUMBERS = 12;

// The open file of a loader and the three kinds of line both text formats are made of:
// - pattern lines, read by formatted input (white space in a pattern matches any run of white
//   space, so a pattern also swallows the next line's indentation and any blank lines);
// - quoted lines, whose value is the text between the first two double quotes;
// - free lines, read whole and ignored.
// Every read reports whether the line was there and well formed, so a damaged file ends in a
// clean failure instead of reading past what it holds.
class MotionFile
{
public:
    MotionFile();
    ~MotionFile();
    MotionFile(const MotionFile&) = delete;
    MotionFile& operator=(const MotionFile&) = delete;

    bool Open(const char* szFilename);
    void Close();
    // True once the file's end (or a read error) has been met.
    bool AtEnd() const;

    bool ReadPattern(int iNumFields, const char* szFormat, ...) __attribute__((format(scanf, 3, 4)));
    // A line of iInts integers then iFloats floats (at most MOTION_LINE_NUMBERS in all), read as
    // ReadPattern("\t%d ... %f ...\n") reads it. A line of plain decimal numbers, the kind the
    // tools write, is parsed directly (strtof rounds as formatted input does, and formatted input
    // was most of a model's loading time); any other line goes to formatted input from the same
    // place, so both read every file alike. The values are written only when the line is read.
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
    void SkipBlock();
    // Whether iCount entries, each at least a character long, can still follow in the file:
    // guards the allocations sized by counts read from it.
    bool IsPlausibleCount(INT iCount) const;

private:
    bool ReadRawLine(char* szLine);
    bool ReadPlainNumberLine(int iInts, INT* piInts, int iFloats, float* pfFloats);
    bool ReadFormattedNumberLine(int iInts, INT* piInts, int iFloats, float* pfFloats);

    FILE* m_pFile;
    long m_lSize;
};
