/*
 * Builds and tears down a scene's object model and links it once loaded. Load passes the file to
 * the loader, objects reach the scene through the Add methods, and Resolve turns stored names into
 * pointers in a fixed order; SetAnimation and then Animate pose the hierarchy at a time. Each
 * mesh, light, helper and bone sits in m_Objects and in its kind list, and only the kind list
 * deletes it.
 */
#include "game/motion/core/scene.h"

#include <cstring>
#include <string>

#include "game/motion/core/animation.h"
#include "game/motion/core/loadmm.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/texture.h"
#include "game/utils/math/geometry.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

// ------------------------------------------------------------------------------------------------
// Objects and materials

Object::Object(INT iKind, const char* szName) : m_iKind(iKind), m_pParent(NULL), m_Children(1), m_pTrack(NULL)
{
    m_Name = szName;
    // An empty parent name marks a root: ResolveParents skips it and leaves m_pParent null.
    m_ParentName = "";
}

void Object::ResetMatrices()
{
    m_LocalMatrix.Identity();
    m_WorldMatrix.Identity();
    m_AnimLocalMatrix.Identity();
    m_AnimWorldMatrix.Identity();
}

// Type and decay are set so that a light whose file words are unknown still has defined values.
Light::Light(const char* szName)
    : Object(OBJECT_LIGHT, szName),
      m_iType(LIGHT_OMNI),
      m_vColor(0.0f),
      m_vDirection(0.0f),
      m_fIntensity(0.0f),
      m_fSpotInnerAngle(0.0f),
      m_fSpotOuterAngle(0.0f),
      m_iDecay(DECAY_NONE),
      m_fDecayRadius(0.0f),
      m_vShadowColor(0.0f),
      m_fShadowDensity(0.0f)
{
}

// The position goes straight into the animated world matrix, the one the main pass reads; Resolve
// and Animate rebuild that matrix from the local matrices, so either one replaces it.
void Light::SetOmni(const Vector3& vPosition, const Vector3& vColor)
{
    m_iType = LIGHT_OMNI;
    m_vColor = vColor;
    m_fIntensity = 1.0f;
    SetTranslation(m_AnimWorldMatrix, vPosition);
}

Material::Material(INT iKind, const char* szName) : m_iKind(iKind)
{
    m_Name = szName;
}

SubMesh::SubMesh(Mesh* pMesh) : m_pMesh(pMesh), m_Triangles(1) {}

StandardMaterial::StandardMaterial(const char* szName)
    : Material(MATERIAL_STANDARD, szName),
      m_iDoubleSided(0),
      m_fOpacity(1.0f),
      m_fGlossiness(0.0f),
      m_fSpecularLevel(0.0f),
      m_vEmissive(0.0f),
      m_vAmbient(0.0f),
      m_vDiffuse(0.0f),
      m_vSpecular(0.0f),
      m_Textures(1),
      m_SubMeshes(1)
{
}

// Each listed texture gives back one reference here; the owned sub-meshes are deleted, but the
// triangles they point at belong to their meshes.
StandardMaterial::~StandardMaterial()
{
    for (List<Texture*>::Iterator it = m_Textures.Begin(); it != m_Textures.End(); it++)
        (*it)->Release();
    m_Textures.Clear();
    while (!m_SubMeshes.IsEmpty())
        delete m_SubMeshes.PopBack();
}

MultiMaterial::MultiMaterial(const char* szName) : Material(MATERIAL_MULTI, szName) {}

// ------------------------------------------------------------------------------------------------
// Scene

Scene::Scene(RenderDevice* pDevice)
    : m_Objects(1),
      m_Meshes(1),
      m_Materials(1),
      m_Textures(1),
      m_Lights(1),
      m_Helpers(1),
      m_Bones(1),
      m_pDevice(pDevice)
{
    m_Name = "Default";
}

