/*
 * Tests the engine's Array, List and ObjectPool containers. Most tests compare contents through
 * the Values helpers with gmock matchers. Some tests check refused calls through the soft
 * assertions captured by AssertCapture. Others count tracked allocations with GetAllocationCount
 * and FindAllocation before and after a scope, so that every tracked allocation is shown to be
 * released. The death tests match the fatal assertion text that out-of-range or null use prints.
 */
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/utils/game/resourcemanager.h"
#include "game/utils/math/geometry.h"
#include "game/utils/misc/array.h"
#include "game/utils/misc/list.h"
#include "game/utils/misc/string.h"
#include "game/utils/system/mem.h"
#include "reports.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{

// Copies the list into a vector by walking Begin to End, so gmock matchers can compare it.
template <class T>
std::vector<T> Values(const List<T>& list)
{
    std::vector<T> values;
    for (typename List<T>::Iterator it = list.Begin(); it != list.End(); it++)
        values.push_back(*it);
    return values;
}

template <class T>
std::vector<T> Values(const Array<T>& array)
{
    std::vector<T> values;
    for (DWORD i = 0; i < array.Size(); i++)
        values.push_back(array[i]);
    return values;
}

Array<int> MakeArray(std::initializer_list<int> values)
{
    Array<int> array(static_cast<DWORD>(values.size()));
    DWORD i = 0;
    for (int v : values)
        array[i++] = v;
    return array;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Array

TEST(Array, StartsEmptyWithoutStorage)
{
    Array<int> array;
    EXPECT_EQ(array.Size(), 0u);
    EXPECT_EQ(array.GetData(), nullptr);
}

// Resizing to the current size must not reallocate: the data pointer stays the same.
TEST(Array, ResizeToTheSameSizeKeepsTheStorage)
{
    Array<int> array = MakeArray({1, 2, 3});
    const int* pBefore = array.GetData();
    array.Resize(3);
    EXPECT_EQ(array.GetData(), pBefore);
    EXPECT_THAT(Values(array), ElementsAre(1, 2, 3));
}

TEST(Array, ResizeKeepsTheLeadingElements)
{
    Array<int> grown = MakeArray({1, 2, 3});
    grown.Resize(5);
    ASSERT_EQ(grown.Size(), 5u);
    // Only the first three elements are compared, because the two new ones are never set.
    EXPECT_THAT(std::vector<int>(grown.GetData(), grown.GetData() + 3), ElementsAre(1, 2, 3));

    Array<int> shrunk = MakeArray({1, 2, 3, 4, 5});
    shrunk.Resize(2);
    EXPECT_THAT(Values(shrunk), ElementsAre(1, 2));
}

// Copy overwrites only as many leading elements as the source has and keeps the rest; it grows the
// target only when the source is longer.
TEST(Array, CopyGrowsOnlyWhenTheSourceIsLarger)
{
    Array<int> source = MakeArray({7, 8, 9});

    Array<int> larger(10);
    larger.Fill(-1);
    larger.Copy(source);
    EXPECT_THAT(Values(larger), ElementsAre(7, 8, 9, -1, -1, -1, -1, -1, -1, -1));

    Array<int> smaller = MakeArray({1, 2});
    smaller.Copy(source);
    EXPECT_THAT(Values(smaller), ElementsAre(7, 8, 9));

    const int raw[] = {4, 5};
    // The raw-pointer Copy overwrites two elements and leaves the earlier third value, 9, in
    // place.
    larger.Copy(raw, 2);
    EXPECT_THAT(Values(larger), ElementsAre(4, 5, 9, -1, -1, -1, -1, -1, -1, -1));
}

// The copy constructor and the assignment each give separate storage: writing b[1] after a = b
// leaves a at {5, 2}.
TEST(Array, CopiesAreIndependent)
{
    Array<int> a = MakeArray({1, 2});
    Array<int> b(a);
    b[0] = 5;
    a = b;
    b[1] = 6;
    EXPECT_THAT(Values(a), ElementsAre(5, 2));
    EXPECT_THAT(Values(b), ElementsAre(5, 6));
}

using ArrayReports = AssertCapture;

// Each of the three bad calls is reported by a soft check and then refused, so the array keeps {1,
// 2}.
TEST_F(ArrayReports, RefusesAResizeToZeroAndCopiesFromNothing)
{
    Array<int> array = MakeArray({1, 2});
    Array<int> empty;
    array.Resize(0);
    array.Copy(empty);
    array.Copy(nullptr, 3);
    EXPECT_THAT(ReportedExpressions(Reports()),
                ElementsAre("dwSize > 0", "array.Size() > 0", "array != NULL && dwSize > 0"));
    EXPECT_THAT(Values(array), ElementsAre(1, 2));
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test comes first, because text.size() - end.size() is unsigned and would wrap for a
    // short text.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The arrays of owners that record their allocations (the resource manager's type table, a
// spline's points) are in the leak report under the array's file; other arrays and strings are
// not.
TEST(Array, StorageOfTrackingOwnersIsInTheLeakReport)
{
    // The count is taken before the scope, so that after the scope closes it must come back to the
    // same value.
    const int32_t iBefore = GetAllocationCount();
    {
        ResourceManager manager(256);
        // Building a ResourceManager(256) adds exactly one tracked allocation, its type table.
        EXPECT_EQ(GetAllocationCount(), iBefore + 1);
        const std::string path = testing::TempDir() + "arrays.txt";
        ASSERT_TRUE(WriteLeakReport(path.c_str()));
        std::ifstream report(path);
        // Adding 100000000 and then dropping the first digit zero-pads the byte count to eight
        // digits; with 8-byte pointers, 2048 becomes 102048000… rather, 100002048, which gives
        // "00002048".
        const std::string size = "SIZE: " + std::to_string(100000000 + 256 * sizeof(void*)).substr(1) + " bytes";
        int iTypeTables = 0;
        for (std::string line; std::getline(report, line);)
            iTypeTables += line.find(size) != std::string::npos && EndsWith(line, "game/utils/misc/array.h");
        EXPECT_EQ(iTypeTables, 1);

        Spline spline(4);
        // The spline's four points lie in one tracked block of 4 * sizeof(SplinePoint) bytes,
        // recorded under array.h.
        const AllocationRecord* pRecord = FindAllocation(&spline.GetPoint(0));
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->iSize, static_cast<int32_t>(4 * sizeof(SplinePoint)));
        EXPECT_TRUE(EndsWith(pRecord->szFile, "game/utils/misc/array.h")) << pRecord->szFile;

        Array<int> plain(8);
        String text("abc");
        // A plain Array and a String make no tracked allocation, so FindAllocation finds nothing
        // for them.
        EXPECT_EQ(FindAllocation(plain.GetData()), nullptr);
        EXPECT_EQ(FindAllocation(text.CStr()), nullptr);
    }
    EXPECT_EQ(GetAllocationCount(), iBefore);
}

TEST(ArrayDeathTest, IndexingOutOfRangeStops)
{
    Array<int> array(3);
    // Index 3 equals the size 3, so the i < m_dwSize check fails.
    EXPECT_DEATH(array[3] = 1, "Assertion failed: i < m_dwSize, file .*array.h, line [0-9]+");
}

// ------------------------------------------------------------------------------------------------
// List

TEST(List, NewListIsEmpty)
{
    List<int> list;
    // Equality is checked as !(a != b). An empty list's First and Last are both the end node.
    EXPECT_FALSE(list.Begin() != list.End());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.First(), list.End().GetNode());
    EXPECT_EQ(list.Last(), list.End().GetNode());
}

