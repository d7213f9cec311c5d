// A program whose leak report the tests read. It makes and releases tracked blocks according to
// its one argument, and prints what the report must list: its source file name, then one line
// "<address> <size> <line>" per block it leaves behind, oldest first.
//
//   none      releases every tracked block (an untracked block is left, which is not reported)
//   two       leaves a 48-byte object and a 40-byte array
//   sameline  leaves two objects made by the same statement
//   static    leaves the block that a static object made during static construction
//
// In every other mode that static object releases its block in its destructor, which runs
// before the report is written. An optional second argument redirects the report at exit:
//
//   nofile      no file, the debugger output only when something leaked
//   file=NAME   the report goes to NAME instead of memory.txt
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

#include "game/utils/misc/list.h"
#include "game/utils/system/mem.h"

// The child leaks on purpose; the leak checker of a sanitizer build would fail its exit.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

// Both __LINE__s expand on the line where this macro is used, so the line it returns is the one
// the report names for the block, however the statement is laid out.
#define TRACKED_NEW_AND_LINE(type)                                                                                     \
    std::pair                                                                                                          \
    {                                                                                                                  \
        TRACKED_NEW type, __LINE__                                                                                     \
    }

namespace
{

struct Sample
{
    char acData[48];
};

// Makes a tracked block while the program's static objects are constructed.
struct StaticHolder
{
    StaticHolder() { std::tie(pBlock, iLine) = TRACKED_NEW_AND_LINE(Sample); }
    ~StaticHolder()
    {
        if (bRelease)
            delete pBlock;
    }

    Sample* pBlock = nullptr;
    int iLine = 0;
    bool bRelease = true;
};

StaticHolder s_Holder;

void Print(const void* pData, int iSize, int iLine)
{
    std::printf("%" PRIxPTR " %d %d\n", reinterpret_cast<uintptr_t>(pData), iSize, iLine);
}

void ReleaseEverything()
{
    Sample* pObject = TRACKED_NEW Sample;
    int* pArray = TRACKED_NEW int[3];
    List<int> pooled(8);
    pooled.PushBack(1);
    delete pObject;
    delete[] pArray;
    new int(1); // untracked: never in the report
}

void LeaveTwo()
{
    Sample* pFreed = TRACKED_NEW Sample;
    auto [pObject, iObjectLine] = TRACKED_NEW_AND_LINE(Sample);
    auto [pArray, iArrayLine] = TRACKED_NEW_AND_LINE(int[10]);
    delete pFreed;
    Print(pObject, sizeof(Sample), iObjectLine);
    Print(pArray, 10 * sizeof(int), iArrayLine);
}

void LeaveTwoFromOneLine()
{
    for (int i = 0; i < 2; i++)
    {
        auto [pObject, iLine] = TRACKED_NEW_AND_LINE(Sample);
        Print(pObject, sizeof(Sample), iLine);
    }
}

void LeaveStatic()
{
    s_Holder.bRelease = false;
    Print(s_Holder.pBlock, sizeof(Sample), s_Holder.iLine);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    if (argc == 3 && std::strcmp(argv[2], "nofile") == 0)
        SetLeakReportFile(nullptr);
    else if (argc == 3 && std::strncmp(argv[2], "file=", 5) == 0)
        SetLeakReportFile(argv[2] + 5);
    else if (argc == 3)
        return 2;
    std::printf("%s\n", __FILE__);
    if (std::strcmp(argv[1], "none") == 0)
        ReleaseEverything();
    else if (std::strcmp(argv[1], "two") == 0)
        LeaveTwo();
    else if (std::strcmp(argv[1], "sameline") == 0)
        LeaveTwoFromOneLine();
    else if (std::strcmp(argv[1], "static") == 0)
        LeaveStatic();
    else
        return 2;
    return 0;
}
