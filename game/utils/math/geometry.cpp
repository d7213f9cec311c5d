/*
 * Implements the Hermite spline and the text helpers declared beside it. A spline is built in
 * three steps: the constructor sizes and zeroes a fixed array, AddPoint appends positions, and
 * ComputeTangents writes the tangents. Evaluate reads those tangents, so until ComputeTangents has
 * run they are the constructor's zeros. The path and line helpers each work on one caller buffer
 * or file position at a time. They share only the local helpers for separators, bounded copies and
 * block ends.
 */
#include "game/utils/math/geometry.h"

#include <cstring>

namespace
{

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Copies nLength bytes plus a terminator, so the destination needs nLength + 1 bytes; a null
// destination lets SplitPath skip that part.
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

// ------------------------------------------------------------------------------------------------
// Spline

Spline::Spline(DWORD dwCapacity) : m_bClosed(false), m_dwCount(0)
{
    m_Points.TrackStorage();
    m_Points.Resize(dwCapacity);
    // Points that are never added still read as something defined: Evaluate may reach up to
    // the last slot of the capacity.
    SplinePoint zero;
    zero.m_vPosition.Zero();
    zero.m_vTangent.Zero();
    m_Points.Fill(zero);
}

void Spline::AddPoint(float x, float y, float z)
{
    // Size() is the capacity fixed by the constructor and m_dwCount the number filled, so a point
    // past capacity is dropped without notice.
    if (m_dwCount >= m_Points.Size())
        return;
    m_Points[m_dwCount].m_vPosition.Set(x, y, z);
    ++m_dwCount;
}

void Spline::AddPoint(const Vector3& v)
{
    AddPoint(v.x, v.y, v.z);
}

void Spline::ComputeTangents()
{
    const DWORD n = m_dwCount;
    if (n == 0)
        return;

    // With a single point, the point is compared with itself, so the spline counts as closed.
    m_bClosed = NearlyEqual(m_Points[n - 1].m_vPosition, m_Points[0].m_vPosition);
    // Fewer than three points get zero tangents, which turns Evaluate into a plain cubic ease
    // between the two positions.
    if (n < 3)
    {
        for (DWORD i = 0; i < n; ++i)
            m_Points[i].m_vTangent.Zero();
        return;
    }

    const Vector3 vZero(0.0f);
    for (DWORD i = 0; i < n; ++i)
    {
        const Vector3& vCurrent = m_Points[i].m_vPosition;
        Vector3 vPrevious, vNext;
        if (i == 0)
        {
            // On a closed path point n - 1 repeats point 0, so the neighbour before point 0 is n -
            // 2, and the one after n - 1 is point 1.
            vPrevious = m_bClosed ? m_Points[n - 2].m_vPosition : vZero;
            vNext = m_Points[1].m_vPosition;
        }
        else if (i == n - 1)
        {
            vPrevious = m_Points[n - 2].m_vPosition;
            vNext = m_bClosed ? m_Points[1].m_vPosition : vZero;
        }
        else
        {
            vPrevious = m_Points[i - 1].m_vPosition;
            vNext = m_Points[i + 1].m_vPosition;
        }
        // The mean of the two differences, that is (next - previous) / 2. The open path (0,0,0),
        // (1,0,0), (2,0,0) gets the tangents (0.5,0,0) and (1,0,0). With the origin as the missing
        // next point, the last tangent is (-0.5,0,0).
        m_Points[i].m_vTangent = (vCurrent - vPrevious) * 0.5f + (vNext - vCurrent) * 0.5f;
    }
}

Vector3 Spline::Evaluate(float t, DWORD j, DWORD k) const
{
    // Only k is clamped, and to the capacity rather than the count; slots past the count read as
    // the constructor's zeroed points.
    if (k >= m_Points.Size())
        k = m_Points.Size() - 1;

    const float t2 = t * t;
    const float t3 = t2 * t;
    // Hermite basis: at t = 0 only h00 is 1, and at t = 1 only h01 is. At t = 0.5 the four weights
    // are 0.5, 0.5, 0.125 and -0.125.
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h01 = 3.0f * t2 - 2.0f * t3;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h11 = t3 - t2;

    const SplinePoint& a = m_Points[j];
    const SplinePoint& b = m_Points[k];
    return a.m_vPosition * h00 + b.m_vPosition * h01 + a.m_vTangent * h10 + b.m_vTangent * h11;
}

// ------------------------------------------------------------------------------------------------
// Path and text-line helpers

void SplitPath(const char* szPath, char* szFolder, char* szName, char* szExtension)
{
    const size_t nLength = std::strlen(szPath);

    // Walks back to just after the last separator; nNameStart is then also the folder length,
    // separator included.
    size_t nNameStart = nLength;
    while (nNameStart > 0 && !IsSeparator(szPath[nNameStart - 1]))
        --nNameStart;

    const char* pName = szPath + nNameStart;
    // Only a dot inside the name counts, so a dot in a folder is never seen. "a/.cfg" gives folder
    // "a/", an empty name and extension "cfg"; with no dot the extension is empty.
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
        // Each byte is read before it is written, which is why in-place use works; the terminator
        // is copied before the loop returns.
        const char c = *szSource;
        *szDestination = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (c == '\0')
            return;
    }
}

void SkipBlock(FILE* pFile)
{
    char szLine[255];
    // A line longer than 254 characters comes back in pieces, and its remainder is tested as the
    // next line.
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
        // Reaching dwSize before any quote leaves i at dwSize, so the copy loop below copies
        // nothing.
        if (c == '"' || i >= dwSize)
            break;
    }

    DWORD dwCopied = 0;
    // i is at least 1 here, so dwCopied stays at or below dwSize - 1. With dwSize 8 and the line
    // name "abcdefgh", the opening quote leaves i at 6. Only 'a' and 'b' are copied, and the
    // returned pointer is at 'c'.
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
    // dwRead also counts carriage returns; a line longer than dwSize stops mid-line, leaving the
    // rest and its line end for the next call.
    for (DWORD dwRead = 0; dwRead < dwSize; ++dwRead)
    {
        const int c = std::fgetc(pFile);
        if (c == EOF || c == '\n')
            break;
        if (c != '\r')
            szBuffer[dwStored++] = static_cast<char>(c);
    }
    // dwStored can reach dwSize, one past the cleared range, so the terminator is written
    // explicitly.
    szBuffer[dwStored] = '\0';
    return szBuffer + dwStored;
}