namespace
{

template <typename T>
void DeleteAll(List<T*>& list)
{
    while (!list.IsEmpty())
        delete list.PopBack();
}

// Material has no virtual destructor, so m_iKind picks the class to delete through; any kind other
// than MATERIAL_STANDARD is deleted as a MultiMaterial.
void DeleteMaterial(Material* pMat)
{
    if (pMat->m_iKind == MATERIAL_STANDARD)
        delete static_cast<StandardMaterial*>(pMat);
    else
        delete static_cast<MultiMaterial*>(pMat);
}

} // namespace

Scene::~Scene()
{
    // m_Objects is only cleared, since its objects are deleted through the kind lists; an object
    // added with AddObject alone is not deleted here, and textures are left to the render device.
    m_Objects.Clear();
    DeleteAll(m_Meshes);
    DeleteAll(m_Lights);
    DeleteAll(m_Helpers);
    DeleteAll(m_Bones);
    while (!m_Materials.IsEmpty())
        DeleteMaterial(m_Materials.PopBack());
    m_Textures.Clear();
}

bool Scene::Load(const char* szFilename)
{
    ASSERT(szFilename != NULL);

    // Sized to the whole path, so that no part of a long name is cut or overruns a buffer.
    std::string folder(std::strlen(szFilename) + 1, '\0');
    std::string name(folder.size(), '\0');
    std::string extension(folder.size(), '\0');
    // SplitPath writes nul-terminated parts; c_str and strcmp stop at that nul, so the padding is
    // ignored, and ToUpper works in place on the extension buffer.
    SplitPath(szFilename, folder.data(), name.data(), extension.data());
    ToUpper(extension.c_str(), extension.data());

    // Any case of the extension passes once upper-cased; a failure leaves the scene's name and
    // path unchanged.
    if (std::strcmp(extension.c_str(), "MM") != 0)
    {
        PrintMessage("Motion Error: invalid scene format found in \"%s\".", szFilename);
        return false;
    }

    LoaderMM loader;
    if (!loader.Load(this, szFilename))
    {
        PrintMessage("Motion Error: failed loading scene \"%s\".\n", szFilename);
        return false;
    }
    // For "ship.mm" the name becomes "ship.MM": the extension keeps its capitals.
    m_Name.Format("%s.%s", name.c_str(), extension.c_str());
    m_Path = folder.c_str();
    return true;
}

void Scene::AddObject(Object* pObj)
{
    ASSERT(pObj != NULL);
    m_Objects.PushBack(pObj);
}

void Scene::AddMesh(Mesh* pMesh)
{
    ASSERT(pMesh != NULL);
    // The kind list owns the object and m_Objects lists it for lookup and resolving; calling
    // AddObject as well would list it twice.
    m_Meshes.PushBack(pMesh);
    m_Objects.PushBack(pMesh);
}

void Scene::AddLight(Light* pLight)
{
    ASSERT(pLight != NULL);
    m_Lights.PushBack(pLight);
    m_Objects.PushBack(pLight);
}

void Scene::AddHelper(Helper* pHelper)
{
    ASSERT(pHelper != NULL);
    m_Helpers.PushBack(pHelper);
    m_Objects.PushBack(pHelper);
}

void Scene::AddBone(Bone* pBone)
{
    ASSERT(pBone != NULL);
    m_Bones.PushBack(pBone);
    m_Objects.PushBack(pBone);
}

void Scene::AddMaterial(Material* pMat)
{
    ASSERT(pMat != NULL);
    m_Materials.PushBack(pMat);
}

void Scene::AddTexture(Texture* pTex)
{
    ASSERT(pTex != NULL);
    m_Textures.PushBack(pTex);
}

namespace
{

const String& NameOf(const Object* pObj)
{
    return pObj->m_Name;
}
const String& NameOf(const Material* pMat)
{
    return pMat->m_Name;
}
const String& NameOf(const Texture* pTex)
{
    return pTex->GetName();
}

// Linear search in list order: with duplicate names the first added wins. NameOf picks the name
// field for each element type.
template <typename T>
T* FindByName(List<T*>& list, const char* szName)
{
    for (typename List<T*>::Iterator it = list.Begin(); it != list.End(); it++)
        if (NameOf(*it) == szName)
            return *it;
    return NULL;
}

} // namespace

