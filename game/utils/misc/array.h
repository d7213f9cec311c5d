// Array: a block of elements whose size is exactly what its owner last set. There is no
// separate capacity and no growth factor; owners that grow (String) add their own step.
//
// Indexing out of range stops the program; a resize to 0 or a copy from an empty source is
// reported and refused.
//
// The storage is a plain allocation unless the owner asks for tracking (TrackStorage): owners in
// the files that record their allocations (the resource manager, meshes, the model loader, the
// geometry helpers) do, and their arrays' storage then shows in the leak report under this file
// and the allocating line. The choice is the array's own rather than the including file's, since
// a template has one definition for the whole program; a String's storage stays plain, so that a
// static String alive at exit does not show up in the report.
#pragma once

#include <cstring>
#include <type_traits>

#include "game/utils/system/assertion.h"
#include "game/utils/system/mem.h"
#include "wintypes.h"

template <class T>
class Array
{
public:
    explicit Array(DWORD dwSize = 0) : m_dwSize(dwSize), m_bTracked(false), m_pData(dwSize ? new T[dwSize] : NULL) {}

    // A copy is tracked like its source; an assignment keeps the target's own choice.
    Array(const Array& array) : m_dwSize(0), m_bTracked(array.m_bTracked), m_pData(NULL) { *this = array; }

    Array& operator=(const Array& array)
    {
        if (this == &array)
            return *this;
        Free();
        if (array.m_dwSize)
        {
            m_pData = Allocate(array.m_dwSize);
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

    // Storage made from now on is recorded in the leak report.
    void TrackStorage() { m_bTracked = true; }

    // The element storage (null while the size is 0).
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }

    // Makes storage of exactly dwSize elements; the first elements survive, assigned in order.
    void Resize(DWORD dwSize)
    {
        if (!ASSERT_SOFT(dwSize > 0) || dwSize == m_dwSize)
            return;
        T* pData = Allocate(dwSize);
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
    T* Allocate(DWORD dwSize)
    {
        if (!m_bTracked)
            return new T[dwSize];
        T* pData = TRACKED_NEW T[dwSize];
        ASSERT(pData != NULL);
        return pData;
    }

    void Free()
    {
        delete[] m_pData;
        m_pData = NULL;
        m_dwSize = 0;
    }

    DWORD m_dwSize;
    bool m_bTracked;
    T* m_pData;
};
