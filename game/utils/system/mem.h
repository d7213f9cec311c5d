// Tracked allocation, the leak report and the object pool.
//
// Every block made with TRACKED_NEW is recorded with the source file and line of the creating
// statement until it is deleted; whatever is still recorded when the process exits is written to
// memory.txt in the working directory and to the debugger output (standard error). A program
// that is not the show (a tool run in its user's folder) redirects or silences that report with
// SetLeakReportFile.
//
//     Scene* pScene = TRACKED_NEW Scene();          // single object
//     BYTE* pBits = TRACKED_NEW BYTE[dwSize];       // array form
//     delete pScene; delete[] pBits;                // plain delete removes the record
//
// TRACKED_NEW is a named macro rather than a redefinition of the keyword, so standard headers,
// GoogleTest and placement new keep working whatever the include order. The tracked operator new
// does not throw: it returns null when the heap is exhausted, and the new-expression then yields
// null without running a constructor.
//
// This file replaces the global operator new and delete (all non-aligned forms) with versions on
// malloc/free: delete has to find and remove the record of a tracked block, and every block,
// tracked or not, comes from the same heap. A block that was never tracked is simply freed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/utils/system/assertion.h"
#include "wintypes.h"

void* operator new(std::size_t size, const char* szFile, int iLine) noexcept;
void* operator new[](std::size_t size, const char* szFile, int iLine) noexcept;
// Called only when a constructor run by a TRACKED_NEW expression throws.
void operator delete(void* pData, const char* szFile, int iLine) noexcept;
void operator delete[](void* pData, const char* szFile, int iLine) noexcept;

#define TRACKED_NEW new (__FILE__, __LINE__)

// Static construction order of the process-wide objects: the global timer, then the allocation
// list, then the leak reporter. Destruction runs in reverse, so the report is written while the
// list still holds every live record, and only after every ordinary static object (constructed
// later, destroyed earlier) has released what it owned. The global timer's definition carries
// __attribute__((init_priority(INIT_PRIORITY_TIMER))).
#define INIT_PRIORITY_TIMER 1000
#define INIT_PRIORITY_ALLOCATIONS 1001

// One live tracked block.
struct AllocationRecord
{
    void* pAddress;
    int32_t iSize;
    char szFile[128]; // cut to 127 characters
    int32_t iLine;
};

// Number of live tracked blocks.
int32_t GetAllocationCount();

// The record of a live tracked block (searched newest first), or null when pData is not tracked.
// The pointer is valid until that block is released.
const AllocationRecord* FindAllocation(const void* pData);

// Writes the leak report of the blocks tracked right now to szFileName and, line by line, to the
// debugger output. Returns false, with nothing written anywhere, when the file cannot be created.
// At exit the reporter calls it with "memory.txt", or with the file SetLeakReportFile named.
bool WriteLeakReport(const char* szFileName);

// Where the report at exit goes: szFileName (copied; "memory.txt" until this is called), or,
// with null, no file at all and the debugger output only, and only when a block is still live.
void SetLeakReportFile(const char* szFileName);

// ------------------------------------------------------------------------------------------------
// ObjectPool: equally sized objects carved out of blocks of dwBlockSize objects. Alloc hands out
// raw storage (no constructor runs) from the current block; Free returns an object to its block,
// where it is the next one handed out (last freed, first reused). A block that empties is
// released while another block remains. Freeing an object twice, or a pointer that no block
// holds, is ignored.

template <class T>
class ObjectPool
{
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "pool storage is only aligned like new");

