#include "game/motion/core/motionfile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "game/utils/math/geometry.h"
#include "game/utils/system/assertion.h"

// The formats are formatted-input patterns, and files were written against glibc's fscanf: the
// grammar below is that scanf's for the conversions the patterns use, to the character it
// consumes and the value it gives, so that every file reads as it does there (the tests pin the
// forms that matter). It reads from memory, with no stream call per character and no seeking.

namespace
{

// White space as formatted input knows it (the C locale's isspace).
bool IsSpace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(int c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int ToLower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// The reads of one call go through a copy of the file's position, which the compiler can keep in
// registers while characters are stored through char pointers, and store it back at the end.
// Characters come as a stream's getc gives them, EOF at the end; reading there is what makes the
// end met, as on a stream.
class Cursor
{
public:
    Cursor(const char*& rpNext, const char* pEnd, bool& rbAtEnd)
        : m_pNext(rpNext),
          m_pEnd(pEnd),
          m_bAtEnd(rbAtEnd),
          m_rpNext(rpNext),
          m_rbAtEnd(rbAtEnd)
    {
    }
    ~Cursor()
    {
        m_rpNext = m_pNext;
        m_rbAtEnd = m_bAtEnd;
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    int Get()
    {
        if (m_pNext == m_pEnd)
        {
            m_bAtEnd = true;
            return EOF;
        }
        return static_cast<unsigned char>(*m_pNext++);
    }
    // Only the character just read goes back; EOF is not a character.
    void Unget(int c)
    {
        if (c != EOF)
            m_pNext--;
    }
    const char* Next() const { return m_pNext; }

private:
    const char* m_pNext;
    const char* m_pEnd;
    bool m_bAtEnd;
    const char*& m_rpNext;
    bool& m_rbAtEnd;
};

// How a conversion ended: with a value, on text that is not one (a matching failure), or at the
// end of the file before any character of it (an input failure, which formatted input reports
// differently when it comes first).
enum class Scan
{
    Value,
    Mismatch,
    End
};

// A white space directive, and what every conversion does first.
void SkipSpace(Cursor& cursor)
{
    int c;
    do
        c = cursor.Get();
    while (IsSpace(c));
    cursor.Unget(c);
}

// %d: a sign and decimal digits. The value is converted as a long (saturating at its limits) and
// then cut to its low 32 bits, as formatted input stores a long into an int.
Scan ScanInt(Cursor& cursor, INT* piValue)
{
    int c = cursor.Get();
    if (c == EOF)
        return Scan::End;
    const char* pStart = cursor.Next() - 1;
    if (c == '-' || c == '+')
        c = cursor.Get();
    bool bDigits = false;
    for (; IsDigit(c); c = cursor.Get())
        bDigits = true;
    cursor.Unget(c);
    if (!bDigits)
        return Scan::Mismatch;

    const bool bNegative = *pStart == '-';
    // from_chars takes a minus sign but no plus sign.
    const char* pFirst = *pStart == '+' ? pStart + 1 : pStart;
    long lValue = 0;
    if (std::from_chars(pFirst, cursor.Next(), lValue).ec == std::errc::result_out_of_range)
        lValue = bNegative ? LONG_MIN : LONG_MAX;
    *piValue = static_cast<INT>(lValue);
    return Scan::Value;
}

// Whether the unsigned number in [p, pEnd) (decimal, or hexadecimal digits after "0x"), which
// from_chars found out of a float's range, is too large rather than too small: its magnitude is
// far above 1 or far below it, so the position of its first significant digit and its exponent
// tell which.
bool IsTooLarge(const char* p, const char* pEnd, bool bHex)
{
    long long llScale = 0; // the power of the base just above the first significant digit
    bool bSignificant = false, bFraction = false;
    for (; p != pEnd; p++)
    {
        if (*p == '.')
        {
            bFraction = true;
            continue;
        }
        if (!(bHex ? IsHexDigit(*p) : IsDigit(*p)))
            break;
        bSignificant = bSignificant || *p != '0';
        if (!bFraction && bSignificant)
            llScale++;
        else if (bFraction && !bSignificant)
            llScale--;
    }
    long long llExponent = 0;
    if (p != pEnd && ToLower(*p) == (bHex ? 'p' : 'e'))
    {
        p++;
        const bool bNegative = p != pEnd && *p == '-';
        if (p != pEnd && (*p == '-' || *p == '+'))
            p++;
        for (; p != pEnd && IsDigit(*p); p++)
            llExponent = std::min(llExponent * 10 + (*p - '0'), 1000000000LL);
        if (bNegative)
            llExponent = -llExponent;
    }
    return (bHex ? 4 * llScale : llScale) + llExponent > 0;
}

// %f: formatted input takes the longest run of characters that can still become a number (a
// sign, then "nan", "inf" or "infinity" in any case, or digits with a point and an exponent,
// decimal or after "0x"), consumes it all, and converts the longest prefix that is a number, with
// strtof: "1e+x" reads 1, "e+" is gone and "x" is left. The conversion here is from_chars, which
// rounds once to the nearest float exactly as strtof does (neither goes through a double), so the
// values are the same to the bit; only the out-of-range results, which from_chars does not give,
// are made here as strtof makes them: infinity above the range, zero below it.
Scan ScanFloat(Cursor& cursor, float* pfValue)
{
    int c = cursor.Get();
    if (c == EOF)
        return Scan::End;
    bool bNegative = false;
    if (c == '-' || c == '+')
    {
        bNegative = c == '-';
        c = cursor.Get();
        if (c == EOF)
            return Scan::Mismatch;
    }
    const char* pNumber = cursor.Next() - 1;
    bool bHex = false;
    // Expects the characters of szWord after the one in c, in any case; a character that differs
    // is consumed all the same.
    auto readWord = [&cursor](const char* szWord) {
        for (; *szWord != '\0'; szWord++)
            if (ToLower(cursor.Get()) != *szWord)
                return false;
        return true;
    };
    if (ToLower(c) == 'n')
    {
        if (!readWord("an"))
            return Scan::Mismatch;
    }
    else if (ToLower(c) == 'i')
    {
        if (!readWord("nf"))
            return Scan::Mismatch;
        c = cursor.Get();
        if (ToLower(c) == 'i')
        {
            if (!readWord("nity"))
                return Scan::Mismatch;
        }
        else
            cursor.Unget(c);
    }
    else
    {
        int iExponentChar = 'e';
        bool bDigit = false, bPoint = false, bExponent = false;
        if (c == '0')
        {
            c = cursor.Get();
            if (ToLower(c) == 'x')
            {
                bHex = true;
                iExponentChar = 'p';
                c = cursor.Get();
            }
            else
                bDigit = true;
        }
        for (;;)
        {
            if (IsDigit(c) || (!bExponent && bHex && IsHexDigit(c)))
                bDigit = true;
            // A sign only right after the exponent character.
            else if (bExponent && ToLower(cursor.Next()[-2]) == iExponentChar && (c == '-' || c == '+'))
            {
            }
            else if (bDigit && !bExponent && ToLower(c) == iExponentChar)
                bExponent = bPoint = true;
            else if (!bPoint && c == '.')
                bPoint = true;
            else
            {
                cursor.Unget(c);
                break;
            }
            c = cursor.Get();
            if (c == EOF)
                break;
        }
        // Nothing after the sign, or nothing after "0x": no number at all.
        if (cursor.Next() == pNumber || (bHex && cursor.Next() == pNumber + 2))
            return Scan::Mismatch;
    }

    const char* pFirst = bHex ? pNumber + 2 : pNumber;
    float fValue = 0.0f;
    const std::from_chars_result result =
        std::from_chars(pFirst, cursor.Next(), fValue, bHex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
    {
        // "0x" with no digit after it is the number 0 that the "0" makes; "." is no number.
        if (!bHex)
            return Scan::Mismatch;
        fValue = 0.0f;
    }
    else if (result.ec == std::errc::result_out_of_range)
        fValue = IsTooLarge(pFirst, cursor.Next(), bHex) ? HUGE_VALF : 0.0f;
    // The magnitude rounds alike either way: the sign is applied after, as strtof applies it
    // (and "-nan" keeps its sign bit).
    *pfValue = bNegative ? -fValue : fValue;
    return Scan::Value;
}

// %s with a width (0 for none): characters up to white space, zero bytes included.
Scan ScanWord(Cursor& cursor, char* szWord, int iWidth)
{
    int c = cursor.Get();
    if (c == EOF)
        return Scan::End;
    do
    {
        if (IsSpace(c))
        {
            cursor.Unget(c);
            break;
        }
        *szWord++ = static_cast<char>(c);
    } while ((iWidth <= 0 || --iWidth > 0) && (c = cursor.Get()) != EOF);
    *szWord = '\0';
    return Scan::Value;
}

// Formatted input's pattern reading for the formats the loaders use. Returns the number of
// values stored, or EOF when the file ended before the first one.
int ScanPattern(Cursor& cursor, const char* szFormat, va_list args)
{
    int iDone = 0;
    // White space in the pattern is taken lazily: by the next plain character, conversion, or the
    // pattern's end.
    bool bSkipSpace = false;
    for (const char* f = szFormat; *f != '\0';)
    {
        const int fc = static_cast<unsigned char>(*f++);
        if (fc != '%')
        {
            if (IsSpace(fc))
            {
                bSkipSpace = true;
                continue;
            }
            int c = cursor.Get();
            if (bSkipSpace)
                while (IsSpace(c))
                    c = cursor.Get();
            bSkipSpace = false;
            if (c == EOF)
                return iDone == 0 ? EOF : iDone;
            if (c != fc)
            {
                cursor.Unget(c);
                return iDone;
            }
            continue;
        }

        int iWidth = 0;
        while (IsDigit(*f))
            iWidth = 10 * iWidth + (*f++ - '0');
        const char cConversion = *f++;
        ASSERT(cConversion == 'd' || cConversion == 'f' || cConversion == 's');
        SkipSpace(cursor);
        bSkipSpace = false;
        Scan scan = Scan::Mismatch;
        switch (cConversion)
        {
        case 'd': scan = ScanInt(cursor, va_arg(args, INT*)); break;
        case 'f': scan = ScanFloat(cursor, va_arg(args, float*)); break;
        case 's': scan = ScanWord(cursor, va_arg(args, char*), iWidth); break;
        }
        if (scan == Scan::End)
            return iDone == 0 ? EOF : iDone;
        if (scan == Scan::Mismatch)
            return iDone;
        iDone++;
    }
    if (bSkipSpace)
        SkipSpace(cursor);
    return iDone;
}

} // namespace

MotionFile::MotionFile() : m_pNext(NULL), m_pEnd(NULL), m_bAtEnd(false) {}

bool MotionFile::Open(const char* szFilename)
{
    Close();
    // The size first, for the one read: a directory opens as a file, but has none.
    std::error_code error;
    const std::uintmax_t uSize = std::filesystem::file_size(szFilename, error);
    if (error)
        return false;
    FILE* pFile = std::fopen(szFilename, "rb");
    if (pFile == NULL)
        return false;
    m_Text.resize(uSize);
    const size_t uRead = std::fread(m_Text.data(), 1, m_Text.size(), pFile);
    const bool bFailed = std::ferror(pFile) != 0;
    std::fclose(pFile);
    if (bFailed)
    {
        Close();
        return false;
    }
    m_Text.resize(uRead);
    m_pNext = m_Text.data();
    m_pEnd = m_Text.data() + m_Text.size();
    m_bAtEnd = false;
    return true;
}

void MotionFile::Close()
{
    std::vector<char>().swap(m_Text);
    m_pNext = m_pEnd = NULL;
    m_bAtEnd = false;
}

bool MotionFile::AtEnd() const
{
    return m_bAtEnd;
}

bool MotionFile::ReadPattern(int iNumFields, const char* szFormat, ...)
{
    Cursor cursor(m_pNext, m_pEnd, m_bAtEnd);
    va_list args;
    va_start(args, szFormat);
    const int iRead = ScanPattern(cursor, szFormat, args);
    va_end(args);
    return iRead == iNumFields;
}

bool MotionFile::ReadNumberLine(int iInts, INT* piInts, int iFloats, float* pfFloats)
{
    ASSERT(iInts >= 0 && iFloats >= 0 && iInts + iFloats <= MOTION_LINE_NUMBERS);
    Cursor cursor(m_pNext, m_pEnd, m_bAtEnd);
    INT aiInts[MOTION_LINE_NUMBERS];
    float afFloats[MOTION_LINE_NUMBERS];
    for (int i = 0; i < iInts + iFloats; i++)
    {
        SkipSpace(cursor);
        const Scan scan = i < iInts ? ScanInt(cursor, &aiInts[i]) : ScanFloat(cursor, &afFloats[i - iInts]);
        if (scan != Scan::Value)
            return false;
    }
    SkipSpace(cursor);
    std::copy(aiInts, aiInts + iInts, piInts);
    std::copy(afFloats, afFloats + iFloats, pfFloats);
    return true;
}

char* MotionFile::ReadLine(char* szLine)
{
    Cursor cursor(m_pNext, m_pEnd, m_bAtEnd);
    DWORD dwStored = 0;
    for (DWORD dwRead = 0; dwRead < MOTION_LINE_SIZE; dwRead++)
    {
        const int c = cursor.Get();
        if (c == EOF || c == '\n')
            break;
        if (c != '\r')
            szLine[dwStored++] = static_cast<char>(c);
    }
    szLine[dwStored] = '\0';
    return szLine + dwStored;
}

// A line that is not there at all (the file ended before it) fails; a last line without its
// line feed still counts.
bool MotionFile::ReadRawLine(char* szLine)
{
    const char* pEnd = ReadLine(szLine);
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
    ReadLine(szLine);
    return !AtEnd();
}

// Lines are taken in pieces of up to MOTION_LINE_SIZE characters, through the line feed (the
// pieces fgets gives with a buffer of MOTION_LINE_SIZE + 1 bytes): the tail of a longer line
// closes the block when it is the brace alone.
void MotionFile::SkipBlock()
{
    Cursor cursor(m_pNext, m_pEnd, m_bAtEnd);
    for (;;)
    {
        const char* pPiece = cursor.Next();
        int c = EOF;
        for (DWORD dwRead = 0; dwRead < MOTION_LINE_SIZE && (c = cursor.Get()) != EOF && c != '\n';)
            dwRead++;
        const size_t uLength = cursor.Next() - pPiece;
        if (uLength == 0)
            return;
        if ((uLength == 2 && std::memcmp(pPiece, "}\n", 2) == 0) ||
            (uLength == 3 && std::memcmp(pPiece, "}\r\n", 3) == 0))
            return;
    }
}

bool MotionFile::IsPlausibleCount(INT iCount) const
{
    return iCount >= 0 && static_cast<size_t>(iCount) <= static_cast<size_t>(m_pEnd - m_pNext);
}
