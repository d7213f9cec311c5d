#include "game/utils/system/mem.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <windows.h>

namespace
{

struct AllocationEntry
{
    AllocationRecord* pRecord;
    AllocationEntry* pPrev;
    AllocationEntry* pNext;
};

// The list of live tracked blocks, oldest first. Entries and records come from malloc, never
// from operator new, so the tracker neither records nor searches for itself.
//
// The list is constant-initialised: it is usable before any dynamic initialisation, so blocks
// made by static constructors of other files are recorded too.
//
// The show itself has one thread, but the libraries under the platform layer run their own
// (audio mixing, driver threads) and release standard-library blocks through the global delete;
// the mutex keeps their searches from racing with the main thread's appends.
//
// Beside the list sits a counting filter over the addresses of tracked blocks: a zero counter
// proves an address was never tracked, so releases of untracked blocks (most of them: standard
// containers, the shader compiler, the GL driver) skip the list walk. The walk itself, newest
// first, is unchanged for every address that may be tracked.
class AllocationList
{
public:
    constexpr AllocationList() = default;
    ~AllocationList()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        while (m_pFirst)
            Unlink(m_pFirst);
        m_bClosed = true;
    }

    void Add(void* pAddress, std::size_t size, const char* szFile, int iLine)
    {
        AllocationEntry* pEntry = static_cast<AllocationEntry*>(std::malloc(sizeof(AllocationEntry)));
        AllocationRecord* pRecord = static_cast<AllocationRecord*>(std::malloc(sizeof(AllocationRecord)));
        if (!pEntry || !pRecord)
        {
            // Out of heap: the block goes unrecorded rather than failing the allocation.
            std::free(pEntry);
            std::free(pRecord);
            return;
        }
        pRecord->pAddress = pAddress;
        pRecord->iSize = static_cast<int32_t>(size);
        std::strncpy(pRecord->szFile, szFile ? szFile : "", sizeof(pRecord->szFile) - 1);
        pRecord->szFile[sizeof(pRecord->szFile) - 1] = '\0';
        pRecord->iLine = iLine;

        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_bClosed)
        {
            // Blocks made after the list was freed at exit would never be released.
            std::free(pEntry);
            std::free(pRecord);
            return;
        }
        pEntry->pRecord = pRecord;
        pEntry->pPrev = m_pLast;
        pEntry->pNext = NULL;
        if (m_pLast)
            m_pLast->pNext = pEntry;
        else
            m_pFirst = pEntry;
        m_pLast = pEntry;
        m_iCount++;
        m_aFilter[FilterSlot(pAddress)]++;
    }

    void Remove(const void* pAddress)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_iCount == 0 || m_aFilter[FilterSlot(pAddress)] == 0)
            return;
        if (AllocationEntry* pEntry = FindNewest(pAddress))
            Unlink(pEntry);
    }

    const AllocationRecord* Find(const void* pAddress)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        AllocationEntry* pEntry = FindNewest(pAddress);
        return pEntry ? pEntry->pRecord : NULL;
    }

    int32_t Count()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_iCount;
    }

    // Calls fn(record) for every record, newest first, with the list locked.
    template <class Fn>
    void ForEachNewestFirst(Fn fn)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (AllocationEntry* pEntry = m_pLast; pEntry; pEntry = pEntry->pPrev)
            fn(*pEntry->pRecord);
    }

private:
    static constexpr unsigned FILTER_BITS = 16;

    static std::size_t FilterSlot(const void* pAddress)
    {
        // Fibonacci hashing of the address without its always-zero low bits.
        uint64_t uKey = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pAddress) >> 4);
        return static_cast<std::size_t>((uKey * 0x9E3779B97F4A7C15ull) >> (64 - FILTER_BITS));
    }

    AllocationEntry* FindNewest(const void* pAddress) const
    {
        for (AllocationEntry* pEntry = m_pLast; pEntry; pEntry = pEntry->pPrev)
            if (pEntry->pRecord->pAddress == pAddress)
                return pEntry;
        return NULL;
    }

    void Unlink(AllocationEntry* pEntry)
    {
        if (pEntry->pPrev)
            pEntry->pPrev->pNext = pEntry->pNext;
        else
            m_pFirst = pEntry->pNext;
        if (pEntry->pNext)
            pEntry->pNext->pPrev = pEntry->pPrev;
        else
            m_pLast = pEntry->pPrev;
        m_iCount--;
        m_aFilter[FilterSlot(pEntry->pRecord->pAddress)]--;
        std::free(pEntry->pRecord);
        std::free(pEntry);
    }

    int32_t m_iCount = 0;
    AllocationEntry* m_pFirst = NULL;
    AllocationEntry* m_pLast = NULL;
    bool m_bClosed = false;
    std::mutex m_Mutex;
    uint32_t m_aFilter[1u << FILTER_BITS] = {};
};

