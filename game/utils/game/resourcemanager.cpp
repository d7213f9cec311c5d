/*
 * Groups resources by registered type. Each type record holds its factory and a list of live
 * resources, and it can be reached both from a list in registration order and from an array
 * indexed by type id. Create returns an existing resource of that type and name after adding a
 * reference, or has the factory build a new one with a fresh global sequence id. Lookups scan
 * these lists linearly. A type must be registered before resources of it are created, and
 * unregistering it destroys its resources through its factory.
 */
#include "game/utils/game/resourcemanager.h"

#include "game/utils/system/message.h"

namespace
{

// Resource ids are sequence numbers: unique among live resources for 2^32 creations, where a
// 64-bit address cut to 32 bits could repeat. 0 stays "never created".
DWORD s_dwNextId = 1;

// Skips 0 once the counter wraps, so ids restart at 1 after 2^32 - 1 and 0 is never handed out.
DWORD NextId()
{
    if (s_dwNextId == 0)
        s_dwNextId = 1;
    return s_dwNextId++;
}

Resource* FindByNameIn(const List<Resource*>& resources, const char* szName)
{
    for (List<Resource*>::Iterator it = resources.Begin(); it != resources.End(); it++)
        if ((*it)->GetName() == szName)
            return *it;
    return NULL;
}

Resource* FindByIdIn(const List<Resource*>& resources, DWORD dwId)
{
    for (List<Resource*>::Iterator it = resources.Begin(); it != resources.End(); it++)
        if ((*it)->GetId() == dwId)
            return *it;
    return NULL;
}

} // namespace

// Type ids must be below dwNumTypes. Every slot starts NULL, meaning unregistered, and with zero
// types every registration is rejected.
ResourceManager::ResourceManager(DWORD dwNumTypes)
{
    m_TypeArray.TrackStorage();
    if (dwNumTypes > 0)
    {
        m_TypeArray.Resize(dwNumTypes);
        m_TypeArray.Fill(NULL);
    }
}

ResourceManager::~ResourceManager()
{
    // Each pass unregisters the most recently registered type. UnregisterType removes it from
    // m_Types, so the loop ends with all resources destroyed through their own factories.
    while (!m_Types.IsEmpty())
        UnregisterType(m_Types.Last()->m_data->dwTypeID);
    m_Types.Clear();
}

void ResourceManager::RegisterType(DWORD dwTypeID, const char* szTypeName, ResourceFactory* pFactory)
{
    if (!ASSERT_SOFT(dwTypeID < m_TypeArray.Size()) || !ASSERT_SOFT(szTypeName != NULL) ||
        !ASSERT_SOFT(pFactory != NULL))
        return;

    // A second registration of the same id is refused with a warning, and the first factory and
    // its resources are kept.
    if (m_TypeArray[dwTypeID])
    {
        PrintMessage("Utils Warning: ResourceManager, Tried to register the same TypeID twice, id: %d name: %s.\n",
                     static_cast<int>(dwTypeID), szTypeName);
        return;
    }

    ResourceType* pType = TRACKED_NEW ResourceType;
    if (!ASSERT_SOFT(pType != NULL))
        return;
    pType->dwTypeID = dwTypeID;
    pType->strName = szTypeName;
    pType->pFactory = pFactory;
    // The node is stored so that UnregisterType can erase the type from the list without searching
    // for it.
    pType->pNode = m_Types.PushBack(pType);
    m_TypeArray[dwTypeID] = pType;
}

void ResourceManager::UnregisterType(DWORD dwTypeID)
{
    if (!ASSERT_SOFT(dwTypeID < m_TypeArray.Size()) || !ASSERT_SOFT(m_TypeArray[dwTypeID] != NULL))
        return;

    ResourceType* pType = m_TypeArray[dwTypeID];
    // Resources are destroyed newest first, whatever their reference counts.
    while (!pType->resources.IsEmpty())
        pType->pFactory->Destroy(pType->resources.PopBack());

    m_Types.Erase(pType->pNode);
    delete pType;
    m_TypeArray[dwTypeID] = NULL;
}

Resource* ResourceManager::Create(DWORD dwTypeID, const char* szName)
{
    if (!ASSERT_SOFT(dwTypeID < m_TypeArray.Size()) || !ASSERT_SOFT(szName))
        return NULL;

    ResourceType* pType = m_TypeArray[dwTypeID];
    if (!pType)
    {
        PrintMessage(
            "Utils Warning: ResourceManager, Tried to create a resource with an unregistered TypeID, id: %d name: %s\n",
            static_cast<int>(dwTypeID), szName);
        return NULL;
    }

    // Names are unique only within a type. A repeated request returns the same object with one
    // more reference and uses up no id.
    if (Resource* pRes = FindByNameIn(pType->resources, szName))
    {
        pRes->AddRef();
        return pRes;
    }

    Resource* pRes = pType->pFactory->Create();
    pRes->SetName(szName);
    pRes->SetId(NextId());
    pRes->SetType(dwTypeID);
    pRes->AddRef();
    pType->resources.PushBack(pRes);
    return pRes;
}

Resource* ResourceManager::Find(DWORD dwTypeID, const char* szName) const
{
    if (!ASSERT_SOFT(szName != NULL))
        return NULL;
    ResourceType* pType = GetType(dwTypeID);
    return pType ? FindByNameIn(pType->resources, szName) : NULL;
}

// Types are searched in registration order, so a name used under two types finds the one
// registered first.
Resource* ResourceManager::Find(const char* szName) const
{
    if (!ASSERT_SOFT(szName != NULL))
        return NULL;
    for (List<ResourceType*>::Iterator it = m_Types.Begin(); it != m_Types.End(); it++)
        if (Resource* pRes = FindByNameIn((*it)->resources, szName))
            return pRes;
    return NULL;
}

// Every type is searched because an id alone does not show which type issued it.
Resource* ResourceManager::FindById(DWORD dwId) const
{
    for (List<ResourceType*>::Iterator it = m_Types.Begin(); it != m_Types.End(); it++)
        if (Resource* pRes = FindByIdIn((*it)->resources, dwId))
            return pRes;
    return NULL;
}

Resource* ResourceManager::Find(DWORD dwTypeID, DWORD dwId) const
{
    ResourceType* pType = GetType(dwTypeID);
    return pType ? FindByIdIn(pType->resources, dwId) : NULL;
}

const String* ResourceManager::GetTypeName(DWORD dwTypeID) const
{
    ResourceType* pType = GetType(dwTypeID);
    return pType ? &pType->strName : NULL;
}

ResourceFactory* ResourceManager::GetFactory(DWORD dwTypeID) const
{
    ResourceType* pType = GetType(dwTypeID);
    return pType ? pType->pFactory : NULL;
}

void ResourceManager::ReleaseUnused()
{
    for (List<ResourceType*>::Iterator itType = m_Types.Begin(); itType != m_Types.End(); itType++)
    {
        ResourceType* pType = *itType;
        for (List<Resource*>::Iterator it = pType->resources.Begin(); it != pType->resources.End(); it++)
        {
            if (!(*it)->IsUnused())
                continue;
            pType->pFactory->Destroy(*it);
            pType->resources.Erase(it);
        }
    }
}

ResourceType* ResourceManager::GetType(DWORD dwTypeID) const
{
    // An out-of-range id yields NULL here, without the soft assertion that Create and RegisterType
    // raise.
    return dwTypeID < m_TypeArray.Size() ? m_TypeArray[dwTypeID] : NULL;
}