TEST(List, PushBackAndInsertBeforeKeepOrder)
{
    List<int> list;
    List<int>::Node* pTwo = list.PushBack(2);
    list.PushBack(4);
    // Inserting before the first node makes the new node first; the nullptr insert below appends
    // instead.
    list.InsertBefore(pTwo, 1); // becomes the first
    list.InsertBefore(list.Last(), 3);
    list.InsertBefore(nullptr, 5); // appends
    EXPECT_THAT(Values(list), ElementsAre(1, 2, 3, 4, 5));
    EXPECT_EQ(list.Count(), 5u);
    EXPECT_EQ(list.First()->m_data, 1);
    EXPECT_EQ(list.Last()->m_data, 5);
}

TEST(List, ErasingTheFirstValueThroughAnIteratorStepsBackToTheEnd)
{
    List<int> list;
    for (int v : {1, 2, 3})
        list.PushBack(v);

    List<int>::Iterator it = list.Begin();
    // Erasing through an iterator moves it back to the erased node's predecessor. For the first
    // node that is End, so the following it++ lands on the new first value, 2.
    list.Erase(it);
    EXPECT_FALSE(it != list.End());
    it++;
    EXPECT_EQ(*it, 2);
    EXPECT_THAT(Values(list), ElementsAre(2, 3));
}

