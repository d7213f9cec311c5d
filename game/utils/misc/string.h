// String: a zero-terminated byte string with an explicit length, stored in an Array of
// characters whose size is the capacity. Storage grows in steps of at least 20 bytes and never
// shrinks; a string that was never set has no storage at all (capacity 0, null CStr).
//
// Comparisons are exact, byte for byte (names of objects, materials and resources are
// case-sensitive).
#pragma once

#include "game/utils/misc/array.h"
#include "wintypes.h"

class String
{
public:
    // Reserves room for dwCapacity characters (plus the terminating zero) when not 0.
    explicit String(DWORD dwCapacity = 0);
    String(const String& str);
    // dwCount 0 takes the text up to its terminating zero; otherwise exactly dwCount bytes.
    String(const char* pStr, DWORD dwCount = 0);

    DWORD Size() const { return m_dwLength; }
    DWORD Capacity() const { return m_aData.Size(); }
    const char* CStr() const { return m_aData.GetData(); }
    char* CStr() { return m_aData.GetData(); }

    // Makes pos the length, growing the storage when needed, and stores the terminating zero at
    // pos. The characters between an old and a longer new length are left for the caller to
    // write.
    void SetLength(DWORD pos);

    void Assign(const String& str);
    void Assign(const char* pStr, DWORD dwCount = 0);
    void Assign(char c);
    void Append(const String& str);
    void Append(const char* pStr, DWORD dwCount = 0);
    void Append(char c);

    // printf-style. A format that produces no characters (or fails) leaves the string unchanged.
    void Format(const char* pStr, ...) __attribute__((format(printf, 2, 3)));

    // Sets every character before the terminating zero to c.
    void Fill(char c);

    String& operator=(const String& str)
    {
        Assign(str);
        return *this;
    }
    String& operator=(const char* pStr)
    {
        Assign(pStr);
        return *this;
    }
    String& operator=(char c)
    {
        Assign(c);
        return *this;
    }
    String& operator+=(const String& str)
    {
        Append(str);
        return *this;
    }
    String& operator+=(const char* pStr)
    {
        Append(pStr);
        return *this;
    }
    String& operator+=(char c)
    {
        Append(c);
        return *this;
    }

    String operator+(const String& str) const
    {
        String result(*this);
        result.Append(str);
        return result;
    }
    String operator+(const char* pStr) const
    {
        String result(*this);
        result.Append(pStr);
        return result;
    }
    String operator+(char c) const
    {
        String result(*this);
        result.Append(c);
        return result;
    }

    // The right operand must not be empty (reported); lengths are compared before characters.
    bool operator==(const String& str) const;
    // Compares up to and including the terminating zero. A string without storage equals "".
    bool operator==(const char* pStr) const;
    bool operator!=(const String& str) const { return !(*this == str); }
    bool operator!=(const char* pStr) const { return !(*this == pStr); }

private:
    // True when pStr points into this string's own storage, which a growing SetLength may free.
    bool Aliases(const char* pStr) const;

    Array<char> m_aData;
    DWORD m_dwLength;
};
