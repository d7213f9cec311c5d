#include "game/motion/core/motionfile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "game/utils/math/geometry.h"
#include "game/utils/system/assertion.h"

MotionFile::MotionFile() : m_pFile(NULL), m_lSize(0) {}

MotionFile::~MotionFile()
{
    Close();
}

bool MotionFile::Open(const char* szFilename)
{
    Close();
    m_pFile = std::fopen(szFilename, "rt");
    if (m_pFile == NULL)
        return false;
    if (std::fseek(m_pFile, 0, SEEK_END) == 0)
        m_lSize = std::ftell(m_pFile);
    std::rewind(m_pFile);
    return true;
}

void MotionFile::Close()
{
    if (m_pFile != NULL)
        std::fclose(m_pFile);
    m_pFile = NULL;
}

bool MotionFile::AtEnd() const
{
    return std::feof(m_pFile) || std::ferror(m_pFile);
}

bool MotionFile::ReadPattern(int iNumFields, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    const int iRead = std::vfscanf(m_pFile, szFormat, args);
    va_end(args);
    return iRead == iNumFields;
}

namespace
{

// White space as formatted input knows it (the C locale's isspace).
bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char* SkipDigits(const char* p)
{
    while (IsDigit(*p))
        p++;
    return p;
}

// The end of the plain decimal number at p: [sign] digits, and for a float an optional fraction
// and exponent ("-1.5e-3", ".5", "5."); null when none starts there. Integers have at most nine
// digits, so that they cannot overflow.
const char* PlainNumberEnd(const char* p, bool bFloat)
{
    if (*p == '+' || *p == '-')
        p++;
    const char* pDigits = p;
    p = SkipDigits(p);
    if (!bFloat)
        return p > pDigits && p - pDigits <= 9 ? p : NULL;
    bool bHasDigits = p > pDigits;
    if (*p == '.')
    {
        const char* pFraction = ++p;
        p = SkipDigits(p);
        bHasDigits = bHasDigits || p > pFraction;
    }
    if (!bHasDigits)
        return NULL;
    if (*p == 'e' || *p == 'E')
    {
        const char* pExponent = p + 1;
        if (*pExponent == '+' || *pExponent == '-')
            pExponent++;
        const char* pEnd = SkipDigits(pExponent);
        if (pEnd == pExponent)
            return NULL;
        p = pEnd;
    }
    return p;
}

// Parses szLine as iInts integers then iFloats floats, plain numbers separated by white space;
// false for anything else (the caller then leaves the line to formatted input).
bool ParsePlainNumbers(const char* szLine, int iInts, INT* piInts, int iFloats, float* pfFloats)
{
    const char* p = szLine;
    for (int i = 0; i < iInts + iFloats; i++)
    {
        while (IsBlank(*p))
            p++;
        const bool bFloat = i >= iInts;
        const char* pEnd = PlainNumberEnd(p, bFloat);
        // A number must end at white space: formatted input would read "12.5" as 12 and .5.
        if (pEnd == NULL || (*pEnd != '\0' && !IsBlank(*pEnd)))
            return false;
        if (bFloat)
            pfFloats[i - iInts] = std::strtof(p, NULL);
        else
            piInts[i] = static_cast<INT>(std::strtol(p, NULL, 10));
        p = pEnd;
    }
    while (IsBlank(*p))
        p++;
    return *p == '\0';
}

} // namespace

bool MotionFile::ReadNumberLine(int iInts, INT* piInts, int iFloats, float* pfFloats)
{
    ASSERT(iInts >= 0 && iFloats >= 0 && iInts + iFloats <= MOTION_LINE_NUMBERS);
    const long lStart = std::ftell(m_pFile);
    if (lStart >= 0 && ReadPlainNumberLine(iInts, piInts, iFloats, pfFloats))
        return true;
    if (lStart >= 0 && std::fseek(m_pFile, lStart, SEEK_SET) != 0)
        return false;
    return ReadFormattedNumberLine(iInts, piInts, iFloats, pfFloats);
}