Object* Scene::FindObject(const char* szName)
{
    return FindByName(m_Objects, szName);
}
Mesh* Scene::FindMesh(const char* szName)
{
    return FindByName(m_Meshes, szName);
}
Material* Scene::FindMaterial(const char* szName)
{
    return FindByName(m_Materials, szName);
}
Texture* Scene::FindTexture(const char* szName)
{
    return FindByName(m_Textures, szName);
}
Light* Scene::FindLight(const char* szName)
{
    return FindByName(m_Lights, szName);
}
Helper* Scene::FindHelper(const char* szName)
{
    return FindByName(m_Helpers, szName);
}
Bone* Scene::FindBone(const char* szName)
{
    return FindByName(m_Bones, szName);
}

void Scene::Resolve()
{
    // The order is required: mesh materials read the sub-material pointers resolved just before,
    // and the matrices walk the parent links set just before them. Sub-mesh and child lists are
    // appended to, not rebuilt.
    ResolveMultiMaterials();
    ResolveMeshMaterials();
    ResolveParents();
    ResolveMatrices();
}

void Scene::ResolveMultiMaterials()
{
    for (List<Material*>::Iterator it = m_Materials.Begin(); it != m_Materials.End(); it++)
    {
        if ((*it)->m_iKind != MATERIAL_MULTI)
            continue;
        MultiMaterial* pMulti = static_cast<MultiMaterial*>(*it);
        // m_aSubMaterials sets the count and m_SubMaterialNames is indexed alongside it, so it
        // needs at least as many entries; an unmatched name leaves null.
        for (DWORD i = 0; i < pMulti->m_aSubMaterials.Size(); i++)
            pMulti->m_aSubMaterials[i] = FindMaterial(pMulti->m_SubMaterialNames[i].CStr());
    }
}

namespace
{

// Sub-meshes go to standard materials only: a missing or multi sub-material draws nothing.
void AddMultiSubMeshes(Mesh* pMesh, MultiMaterial* pMulti)
{
    // Triangle index k selects slot k. With slots [standard A, null, multi B] and triangle indices
    // 0, 0, 1, 2, 3, A gets the first two; indices 1 and 2 hit skipped slots and 3 is past the
    // array, so those triangles go to no material.
    for (DWORD k = 0; k < pMulti->m_aSubMaterials.Size(); k++)
    {
        Material* pSub = pMulti->m_aSubMaterials[k];
        if (pSub == NULL || pSub->m_iKind != MATERIAL_STANDARD)
            continue;
        SubMesh* pSubMesh = TRACKED_NEW SubMesh(pMesh);
        for (DWORD i = 0; i < pMesh->m_dwNumTriangles; i++)
            if (pMesh->m_pTriangles[i].wSubMaterial == k)
                pSubMesh->m_Triangles.PushBack(&pMesh->m_pTriangles[i]);
        if (pSubMesh->m_Triangles.IsEmpty())
            delete pSubMesh;
        else
            static_cast<StandardMaterial*>(pSub)->m_SubMeshes.PushBack(pSubMesh);
    }
}

// Every triangle goes into one sub-mesh, which is kept even when the mesh has none.
void AddStandardSubMesh(Mesh* pMesh, StandardMaterial* pMat)
{
    SubMesh* pSubMesh = TRACKED_NEW SubMesh(pMesh);
    for (DWORD i = 0; i < pMesh->m_dwNumTriangles; i++)
        pSubMesh->m_Triangles.PushBack(&pMesh->m_pTriangles[i]);
    pMat->m_SubMeshes.PushBack(pSubMesh);
}

// True when pObj is pStart or one of its ancestors.
bool IsOnParentChain(const Object* pObj, const Object* pStart)
{
    // True means linking pObj under pStart would close a ring. Objects A (parent "B") then B
    // (parent "A"): A's check walks B then null, so A goes under B; B's walks A then B, so B stays
    // a root.
    for (const Object* p = pStart; p != NULL; p = p->m_pParent)
        if (p == pObj)
            return true;
    return false;
}

// local * parent local * grandparent local * ... up to the root.
Matrix ChainedMatrix(const Object* pObj, const Matrix Object::*pLocal)
{
    // The pointer to member lets one walk serve both file and animated matrices. With identity
    // rotations, a local translation (1,0,0) under a parent translated (0,2,0) gives (1,2,0).
    Matrix mat = pObj->*pLocal;
    for (const Object* pParent = pObj->m_pParent; pParent != NULL; pParent = pParent->m_pParent)
        mat *= pParent->*pLocal;
    return mat;
}

} // namespace

