#include "game/motion/core/motionfile.h"

#include <cstdarg>
#include <cstring>

#include "game/utils/math/geometry.h"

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