// The file is read by one thread: the character reads skip the stream's lock, which otherwise
// costs as much as the parsing.
bool MotionFile::ReadPlainNumberLine(int iInts, INT* piInts, int iFloats, float* pfFloats)
{
    // The pattern's leading white space takes any run of it, blank lines included.
    int c;
    while ((c = getc_unlocked(m_pFile)) != EOF && IsBlank(c))
    {
    }
    char szLine[MOTION_LINE_SIZE + 1];
    size_t uLength = 0;
    for (; c != EOF && c != '\n'; c = getc_unlocked(m_pFile))
    {
        // A zero byte would end the text early: formatted input stops there instead.
        if (uLength == MOTION_LINE_SIZE || c == '\0')
            return false;
        szLine[uLength++] = static_cast<char>(c);
    }
    szLine[uLength] = '\0';
    INT aiInts[MOTION_LINE_NUMBERS];
    float afFloats[MOTION_LINE_NUMBERS];
    if (!ParsePlainNumbers(szLine, iInts, aiInts, iFloats, afFloats))
        return false;
    // So does its closing line feed: the white space after the line goes too.
    if (c == '\n')
    {
        while ((c = getc_unlocked(m_pFile)) != EOF && IsBlank(c))
        {
        }
        if (c != EOF)
            std::ungetc(c, m_pFile);
    }
    std::copy(aiInts, aiInts + iInts, piInts);
    std::copy(afFloats, afFloats + iFloats, pfFloats);
    return true;
}

bool MotionFile::ReadFormattedNumberLine(int iInts, INT* piInts, int iFloats, float* pfFloats)
{
    char szFormat[4 * MOTION_LINE_NUMBERS + 4] = "\t";
    INT aiInts[MOTION_LINE_NUMBERS];
    float afFloats[MOTION_LINE_NUMBERS];
    void* apFields[MOTION_LINE_NUMBERS] = {};
    for (int i = 0; i < iInts + iFloats; i++)
    {
        std::strcat(szFormat, i == 0 ? "%" : " %");
        std::strcat(szFormat, i < iInts ? "d" : "f");
        apFields[i] = i < iInts ? static_cast<void*>(&aiInts[i]) : static_cast<void*>(&afFloats[i - iInts]);
    }
    std::strcat(szFormat, "\n");
    // Formatted input ignores the pointers its pattern does not use.
    const int iRead =
        std::fscanf(m_pFile, szFormat, apFields[0], apFields[1], apFields[2], apFields[3], apFields[4], apFields[5],
                    apFields[6], apFields[7], apFields[8], apFields[9], apFields[10], apFields[11]);
    if (iRead != iInts + iFloats)
        return false;
    std::copy(aiInts, aiInts + iInts, piInts);
    std::copy(afFloats, afFloats + iFloats, pfFloats);
    return true;
}

// A line that is not there at all (the file ended before it) fails; a last line without its
// line feed still counts.
bool MotionFile::ReadRawLine(char* szLine)
{
    const char* pEnd = ReadLine(m_pFile, szLine, MOTION_LINE_SIZE);
    return pEnd != szLine || !AtEnd();
}

namespace
{

// The quoted texts of a line must be closed: a name is never taken from an unterminated one.
bool HasQuotes(const char* szLine, int iCount)
{
    for (const char* p = szLine; iCount > 0; iCount--, p++)
    {
        p = std::strchr(p, '"');
        if (p == NULL)
            return false;
    }
    return true;
}

} // namespace

bool MotionFile::ReadQuotedLine(char* szValue)
{
    char szLine[MOTION_LINE_SIZE + 1];
    if (!ReadRawLine(szLine) || !HasQuotes(szLine, 2))
        return false;
    ReadQuoted(szLine, szValue, MOTION_LINE_SIZE + 1);
    return true;
}

bool MotionFile::ReadQuotedPair(char* szFirst, char* szSecond)
{
    char szLine[MOTION_LINE_SIZE + 1];
    if (!ReadRawLine(szLine) || !HasQuotes(szLine, 4))
        return false;
    const char* pRest = ReadQuoted(szLine, szFirst, MOTION_LINE_SIZE + 1);
    ReadQuoted(pRest, szSecond, MOTION_LINE_SIZE + 1);
    return true;
}

bool MotionFile::ReadFreeLine()
{
    char szLine[MOTION_LINE_SIZE + 1];
    return ReadRawLine(szLine);
}

void MotionFile::ReadClosingLine()
{
    char szLine[MOTION_LINE_SIZE + 1];
    ReadRawLine(szLine);
}

bool MotionFile::ReadHeaderLine(char* szLine)
{
    ReadLine(m_pFile, szLine, MOTION_LINE_SIZE);
    return !AtEnd();
}

void MotionFile::SkipBlock()
{
    ::SkipBlock(m_pFile);
}

bool MotionFile::IsPlausibleCount(INT iCount) const
{
    return iCount >= 0 && iCount <= m_lSize - std::ftell(m_pFile);
}
