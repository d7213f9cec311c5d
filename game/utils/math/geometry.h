// Geometry helpers beside the math types: the Hermite spline of camera paths, the polygon
// template of the software renderer, and the path and line helpers of the text-file loaders.
#pragma once

#include <cstdio>

#include "game/utils/math/mathdefs.h"

// ------------------------------------------------------------------------------------------------
// Path and text-line helpers. They work on caller buffers and never allocate.

// Splits at the last '/' or '\\' and at the first '.' after it:
// "media/bagslogo/bloodbag.mm" -> "media/bagslogo/", "bloodbag", "mm"; "a.b.tga" -> "a", "b.tga".
// The folder keeps its trailing separator; a path without a separator has an empty folder.
// Any output may be null. Each output written is zero-terminated and at most as long as szPath.
void SplitPath(const char* szPath, char* szFolder, char* szName, char* szExtension);

// Copies szSource with a-z turned into A-Z (other bytes unchanged), terminator included.
// szSource and szDestination may be the same buffer.
void ToUpper(const char* szSource, char* szDestination);

// Skips the rest of a block of a model or animation file: reads lines of up to 254 characters
// until one is "}" followed by the line end, or the file ends. The next read starts at the line
// after the closing brace.
void SkipBlock(FILE* pFile);

// Copies the text between the first pair of double quotes of szLine into szDestination, which is
// cleared to dwSize zero bytes first. Every character consumed from szLine counts against dwSize,
// so at most dwSize - 1 characters are copied and the result stays terminated. Returns the
// position in szLine just after the closing quote (or where the scan stopped: at dwSize
// characters, or at the end of the text). An empty szLine is returned as it is and
// szDestination is left untouched.
const char* ReadQuoted(const char* szLine, char* szDestination, DWORD dwSize);
inline char* ReadQuoted(char* szLine, char* szDestination, DWORD dwSize)
{
    return const_cast<char*>(ReadQuoted(static_cast<const char*>(szLine), szDestination, dwSize));
}

// Reads one line into szBuffer: stops after a line feed, at the end of the file, or when dwSize
// characters have been read. Carriage returns are dropped, so Windows line ends read like Unix
// ones. szBuffer must hold dwSize + 1 bytes; the text is zero-terminated. Returns the position
// of the terminating zero.
char* ReadLine(FILE* pFile, char* szBuffer, DWORD dwSize);
