/*
 * Implements String over an Array<char> whose size is the capacity. SetLength is the one place
 * that grows storage and writes the terminating zero; Assign and Append set the new length through
 * it and then copy the bytes in. The char-pointer overloads ask Aliases first, because a growing
 * Resize releases the old storage, so text pointing into it is copied into a temporary String and
 * the String overload is used instead.
 */
#include "game/utils/misc/string.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Storage grows by at least this many bytes at a time.
const DWORD GROWTH_STEP = 20;

// Null text counts as empty. A count of 0 means the text runs to its terminating zero; any other
// count takes exactly that many bytes without looking for a zero.
DWORD TextLength(const char* pStr, DWORD dwCount)
{
    if (!pStr)
        return 0;
    return dwCount ? dwCount : static_cast<DWORD>(std::strlen(pStr));
}

} // namespace

String::String(DWORD dwCapacity) : m_dwLength(0)
{
    if (dwCapacity)
    {
        // Reserving takes two steps: the first grows to dwCapacity plus the zero (at least 20
        // bytes), and the second keeps that storage while making the length 0.
        SetLength(dwCapacity);
        SetLength(0);
    }
}

String::String(const String& str) : m_dwLength(0)
{
    Assign(str);
}

String::String(const char* pStr, DWORD dwCount) : m_dwLength(0)
{
    Assign(pStr, dwCount);
}

void String::SetLength(DWORD pos)
{
    DWORD dwNeeded = pos + 1;
    DWORD dwCapacity = m_aData.Size();
    // Growth takes at least a full step. With capacity 0 and pos 5, 6 bytes are needed, which is
    // short of a step, so 20 are made; with capacity 20 and pos 50, 51 are needed, 31 more, so
    // exactly 51 are made.
    if (dwCapacity < dwNeeded)
        m_aData.Resize(dwNeeded - dwCapacity < GROWTH_STEP ? dwCapacity + GROWTH_STEP : dwNeeded);
    m_dwLength = pos;
    m_aData[pos] = '\0';
}

void String::Assign(const String& str)
{
    if (&str == this)
        return;
    SetLength(str.m_dwLength);
    if (str.m_dwLength)
        std::memcpy(m_aData.GetData(), str.CStr(), str.m_dwLength);
}

void String::Assign(const char* pStr, DWORD dwCount)
{
    if (Aliases(pStr))
    {
        Assign(String(pStr, dwCount));
        return;
    }
    DWORD dwLength = TextLength(pStr, dwCount);
    SetLength(dwLength);
    if (dwLength)
        std::memcpy(m_aData.GetData(), pStr, dwLength);
}

void String::Assign(char c)
{
    SetLength(1);
    m_aData[0] = c;
}

void String::Append(const String& str)
{
    DWORD dwOld = m_dwLength;
    DWORD dwCount = str.m_dwLength;
    SetLength(dwOld + dwCount);
    // After a growing SetLength, appending the string to itself reads its new storage, which
    // holds the old characters: the copy is well defined.
    if (dwCount)
        std::memmove(m_aData.GetData() + dwOld, str.CStr(), dwCount);
}

void String::Append(const char* pStr, DWORD dwCount)
{
    if (Aliases(pStr))
    {
        Append(String(pStr, dwCount));
        return;
    }
    DWORD dwOld = m_dwLength;
    DWORD dwLength = TextLength(pStr, dwCount);
    SetLength(dwOld + dwLength);
    if (dwLength)
        std::memcpy(m_aData.GetData() + dwOld, pStr, dwLength);
}

void String::Append(char c)
{
    DWORD dwOld = m_dwLength;
    SetLength(dwOld + 1);
    m_aData[dwOld] = c;
}

void String::Format(const char* pStr, ...)
{
    if (!ASSERT_SOFT(pStr != NULL))
        return;

    va_list args;
    va_start(args, pStr);
    va_list argsCopy;
    va_copy(argsCopy, args);
    // With no buffer, vsnprintf only counts the characters; it consumes args, hence the copy for
    // the second pass.
    int n = std::vsnprintf(NULL, 0, pStr, args);
    va_end(args);
    if (n > 0)
    {
        // Formatted apart first: an argument may point into this string's own storage, which
        // SetLength may release and the formatting would overwrite while reading it.
        std::vector<char> text(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), pStr, argsCopy);
        SetLength(static_cast<DWORD>(n));
        std::memcpy(m_aData.GetData(), text.data(), static_cast<size_t>(n));
    }
    va_end(argsCopy);
}

void String::Fill(char c)
{
    if (m_dwLength)
        std::memset(m_aData.GetData(), c, m_dwLength);
}

bool String::operator==(const String& str) const
{
    ASSERT_SOFT(str.Size() > 0);
    if (m_dwLength != str.m_dwLength)
        return false;
    return m_dwLength == 0 || std::memcmp(CStr(), str.CStr(), m_dwLength) == 0;
}

bool String::operator==(const char* pStr) const
{
    // A string without storage is compared as "", and so is a null pStr.
    const char* pThis = CStr() ? CStr() : "";
    return std::strcmp(pThis, pStr ? pStr : "") == 0;
}

bool String::Aliases(const char* pStr) const
{
    const char* pData = CStr();
    if (!pData || !pStr)
        return false;
    uintptr_t uStr = reinterpret_cast<uintptr_t>(pStr);
    uintptr_t uData = reinterpret_cast<uintptr_t>(pData);
    // The whole storage counts, not only the characters before the length, since a resize frees
    // all of it.
    return uStr >= uData && uStr < uData + m_aData.Size();
}