// Because an erase steps the iterator back, the loop's it++ reaches the erased node's successor.
// Trace: erasing 1 leaves End and steps to 2; erasing 2 steps to 3, which is kept; erasing 4 goes
// back to 3 and steps to 5; erasing 6 ends the loop with {3, 5}.
TEST(List, ErasingWhileIteratingVisitsEveryOtherValueOnce)
{
    List<int> list;
    for (int v = 1; v <= 6; v++)
        list.PushBack(v);

    std::vector<int> visited;
    for (List<int>::Iterator it = list.Begin(); it != list.End(); it++)
    {
        visited.push_back(*it);
        if (*it % 2 == 0 || *it == 1)
            list.Erase(it);
    }
    EXPECT_THAT(visited, ElementsAre(1, 2, 3, 4, 5, 6));
    EXPECT_THAT(Values(list), ElementsAre(3, 5));
    EXPECT_EQ(list.Count(), 2u);
}

TEST(List, ErasingOnTheEndNodeDoesNothing)
{
    List<int> list;
    list.PushBack(1);
    List<int>::Iterator it = list.End();
    // Erasing through an iterator that is at End changes neither the list nor the iterator.
    list.Erase(it);
    EXPECT_FALSE(it != list.End());
    EXPECT_THAT(Values(list), ElementsAre(1));
}

// Both ways of erasing the only node must leave a list that takes new values, with First equal to
// Last after one push.
TEST(List, ErasingTheOnlyValueGivesANewList)
{
    for (bool bByIterator : {false, true})
    {
        List<int> list;
        list.PushBack(1);
        if (bByIterator)
        {
            List<int>::Iterator it = list.Begin();
            list.Erase(it);
        }
        else
            list.Erase(list.First());
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_FALSE(list.Begin() != list.End());

        list.PushBack(9);
        EXPECT_THAT(Values(list), ElementsAre(9));
        EXPECT_EQ(list.First(), list.Last());
    }
}

TEST(List, ErasingTheLastAndAnInnerNode)
{
    List<int> list;
    list.PushBack(1);
    List<int>::Node* pInner = list.PushBack(2);
    list.PushBack(3);
    // Erasing the last node makes its predecessor the last; erasing the inner node later joins 1
    // to 4.
    list.Erase(list.Last());
    EXPECT_EQ(list.Last()->m_data, 2);
    list.PushBack(4);
    list.Erase(pInner);
    EXPECT_THAT(Values(list), ElementsAre(1, 4));
}

TEST(List, PopsFromBothEnds)
{
    List<int> list;
    for (int v : {1, 2, 3})
        list.PushBack(v);

    EXPECT_EQ(list.PopFront(), 1);
    EXPECT_THAT(Values(list), ElementsAre(2, 3));
    EXPECT_EQ(list.PopBack(), 3);
    EXPECT_EQ(list.PopBack(), 2);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.Begin() != list.End());
}

