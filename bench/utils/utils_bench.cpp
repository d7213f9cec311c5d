// Costs of the tracked allocator and the containers built on it.
#include <vector>

#include <benchmark/benchmark.h>

#include "game/utils/misc/list.h"
#include "game/utils/misc/string.h"
#include "game/utils/system/mem.h"

namespace
{

struct Object
{
    char acData[64];
};

// Keeps range(0) tracked blocks alive for the duration of a benchmark, as a loaded show does.
class LiveBlocks
{
public:
    explicit LiveBlocks(int64_t iCount)
    {
        for (int64_t i = 0; i < iCount; i++)
            m_blocks.push_back(TRACKED_NEW Object);
    }
    ~LiveBlocks()
    {
        for (Object* p : m_blocks)
            delete p;
    }

private:
    std::vector<Object*> m_blocks;
};

// Make and release one tracked object: the newest record is found first.
void BM_TrackedNewDelete(benchmark::State& state)
{
    LiveBlocks live(state.range(0));
    for (auto _ : state)
    {
        Object* p = TRACKED_NEW Object;
        benchmark::DoNotOptimize(p);
        delete p;
    }
}
BENCHMARK(BM_TrackedNewDelete)->Arg(0)->Arg(1000)->Arg(10000);

// Release the oldest of the live tracked blocks: the worst case, a walk over every record.
void BM_TrackedDeleteOldest(benchmark::State& state)
{
    std::vector<Object*> blocks;
    for (int64_t i = 0; i < state.range(0); i++)
        blocks.push_back(TRACKED_NEW Object);
    for (auto _ : state)
    {
        delete blocks.front();
        blocks.erase(blocks.begin());
        blocks.push_back(TRACKED_NEW Object);
    }
    for (Object* p : blocks)
        delete p;
}
BENCHMARK(BM_TrackedDeleteOldest)->Arg(1000)->Arg(10000);

// Standard-library churn while tracked blocks are alive (driver and compiler allocations).
void BM_UntrackedNewDelete(benchmark::State& state)
{
    LiveBlocks live(state.range(0));
    for (auto _ : state)
    {
        Object* p = new Object;
        benchmark::DoNotOptimize(p);
        delete p;
    }
}
BENCHMARK(BM_UntrackedNewDelete)->Arg(0)->Arg(1000)->Arg(10000);

void BM_ListPushIterateClear(benchmark::State& state)
{
    for (auto _ : state)
    {
        List<int*> list(static_cast<DWORD>(state.range(0)));
        for (int i = 0; i < 1000; i++)
            list.PushBack(nullptr);
        int iCount = 0;
        for (List<int*>::Iterator it = list.Begin(); it != list.End(); it++)
            iCount++;
        benchmark::DoNotOptimize(iCount);
    }
}
BENCHMARK(BM_ListPushIterateClear)->Arg(1)->Arg(256);

void BM_StringAppendChars(benchmark::State& state)
{
    for (auto _ : state)
    {
        String str;
        for (int i = 0; i < 256; i++)
            str += 'a';
        benchmark::DoNotOptimize(str.CStr());
    }
}
BENCHMARK(BM_StringAppendChars);

} // namespace

BENCHMARK_MAIN();