// Where the report at exit goes; an empty name means no file (see SetLeakReportFile).
char s_szReportFile[4096] = "memory.txt";

void WriteReport(std::FILE* pFile);

// Writes the report when it is destroyed, which happens before the list's own destruction.
struct LeakReporter
{
    ~LeakReporter()
    {
        if (s_szReportFile[0])
            WriteLeakReport(s_szReportFile);
        else if (GetAllocationCount() > 0)
            WriteReport(NULL);
    }
};

constinit AllocationList s_Allocations __attribute__((init_priority(INIT_PRIORITY_ALLOCATIONS)));
LeakReporter s_LeakReporter __attribute__((init_priority(INIT_PRIORITY_ALLOCATIONS)));

void* AllocateTracked(std::size_t size, const char* szFile, int iLine)
{
    void* pData = std::malloc(size ? size : 1);
    if (pData)
        s_Allocations.Add(pData, size, szFile, iLine);
    return pData;
}

// The standard operator new: retries through the new-handler, throws when there is none.
void* AllocateUntracked(std::size_t size)
{
    for (;;)
    {
        if (void* pData = std::malloc(size ? size : 1))
            return pData;
        std::new_handler pHandler = std::get_new_handler();
        if (!pHandler)
            throw std::bad_alloc();
        pHandler();
    }
}

void Release(void* pData) noexcept
{
    if (!pData)
        return;
    s_Allocations.Remove(pData);
    std::free(pData);
}

// Formats one report line and sends it to the debugger output, then to the file if there is one.
template <class... Args>
void ReportLine(std::FILE* pFile, const char* szFormat, Args... args)
{
    char szLine[512];
    std::snprintf(szLine, sizeof(szLine), szFormat, args...);
    OutputDebugStringA(szLine);
    if (pFile)
        std::fputs(szLine, pFile);
}

const char SEPARATOR[] =
    "----------------------------------------------------------------------------------------------------"
    "------------------\n";
static_assert(sizeof(SEPARATOR) == 118 + 2, "118 minus signs and a line feed");

} // namespace

int32_t GetAllocationCount()
{
    return s_Allocations.Count();
}

const AllocationRecord* FindAllocation(const void* pData)
{
    return s_Allocations.Find(pData);
}

namespace
{

void WriteReport(std::FILE* pFile)
{
    ReportLine(pFile, "%s", SEPARATOR);
    ReportLine(pFile, ">> Memory Leaks: %d\n", s_Allocations.Count());
    int32_t iTotal = 0;
    s_Allocations.ForEachNewestFirst([&](const AllocationRecord& record) {
        // Addresses are 64-bit here: the whole pointer, at least eight hexadecimal digits.
        ReportLine(pFile, "## ADDR: 0x%.8" PRIxPTR " SIZE: %.8d bytes, LINE: %.4d -- %s\n",
                   reinterpret_cast<uintptr_t>(record.pAddress), record.iSize, record.iLine, record.szFile);
        iTotal += record.iSize;
    });
    ReportLine(pFile, ">> Total Leaked: %d bytes\n", iTotal);
    ReportLine(pFile, "%s", SEPARATOR);
}

} // namespace

bool WriteLeakReport(const char* szFileName)
{
    std::FILE* pFile = std::fopen(szFileName, "w");
    if (!pFile)
        return false;
    WriteReport(pFile);
    std::fclose(pFile);
    return true;
}

void SetLeakReportFile(const char* szFileName)
{
    const char* szName = szFileName ? szFileName : "";
    std::snprintf(s_szReportFile, sizeof(s_szReportFile), "%s", szName);
}

void* operator new(std::size_t size, const char* szFile, int iLine) noexcept
{
    return AllocateTracked(size, szFile, iLine);
}

void* operator new[](std::size_t size, const char* szFile, int iLine) noexcept
{
    return AllocateTracked(size, szFile, iLine);
}

void operator delete(void* pData, const char*, int) noexcept
{
    Release(pData);
}

void operator delete[](void* pData, const char*, int) noexcept
{
    Release(pData);
}

// Replacements of the global allocation functions.

void* operator new(std::size_t size)
{
    return AllocateUntracked(size);
}

void* operator new[](std::size_t size)
{
    return AllocateUntracked(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}

void operator delete(void* pData) noexcept
{
    Release(pData);
}

void operator delete[](void* pData) noexcept
{
    Release(pData);
}

void operator delete(void* pData, std::size_t) noexcept
{
    Release(pData);
}

void operator delete[](void* pData, std::size_t) noexcept
{
    Release(pData);
}

void operator delete(void* pData, const std::nothrow_t&) noexcept
{
    Release(pData);
}

void operator delete[](void* pData, const std::nothrow_t&) noexcept
{
    Release(pData);
}
