// The scene object model: named objects (meshes, lights, helpers, bones) in a parent/child
// hierarchy, the materials of the meshes and the textures those materials use.
#pragma once

#include "wintypes.h"
#include "game/utils/math/mathdefs.h"
#include "game/utils/misc/array.h"
#include "game/utils/misc/list.h"
#include "game/utils/misc/string.h"

class Animation;
class Mesh;
class RenderDevice;
class Texture;
class Track;
struct Triangle;

// Kinds of scene object.
enum
{
    OBJECT_MESH = 0,
    OBJECT_LIGHT = 1,
    OBJECT_BONE = 2,
    OBJECT_HELPER = 3
};

// Light types and distance attenuation.
enum
{
    LIGHT_OMNI = 0,
    LIGHT_SPOT = 1
};
enum
{
    DECAY_NONE = 0,
    DECAY_INVERSE = 1,
    DECAY_INVERSE_SQUARE = 2
};

// Kinds of material.
enum
{
    MATERIAL_STANDARD = 0,
    MATERIAL_MULTI = 1
};

// Base of every scene object. Not polymorphic: the owner knows the class of an object from the
// scene list it sits in, or from m_iKind.
class Object
{
public:
    Object(INT iKind, const char* szName);

    // All four matrices back to identity (the generated primitives start from the origin).
    void ResetMatrices();

    INT m_iKind;
    String m_Name;
    String m_ParentName;      // empty for a root
    Object* m_pParent;        // resolved from m_ParentName; null for a root or an unknown parent
    Matrix m_LocalMatrix;     // relative to the parent, from the file
    Matrix m_WorldMatrix;     // local * parent local * grandparent local * ...
    Matrix m_AnimLocalMatrix; // local matrix at the current animation time
    Matrix m_AnimWorldMatrix; // world matrix at the current animation time: what renderers read
    List<Object*> m_Children; // not owned, in load order
    Track* m_pTrack;          // bound animation track, not owned
};

class Light : public Object
{
public:
    explicit Light(const char* szName);

    // Turns the light into an omni light of intensity 1 at vPosition (world space).
    void SetOmni(const Vector3& vPosition, const Vector3& vColor);

    INT m_iType;
    Vector3 m_vColor;
    Vector3 m_vDirection;
    float m_fIntensity;
    float m_fSpotInnerAngle;
    float m_fSpotOuterAngle;
    INT m_iDecay;
    float m_fDecayRadius;
    Vector3 m_vShadowColor;
    float m_fShadowDensity;
};

class Helper : public Object
{
public:
    explicit Helper(const char* szName) : Object(OBJECT_HELPER, szName) {}
};

class Bone : public Object
{
public:
    explicit Bone(const char* szName) : Object(OBJECT_BONE, szName) {}
};

// Base of both material kinds; not polymorphic (see m_iKind).
class Material
{
public:
    Material(INT iKind, const char* szName);

    INT m_iKind;
    String m_Name;
};

// The triangles of one mesh that use one standard material.
class SubMesh
{
public:
    explicit SubMesh(Mesh* pMesh);

    Mesh* m_pMesh;
    List<Triangle*> m_Triangles; // into the mesh's triangle array, in triangle order
};

class StandardMaterial : public Material
{
public:
    explicit StandardMaterial(const char* szName);
    // Gives back one reference of every listed texture and deletes the sub-meshes.
    ~StandardMaterial();

    INT m_iDoubleSided;
    float m_fOpacity;
    float m_fGlossiness;
    float m_fSpecularLevel;
    Vector3 m_vEmissive;
    Vector3 m_vAmbient;
    Vector3 m_vDiffuse;
    Vector3 m_vSpecular;
    List<Texture*> m_Textures;  // file order; the render device owns the textures
    List<SubMesh*> m_SubMeshes; // owned; built by Scene::Resolve
};

class MultiMaterial : public Material
{
public:
    explicit MultiMaterial(const char* szName);

    Array<String> m_SubMaterialNames;
    Array<Material*> m_aSubMaterials; // resolved by name; null where no material has the name
};

class Scene
{
public:
    explicit Scene(RenderDevice* pDevice);
    ~Scene();

    // Loads a .mm model file (the extension is compared in capitals).
    bool Load(const char* szFilename);

    void AddObject(Object* pObj);
    void AddMesh(Mesh* pMesh);
    void AddLight(Light* pLight);
    void AddHelper(Helper* pHelper);
    void AddBone(Bone* pBone);
    void AddMaterial(Material* pMat);
    void AddTexture(Texture* pTex);

    // First match in load order, exact comparison; null when none.
    Object* FindObject(const char* szName);
    Mesh* FindMesh(const char* szName);
    Material* FindMaterial(const char* szName);
    Texture* FindTexture(const char* szName);
    Light* FindLight(const char* szName);
    Helper* FindHelper(const char* szName);
    Bone* FindBone(const char* szName);

    // Turns the names read from the file into pointers, groups triangles by material and
    // computes the world matrices.
    void Resolve();
    // Binds every track of pAnim to the object of the same name.
    void SetAnimation(Animation* pAnim);
    // Brings every animated matrix to fTime (the unit of the animation's keys: milliseconds).
    void Animate(float fTime);

    RenderDevice* GetDevice() const { return m_pDevice; }
    const String& GetName() const { return m_Name; }
    const String& GetPath() const { return m_Path; }
    List<Object*>& GetObjects() { return m_Objects; }
    List<Mesh*>& GetMeshes() { return m_Meshes; }
    List<Material*>& GetMaterials() { return m_Materials; }
    List<Texture*>& GetTextures() { return m_Textures; }
    List<Light*>& GetLights() { return m_Lights; }
    List<Helper*>& GetHelpers() { return m_Helpers; }

protected:
    String m_Name;
    String m_Path;
    List<Object*> m_Objects;
    List<Mesh*> m_Meshes;
    List<Material*> m_Materials;
    List<Texture*> m_Textures;
    List<Light*> m_Lights;
    List<Helper*> m_Helpers;
    List<Bone*> m_Bones;
    RenderDevice* m_pDevice;

private:
    void ResolveMultiMaterials();
    void ResolveMeshMaterials();
    void ResolveParents();
    void ResolveMatrices();
};
