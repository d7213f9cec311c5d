#include "game/utils/math/geometry.h"

#include <cstring>

namespace
{

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

void CopyPart(char* szDestination, const char* pBegin, size_t nLength)
{
    if (!szDestination)
        return;
    std::memcpy(szDestination, pBegin, nLength);
    szDestination[nLength] = '\0';
}

// The files are opened in text mode, which on this platform keeps "\r\n"; a model written on
// Windows must close its blocks as well as one written here.
bool IsBlockEnd(const char* szLine)
{
    return std::strcmp(szLine, "}\n") == 0 || std::strcmp(szLine, "}\r\n") == 0;
}

} // namespace

void SplitPath(const char* szPath, char* szFolder, char* szName, char* szExtension)
{
    const size_t nLength = std::strlen(szPath);

    size_t nNameStart = nLength;
    while (nNameStart > 0 && !IsSeparator(szPath[nNameStart - 1]))
        --nNameStart;

    const char* pName = szPath + nNameStart;
    const char* pDot = static_cast<const char*>(std::memchr(pName, '.', nLength - nNameStart));
    const char* pEnd = szPath + nLength;
    const char* pNameEnd = pDot ? pDot : pEnd;
    const char* pExtension = pDot ? pDot + 1 : pEnd;

    CopyPart(szFolder, szPath, nNameStart);
    CopyPart(szName, pName, pNameEnd - pName);
    CopyPart(szExtension, pExtension, pEnd - pExtension);
}

void ToUpper(const char* szSource, char* szDestination)
{
    for (;; ++szSource, ++szDestination)
    {
        const char c = *szSource;
        *szDestination = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (c == '\0')
            return;
    }
}

void SkipBlock(FILE* pFile)
{
    char szLine[255];
    while (std::fgets(szLine, sizeof(szLine), pFile))
        if (IsBlockEnd(szLine))
            return;
}

const char* ReadQuoted(const char* szLine, char* szDestination, DWORD dwSize)
{
    if (szLine[0] == '\0')
        return szLine;
    std::memset(szDestination, 0, dwSize);

    // Up to and including the opening quote. The scan never passes the terminator, so a line
    // without quotes ends the search at its end instead of running off the text.
    DWORD i = 0;
    for (;;)
    {
        const char c = szLine[i];
        if (c == '\0')
            return szLine + i;
        ++i;
        if (c == '"' || i >= dwSize)
            break;
    }

    DWORD dwCopied = 0;
    while (i < dwSize)
    {
        const char c = szLine[i];
        if (c == '\0')
            break;
        ++i;
        if (c == '"')
            break;
        szDestination[dwCopied++] = c;
    }
    return szLine + i;
}

char* ReadLine(FILE* pFile, char* szBuffer, DWORD dwSize)
{
    std::memset(szBuffer, 0, dwSize);
    DWORD dwStored = 0;
    for (DWORD dwRead = 0; dwRead < dwSize; ++dwRead)
    {
        const int c = std::fgetc(pFile);
        if (c == EOF || c == '\n')
            break;
        if (c != '\r')
            szBuffer[dwStored++] = static_cast<char>(c);
    }
    szBuffer[dwStored] = '\0';
    return szBuffer + dwStored;
}