public:
    struct Block
    {
        BYTE* pInUse;       // dwBlockSize flags, 1 while the slot is handed out
        T* pObjects;        // dwBlockSize objects, contiguous
        T** pFreeObjects;   // stack of free objects; entries below dwFreeCursor are taken
        DWORD dwFreeCursor; // next entry of pFreeObjects to hand out
        DWORD dwFreeCount;  // objects not handed out
        T* pFirst;
        T* pEnd;
        DWORD dwStorageSize; // bytes of pObjects
        Block* pPrev;
        Block* pNext;
    };

    explicit ObjectPool(DWORD dwBlockSize)
        : m_pCurrent(NULL),
          m_pFirst(NULL),
          m_pLast(NULL),
          m_dwNumBlocks(0),
          m_dwBlockSize(dwBlockSize)
    {
        ASSERT(dwBlockSize > 0);
        m_pCurrent = NewBlock();
    }

    ~ObjectPool()
    {
        while (m_pFirst)
        {
            Block* pBlock = m_pFirst;
            ReleaseBlock(&pBlock);
        }
        m_pCurrent = NULL;
    }

    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    T* Alloc()
    {
        if (!m_pCurrent || m_pCurrent->dwFreeCount == 0)
            m_pCurrent = NewBlock();

        Block* pBlock = m_pCurrent;
        T* pObject = pBlock->pFreeObjects[pBlock->dwFreeCursor];
        pBlock->pInUse[SlotOf(pBlock, pObject)] = 1;
        pBlock->pFreeObjects[pBlock->dwFreeCursor] = NULL;
        pBlock->dwFreeCursor++;
        pBlock->dwFreeCount--;
        return pObject;
    }

    void Free(T* data)
    {
        ASSERT(data != NULL);
        for (Block* pBlock = m_pFirst; pBlock; pBlock = pBlock->pNext)
        {
            if (!Holds(pBlock, data))
                continue;
            DWORD dwSlot = SlotOf(pBlock, data);
            if (!pBlock->pInUse[dwSlot])
                return;
            pBlock->dwFreeCursor--;
            pBlock->pFreeObjects[pBlock->dwFreeCursor] = pBlock->pObjects + dwSlot;
            pBlock->pInUse[dwSlot] = 0;
            pBlock->dwFreeCount++;
            if (pBlock->dwFreeCount == m_dwBlockSize && m_dwNumBlocks > 1)
                ReleaseBlock(&pBlock);
            return;
        }
    }

    DWORD GetNumBlocks() const { return m_dwNumBlocks; }
    const Block* GetCurrentBlock() const { return m_pCurrent; }
    const Block* GetFirstBlock() const { return m_pFirst; }

private:
    static bool Holds(const Block* pBlock, const T* data)
    {
        uintptr_t uData = reinterpret_cast<uintptr_t>(data);
        return uData >= reinterpret_cast<uintptr_t>(pBlock->pFirst) &&
               uData < reinterpret_cast<uintptr_t>(pBlock->pEnd);
    }

    // Index of the object that data points into (a pointer into the middle of an object counts).
    static DWORD SlotOf(const Block* pBlock, const T* data)
    {
        uintptr_t uOffset = reinterpret_cast<uintptr_t>(data) - reinterpret_cast<uintptr_t>(pBlock->pFirst);
        return static_cast<DWORD>(uOffset / sizeof(T));
    }

    Block* NewBlock()
    {
        Block* pBlock = TRACKED_NEW Block;
        ASSERT(pBlock != NULL);
        pBlock->pInUse = TRACKED_NEW BYTE[m_dwBlockSize];
        pBlock->pObjects = reinterpret_cast<T*>(TRACKED_NEW BYTE[m_dwBlockSize * sizeof(T)]);
        pBlock->pFreeObjects = TRACKED_NEW T* [m_dwBlockSize];
        ASSERT(pBlock->pInUse != NULL && pBlock->pObjects != NULL && pBlock->pFreeObjects != NULL);

        for (DWORD i = 0; i < m_dwBlockSize; i++)
        {
            pBlock->pInUse[i] = 0;
            pBlock->pFreeObjects[i] = pBlock->pObjects + i;
        }
        pBlock->dwFreeCursor = 0;
        pBlock->dwFreeCount = m_dwBlockSize;
        pBlock->pFirst = pBlock->pObjects;
        pBlock->pEnd = pBlock->pObjects + m_dwBlockSize;
        pBlock->dwStorageSize = m_dwBlockSize * static_cast<DWORD>(sizeof(T));

        pBlock->pPrev = m_pLast;
        pBlock->pNext = NULL;
        if (m_pLast)
            m_pLast->pNext = pBlock;
        else
            m_pFirst = pBlock;
        m_pLast = pBlock;
        m_dwNumBlocks++;
        return pBlock;
    }

    void ReleaseBlock(Block** block)
    {
        ASSERT(block != NULL);
        ASSERT(*block != NULL);
        ASSERT((*block)->pObjects != NULL);
        ASSERT((*block)->pFreeObjects != NULL);

        Block* pBlock = *block;
        if (pBlock->pPrev)
            pBlock->pPrev->pNext = pBlock->pNext;
        else
            m_pFirst = pBlock->pNext;
        if (pBlock->pNext)
            pBlock->pNext->pPrev = pBlock->pPrev;
        else
            m_pLast = pBlock->pPrev;
        m_dwNumBlocks--;

        if (pBlock == m_pCurrent)
            m_pCurrent = NULL;
        delete[] pBlock->pInUse;
        delete[] reinterpret_cast<BYTE*>(pBlock->pObjects);
        delete[] pBlock->pFreeObjects;
        delete pBlock;
        *block = NULL;
    }

    Block* m_pCurrent;
    Block* m_pFirst;
    Block* m_pLast;
    DWORD m_dwNumBlocks;
    DWORD m_dwBlockSize;
};