TEST(List, ClearEmptiesTheList)
{
    List<int> list;
    // Clearing an empty list is allowed and leaves it empty.
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());

    for (int v : {1, 2, 3})
        list.PushBack(v);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_FALSE(list.Begin() != list.End());
    list.PushBack(4);
    EXPECT_THAT(Values(list), ElementsAre(4));
}

// PopBack hands each stored pointer back once, last first, so the owner's deletes free every
// object and the list its nodes: nothing tracked is left.
TEST(List, OwnerDeletesThePointedObjects)
{
    const int32_t iBefore = GetAllocationCount();
    {
        List<int*> list;
        const int32_t iEmpty = GetAllocationCount();
        for (int v : {1, 2})
            list.PushBack(TRACKED_NEW int(v));
        // The check is "at least two" because the list's own node allocations may also be tracked
        // beyond the two ints.
        EXPECT_GE(GetAllocationCount(), iEmpty + 2);
        std::vector<int> popped;
        while (!list.IsEmpty())
        {
            int* p = list.PopBack();
            popped.push_back(*p);
            delete p;
        }
        EXPECT_THAT(popped, ElementsAre(2, 1));
        // Returning to iEmpty shows that each pop freed its node as well.
        EXPECT_EQ(GetAllocationCount(), iEmpty);
    }
    EXPECT_EQ(GetAllocationCount(), iBefore);
}

TEST(List, PooledNodesComeFromATrackedPool)
{
    int32_t iBefore = GetAllocationCount();
    {
        List<int> list(4);
        // The pool object and its first block (a record and three arrays) are tracked.
        EXPECT_EQ(GetAllocationCount(), iBefore + 5);
        for (int v = 0; v < 10; v++)
            list.PushBack(v);
        for (List<int>::Iterator it = list.Begin(); it != list.End(); it++)
            if (*it % 3 == 0)
                list.Erase(it);
        // Values 0, 3, 6 and 9 are erased while iterating; the pooled nodes follow the same erase
        // rules as heap nodes.
        EXPECT_THAT(Values(list), ElementsAre(1, 2, 4, 5, 7, 8));
    }
    EXPECT_EQ(GetAllocationCount(), iBefore);
}

TEST(ListDeathTest, ZeroPoolNodeCountStops)
{
    EXPECT_DEATH(List<int> list(0), "dwPoolNodeCount > 0");
}

TEST(ListDeathTest, DereferencingANullIteratorStops)
{
    List<int>::Iterator it;
    EXPECT_DEATH(*it, "m_node != NULL");
    // A default-built iterator has a null node, so both dereferencing it and stepping it fail the
    // fatal check.
    EXPECT_DEATH(it++, "m_node != NULL");
}

TEST(ListDeathTest, PoppingAnEmptyListStops)
{
    List<int> list;
    EXPECT_DEATH(list.PopBack(), "Assertion failed");
    // Unlike erasing through the End iterator, erasing the end node by pointer is a fatal check.
    EXPECT_DEATH(list.Erase(list.End().GetNode()), "Assertion failed");
}

// ------------------------------------------------------------------------------------------------
// ObjectPool

TEST(ObjectPool, FifthAllocationMakesABlockAndItsReleaseDropsIt)
{
    ObjectPool<int> pool(4);
    int* apObjects[5];
    for (int*& p : apObjects)
        p = pool.Alloc();
    // With four objects per block, the fifth Alloc needs a second block.
    EXPECT_EQ(pool.GetNumBlocks(), 2u);

    pool.Free(apObjects[4]);
    // Freeing the only object in the second block releases that block and leaves no current block.
    // The next Alloc then builds a new block, which is tracked at sizeof(Block).
    EXPECT_EQ(pool.GetNumBlocks(), 1u);
    EXPECT_EQ(pool.GetCurrentBlock(), nullptr);

    int* pNext = pool.Alloc();
    EXPECT_EQ(pool.GetNumBlocks(), 2u);
    EXPECT_NE(pool.GetCurrentBlock(), nullptr);
    EXPECT_EQ(FindAllocation(pool.GetCurrentBlock())->iSize, static_cast<int32_t>(sizeof(ObjectPool<int>::Block)));
    *pNext = 1; // usable storage
}

