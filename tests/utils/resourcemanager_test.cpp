/*
 * Tests for ResourceManager. Each test uses PictureFactory objects that create tracked Picture
 * resources and log every destroyed resource as "tag:name" into one shared vector, so tests can
 * check which resources die and in what order across types. The fixture derives from
 * AssertCapture, so assertion reports raised inside the manager are collected and checked by
 * expression text. The manager is built with 256, and the tests show type IDs 256 and 300 rejected
 * as out of range.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/utils/game/resourcemanager.h"
#include "game/utils/system/mem.h"
#include "tests/support/messages.h"
#include "reports.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{

struct Picture : public Resource
{
    // Lets a test confirm Create returned the factory's own Picture, holding 7.
    int iPayload = 7;
};

// Makes Pictures and logs the names it destroys, tagged with its own name.
class PictureFactory : public ResourceFactory
{
public:
    // The tag pointer is stored, not copied, so it must outlive the factory; string literals are
    // used here. Both factories of a test share one log, so the log orders destructions across
    // types.
    PictureFactory(const char* szTag, std::vector<std::string>* pLog) : m_szTag(szTag), m_pLog(pLog) {}

    Resource* Create() override { return TRACKED_NEW Picture; }

    void Destroy(Resource* pRes) override
    {
        m_pLog->push_back(std::string(m_szTag) + ":" + pRes->GetName().CStr());
        // The resource was made as a Picture, so it is cast back before delete to free the right
        // object and drop its tracking record.
        delete static_cast<Picture*>(pRes);
    }

private:
    const char* m_szTag;
    std::vector<std::string>* m_pLog;
};

// Members are destroyed in reverse declaration order, so m_Manager goes first. The factories and
// the log it destroys into still exist at that point.
class ResourceManagerTest : public AssertCapture
{
protected:
    std::vector<std::string> m_Destroyed;
    PictureFactory m_Textures{"tex", &m_Destroyed};
    PictureFactory m_Sounds{"snd", &m_Destroyed};
    ResourceManager m_Manager{256};
};

} // namespace

TEST(Resource, StartsUnnamedAndUnused)
{
    Resource res;
    EXPECT_TRUE(res.GetName() == "Unknown");
    EXPECT_EQ(res.GetRefCount(), 0);
    EXPECT_TRUE(res.IsUnused());
    res.AddRef();
    EXPECT_FALSE(res.IsUnused());
    // Two Releases after one AddRef still leave the resource unused.
    res.Release();
    res.Release();
    EXPECT_TRUE(res.IsUnused());
}

TEST_F(ResourceManagerTest, SameNameSharesOneResource)
{
    m_Manager.RegisterType(0, "Texture", &m_Textures);
    Resource* a = m_Manager.Create(0, "media/heart/heart_d.png");
    // The second Create returns the same object and raises its count to 2. ReleaseUnused then
    // keeps it because it is still referenced.
    Resource* b = m_Manager.Create(0, "media/heart/heart_d.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(a->GetType(), 0u);
    EXPECT_NE(a->GetId(), 0u);
    EXPECT_EQ(static_cast<Picture*>(a)->iPayload, 7);

    m_Manager.ReleaseUnused();
    EXPECT_EQ(m_Manager.Find(0, "media/heart/heart_d.png"), a);
    EXPECT_THAT(m_Destroyed, IsEmpty());
}

TEST_F(ResourceManagerTest, NamesDifferingInCaseAreTwoResources)
{
    m_Manager.RegisterType(0, "Texture", &m_Textures);
    Resource* a = m_Manager.Create(0, "wall.png");
    // Name lookup is case-sensitive, so each spelling gets its own resource and its own id.
    Resource* b = m_Manager.Create(0, "WALL.png");
    EXPECT_NE(a, b);
    EXPECT_NE(a->GetId(), b->GetId());
    EXPECT_EQ(m_Manager.FindById(b->GetId()), b);
    EXPECT_EQ(m_Manager.Find(0, a->GetId()), a);
}

TEST_F(ResourceManagerTest, UnregisteredTypeWarnsAndGivesNull)
{
    // Starts non-null so the check below proves Create actually returned null.
    Resource* pRes = reinterpret_cast<Resource*>(1);
    EXPECT_EQ(
        MessagesOf([&] { pRes = m_Manager.Create(3, "a.png"); }),
        "Utils Warning: ResourceManager, Tried to create a resource with an unregistered TypeID, id: 3 name: a.png\n");
    EXPECT_EQ(pRes, nullptr);
}

TEST_F(ResourceManagerTest, SecondRegistrationWarnsAndKeepsTheFirst)
{
    m_Manager.RegisterType(0, "Texture", &m_Textures);
    // The second registration is refused, and the first name and factory remain.
    EXPECT_EQ(MessagesOf([&] { m_Manager.RegisterType(0, "Sound", &m_Sounds); }),
              "Utils Warning: ResourceManager, Tried to register the same TypeID twice, id: 0 name: Sound.\n");
    ASSERT_NE(m_Manager.GetTypeName(0), nullptr);
    EXPECT_TRUE(*m_Manager.GetTypeName(0) == "Texture");
    EXPECT_EQ(m_Manager.GetFactory(0), &m_Textures);
}

TEST_F(ResourceManagerTest, FindByNameTakesTheTypeRegisteredFirst)
{
    // Sound takes id 5 but is registered before Texture at id 0. Find by name alone returning the
    // Sound shows the search follows registration order, not id order.
    m_Manager.RegisterType(5, "Sound", &m_Sounds);
    m_Manager.RegisterType(0, "Texture", &m_Textures);
    Resource* pTexture = m_Manager.Create(0, "shared");
    Resource* pSound = m_Manager.Create(5, "shared");
    EXPECT_EQ(m_Manager.Find("shared"), pSound);
    EXPECT_EQ(m_Manager.Find(0, "shared"), pTexture);
    EXPECT_EQ(m_Manager.Find("missing"), nullptr);
}

TEST_F(ResourceManagerTest, LookupsOutsideTheTypeRangeFindNothing)
{
    m_Manager.RegisterType(0, "Texture", &m_Textures);
    // Out-of-range ids and an unregistered in-range id give null without raising any assertion
    // report.
    EXPECT_EQ(m_Manager.Find(300, "a"), nullptr);
    EXPECT_EQ(m_Manager.Find(300, 1u), nullptr);
    EXPECT_EQ(m_Manager.GetTypeName(300), nullptr);
    EXPECT_EQ(m_Manager.GetFactory(300), nullptr);
    EXPECT_EQ(m_Manager.GetTypeName(1), nullptr);
    EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(ResourceManagerTest, UnregisterDestroysNewestFirstAndFreesTheId)
{
    m_Manager.RegisterType(0, "Texture", &m_Textures);
    m_Manager.Create(0, "a");
    m_Manager.Create(0, "b");
    m_Manager.Create(0, "c");
    // Resources of the type are destroyed newest first, and the id becomes free for a new
    // registration.
    m_Manager.UnregisterType(0);
    EXPECT_THAT(m_Destroyed, ElementsAre("tex:c", "tex:b", "tex:a"));
    EXPECT_EQ(m_Manager.GetTypeName(0), nullptr);

    m_Manager.RegisterType(0, "Sound", &m_Sounds);
    EXPECT_TRUE(*m_Manager.GetTypeName(0) == "Sound");
}

TEST_F(ResourceManagerTest, ReleaseUnusedDestroysOnlyUnreferenced)
{
    m_Manager.RegisterType(0, "Texture", &m_Textures);
    for (const char* szName : {"a", "b", "c", "d"})
        m_Manager.Create(0, szName);
    // Each Create left a count of 1, so these Releases drop a, c and d to zero. They are destroyed
    // in creation order while b keeps its reference.
    m_Manager.Find(0, "a")->Release();
    m_Manager.Find(0, "c")->Release();
    m_Manager.Find(0, "d")->Release();
    m_Manager.ReleaseUnused();
    EXPECT_THAT(m_Destroyed, ElementsAre("tex:a", "tex:c", "tex:d"));
    EXPECT_EQ(m_Manager.Find(0, "a"), nullptr);
    EXPECT_NE(m_Manager.Find(0, "b"), nullptr);
}

TEST(ResourceManager, DestructionUnregistersNewestTypeFirstAndReleasesEverything)
{
    int32_t iBefore = GetAllocationCount();
    std::vector<std::string> destroyed;
    PictureFactory textures("tex", &destroyed);
    PictureFactory sounds("snd", &destroyed);
    {
        // On destruction the newest type (1) is unregistered before type 0, and within each type
        // the newest resource goes first. The returning count shows no tracked block made in this
        // scope remains.
        ResourceManager manager(256);
        manager.RegisterType(0, "Texture", &textures);
        manager.RegisterType(1, "Sound", &sounds);
        manager.Create(0, "t1");
        manager.Create(1, "s1");
        manager.Create(0, "t2");
    }
    EXPECT_THAT(destroyed, ElementsAre("snd:s1", "tex:t2", "tex:t1"));
    EXPECT_EQ(GetAllocationCount(), iBefore);
}

TEST_F(ResourceManagerTest, InvalidArgumentsAreReportedAndRefused)
{
    m_Manager.RegisterType(256, "Texture", &m_Textures);
    m_Manager.RegisterType(0, nullptr, &m_Textures);
    m_Manager.RegisterType(0, "Texture", nullptr);
    EXPECT_EQ(m_Manager.GetTypeName(0), nullptr);

    EXPECT_EQ(m_Manager.Create(256, "a"), nullptr);
    EXPECT_EQ(m_Manager.Create(0, nullptr), nullptr);
    m_Manager.UnregisterType(256);
    m_Manager.UnregisterType(0);
    EXPECT_EQ(m_Manager.Find(0, nullptr), nullptr);
    EXPECT_EQ(m_Manager.Find(nullptr), nullptr);

    EXPECT_THAT(ReportedExpressions(Reports()),
                ElementsAre("dwTypeID < m_TypeArray.Size()", "szTypeName != NULL", "pFactory != NULL",
                            "dwTypeID < m_TypeArray.Size()", "szName", "dwTypeID < m_TypeArray.Size()",
                            "m_TypeArray[dwTypeID] != NULL", "szName != NULL", "szName != NULL"));
    // LastFile holds the file of the most recent report.
    EXPECT_THAT(LastFile(), ::testing::EndsWith("game/utils/game/resourcemanager.cpp"));
}