void Scene::ResolveMeshMaterials()
{
    for (List<Mesh*>::Iterator it = m_Meshes.Begin(); it != m_Meshes.End(); it++)
    {
        Mesh* pMesh = *it;
        // A mesh with no matching material keeps a null m_pMaterial and gets no sub-mesh.
        pMesh->m_pMaterial = FindMaterial(pMesh->m_MaterialName.CStr());
        if (pMesh->m_pMaterial == NULL)
            continue;
        if (pMesh->m_pMaterial->m_iKind == MATERIAL_STANDARD)
            AddStandardSubMesh(pMesh, static_cast<StandardMaterial*>(pMesh->m_pMaterial));
        else
            AddMultiSubMeshes(pMesh, static_cast<MultiMaterial*>(pMesh->m_pMaterial));
    }
}

void Scene::ResolveParents()
{
    for (List<Object*>::Iterator it = m_Objects.Begin(); it != m_Objects.End(); it++)
    {
        Object* pObj = *it;
        // Cleared first so an empty, unknown or ring-closing parent name leaves a root.
        pObj->m_pParent = NULL;
        if (pObj->m_ParentName.Size() == 0)
            continue;
        Object* pParent = FindObject(pObj->m_ParentName.CStr());
        // A parent that would close a ring is left out: every walk up a parent chain (here, in
        // Animate and for the world matrices) must reach a root.
        if (pParent == NULL || IsOnParentChain(pObj, pParent))
            continue;
        pObj->m_pParent = pParent;
        pParent->m_Children.PushBack(pObj);
    }
}

void Scene::ResolveMatrices()
{
    for (List<Object*>::Iterator it = m_Objects.Begin(); it != m_Objects.End(); it++)
    {
        Object* pObj = *it;
        pObj->m_WorldMatrix = ChainedMatrix(pObj, &Object::m_LocalMatrix);
        // The animated pose starts at the file pose; objects without a usable track keep it
        // through Animate.
        pObj->m_AnimLocalMatrix = pObj->m_LocalMatrix;
        pObj->m_AnimWorldMatrix = pObj->m_WorldMatrix;
    }
}

void Scene::SetAnimation(Animation* pAnim)
{
    ASSERT(pAnim != NULL);
    List<Track*>& tracks = pAnim->GetTracks();
    for (List<Track*>::Iterator it = tracks.Begin(); it != tracks.End(); it++)
    {
        // Tracks naming no object are ignored; with duplicate names only the first object is
        // bound, and objects no track names keep their earlier track.
        Object* pObj = FindObject((*it)->m_Name.CStr());
        if (pObj != NULL)
            pObj->m_pTrack = *it;
    }
}

void Scene::Animate(float fTime)
{
    for (List<Object*>::Iterator it = m_Objects.Begin(); it != m_Objects.End(); it++)
    {
        Object* pObj = *it;
        // A track with zero or one key leaves the animated local matrix as it was.
        if (pObj->m_pTrack != NULL && pObj->m_pTrack->m_aKeys.Size() > 1)
            pObj->m_AnimLocalMatrix = pObj->m_pTrack->Evaluate(fTime);
    }
    // Parents contribute their animated local matrices, so the order of the objects is free.
    for (List<Object*>::Iterator it = m_Objects.Begin(); it != m_Objects.End(); it++)
        (*it)->m_AnimWorldMatrix = ChainedMatrix(*it, &Object::m_AnimLocalMatrix);
}