TEST(ObjectPool, LastFreedIsFirstReused)
{
    ObjectPool<int> pool(8);
    int* a = pool.Alloc();
    int* b = pool.Alloc();
    pool.Free(a);
    pool.Free(b);
    // Freed objects are handed out again last freed first.
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Alloc(), a);
}

TEST(ObjectPool, DoubleFreesAndForeignPointersAreIgnored)
{
    ObjectPool<int> pool(4);
    int* a = pool.Alloc();
    int* b = pool.Alloc();
    int outside = 0;
    pool.Free(a);
    pool.Free(a);
    pool.Free(&outside);
    // If the second Free of a or the outside pointer had been taken, a would come back twice or
    // &outside would appear; instead the next object is a fresh one.
    EXPECT_EQ(pool.Alloc(), a);
    int* c = pool.Alloc();
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
}

TEST(ObjectPool, PointerIntoAnObjectFreesThatObject)
{
    struct Pair
    {
        int32_t a, b;
    };
    ObjectPool<Pair> pool(4);
    Pair* p = pool.Alloc();
    pool.Alloc();
    // A pointer to a member inside an object frees the object that contains it.
    pool.Free(reinterpret_cast<Pair*>(&p->b));
    EXPECT_EQ(pool.Alloc(), p);
}

TEST(ObjectPool, SingleBlockSurvivesBeingEmptiedAndHandsEveryObjectOutAgain)
{
    ObjectPool<int> pool(4);
    std::vector<int*> first;
    for (int i = 0; i < 4; i++)
        first.push_back(pool.Alloc());
    const ObjectPool<int>::Block* pBlock = pool.GetCurrentBlock();
    for (int* p : first)
        pool.Free(p);
    // A pool's only block is kept when it empties, unlike the extra block in the first ObjectPool
    // test.
    EXPECT_EQ(pool.GetNumBlocks(), 1u);
    EXPECT_EQ(pool.GetCurrentBlock(), pBlock);

    // Every object comes back, last freed first, before a second block is needed.
    std::vector<int*> again;
    for (int i = 0; i < 4; i++)
        again.push_back(pool.Alloc());
    EXPECT_THAT(again, ElementsAre(first[3], first[2], first[1], first[0]));
    EXPECT_EQ(pool.GetNumBlocks(), 1u);
}

TEST(ObjectPool, BlocksAreTrackedAndReleasedWithThePool)
{
    int32_t iBefore = GetAllocationCount();
    {
        ObjectPool<int> pool(2);
        for (int i = 0; i < 5; i++)
            pool.Alloc();
        // Five allocations at two per block need three blocks.
        EXPECT_EQ(pool.GetNumBlocks(), 3u);
        // Each block adds four tracked allocations, and the first block's record names mem.h.
        EXPECT_EQ(GetAllocationCount(), iBefore + 3 * 4);
        const AllocationRecord* pRecord = FindAllocation(pool.GetFirstBlock());
        ASSERT_NE(pRecord, nullptr);
        EXPECT_THAT(pRecord->szFile, ::testing::EndsWith("game/utils/system/mem.h"));
    }
    EXPECT_EQ(GetAllocationCount(), iBefore);
}

TEST(ObjectPoolDeathTest, NullFreeAndEmptyBlocksStop)
{
    // A block size of zero and a null Free are both fatal checks.
    EXPECT_DEATH(ObjectPool<int> pool(0), "dwBlockSize > 0");
    ObjectPool<int> pool(1);
    EXPECT_DEATH(pool.Free(nullptr), "data != NULL");
}
