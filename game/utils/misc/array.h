// Array: a block of elements whose size is exactly what its owner last set. There is no
// separate capacity and no growth factor; owners that grow (String) add their own step.
//
// Indexing out of range stops the program; a resize to 0 or a copy from an empty source is
// reported and refused.
//
// The storage is a plain allocation, never tracked: a template has one definition for the whole
// program, and a static String alive at exit must not show up in the leak report.
#pragma once

#include <cstring>
#include <type_traits>

#include "game/utils/system/assertion.h"
#include "wintypes.h"

template <class T>
class Array
{
public:
    explicit Array(DWORD dwSize = 0) : m_dwSize(dwSize), m_pData(dwSize ? new T[dwSize] : NULL) {}

    Array(const Array& array) : m_dwSize(0), m_pData(NULL) { *this = array; }

    Array& operator=(const Array& array)
    {
        if (this == &array)
            return *this;
        Free();
        if (array.m_dwSize)
        {
            m_pData = new T[array.m_dwSize];
            m_dwSize = array.m_dwSize;
            for (DWORD i = 0; i < m_dwSize; i++)
                m_pData[i] = array.m_pData[i];
        }
        return *this;
    }

    ~Array() { Free(); }

    DWORD Size() const { return m_dwSize; }

    T& operator[](DWORD i)
    {
        ASSERT(i < m_dwSize);
        return m_pData[i];
    }

    const T& operator[](DWORD i) const
    {
        ASSERT(i < m_dwSize);
        return m_pData[i];
    }

    // The element storage (null while the size is 0).
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }

    // Makes storage of exactly dwSize elements; the first elements survive, assigned in order.
    void Resize(DWORD dwSize)
    {
        if (!ASSERT_SOFT(dwSize > 0) || dwSize == m_dwSize)
            return;
        T* pData = new T[dwSize];
        if (m_dwSize)
        {
            DWORD dwKeep = m_dwSize < dwSize ? m_dwSize : dwSize;
            for (DWORD i = 0; i < dwKeep; i++)
                pData[i] = m_pData[i];
            delete[] m_pData;
        }
        m_dwSize = dwSize;
        m_pData = pData;
    }

    // Copies the source byte for byte over the first elements, growing to the source's size
    // when smaller; a larger array keeps its size and its further elements.
    void Copy(const Array& array)
    {
        if (ASSERT_SOFT(array.Size() > 0))
            Copy(array.m_pData, array.m_dwSize);
    }

    void Copy(const T* array, DWORD dwSize)
    {
        static_assert(std::is_trivially_copyable_v<T>, "Copy is byte for byte");
        if (!ASSERT_SOFT(array != NULL && dwSize > 0))
            return;
        if (m_dwSize < dwSize)
            Resize(dwSize);
        std::memmove(m_pData, array, dwSize * sizeof(T));
    }

    void Fill(const T& value)
    {
        for (DWORD i = 0; i < m_dwSize; i++)
            m_pData[i] = value;
    }

private:
    void Free()
    {
        delete[] m_pData;
        m_pData = NULL;
        m_dwSize = 0;
    }

    DWORD m_dwSize;
    T* m_pData;
};
