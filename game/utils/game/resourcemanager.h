// Resources shared by name. A type is registered under a small type id with a name and a
// factory; Create then hands out the existing resource of a name (one more reference) or has the
// factory make a new one. The manager owns every resource it made and destroys them through the
// factory when their type is unregistered, by ReleaseUnused, or with the manager itself.
#pragma once

#include "game/utils/misc/array.h"
#include "game/utils/misc/list.h"
#include "game/utils/misc/string.h"
#include "wintypes.h"

// Base of every managed object. Not polymorphic: each factory converts between Resource and its
// own class. The reference count is bookkeeping only; Release never destroys.
class Resource
{
public:
    Resource() : m_iRefCount(0), m_strName("Unknown"), m_dwId(0), m_dwType(0) {}

    void AddRef() { m_iRefCount++; }
    void Release() { m_iRefCount--; }
    bool IsUnused() const { return m_iRefCount <= 0; }
    INT GetRefCount() const { return m_iRefCount; }

    const String& GetName() const { return m_strName; }
    void SetName(const char* szName) { m_strName = szName; }
    DWORD GetId() const { return m_dwId; }
    DWORD GetType() const { return m_dwType; }

    // Set by the manager only.
    void SetId(DWORD dwId) { m_dwId = dwId; }
    void SetType(DWORD dwType) { m_dwType = dwType; }

private:
    INT m_iRefCount;
    String m_strName;
    DWORD m_dwId;
    DWORD m_dwType;
};

class ResourceFactory
{
public:
    // A new, default-constructed resource of the factory's type.
    virtual Resource* Create() = 0;
    // Destroys the resource as the factory's own type and frees it.
    virtual void Destroy(Resource* pRes) = 0;
    virtual ~ResourceFactory() {}
};

struct ResourceType
{
    DWORD dwTypeID;
    String strName;
    ResourceFactory* pFactory;        // not owned
    List<ResourceType*>::Node* pNode; // this record's node in the manager's type list
    List<Resource*> resources;        // live resources of the type, in creation order
};

class ResourceManager
{
public:
    // Accepts the type ids 0 to dwNumTypes - 1.
    explicit ResourceManager(DWORD dwNumTypes);
    // Unregisters every type, the most recently registered first.
    ~ResourceManager();

    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    void RegisterType(DWORD dwTypeID, const char* szTypeName, ResourceFactory* pFactory);
    // Destroys the type's resources, newest first, whatever their counts; the id is free again.
    void UnregisterType(DWORD dwTypeID);

    // The resource of that name with one more reference, made by the type's factory when there
    // is none yet. Null, with a warning, for a type id that holds no type.
    Resource* Create(DWORD dwTypeID, const char* szName);

    // Exact, case-sensitive name lookups; an out-of-range type id simply finds nothing.
    Resource* Find(DWORD dwTypeID, const char* szName) const;
    Resource* Find(const char* szName) const;
    Resource* FindById(DWORD dwId) const;
    Resource* Find(DWORD dwTypeID, DWORD dwId) const;

    const String* GetTypeName(DWORD dwTypeID) const;
    ResourceFactory* GetFactory(DWORD dwTypeID) const;

    // Destroys every resource whose reference count is 0 or less.
    void ReleaseUnused();

private:
    ResourceType* GetType(DWORD dwTypeID) const;

    List<ResourceType*> m_Types;
    Array<ResourceType*> m_TypeArray;
};
