/*
 * Reads a model file into a Scene. Load records the file's folder, checks the signature and
 * version, then hands each block header to ReadBlock, which dispatches to the reader for that kind
 * of block and skips the rest. Each reader builds its object from the MotionFile line readers and
 * adds it to the scene only when every field has been read. A failing object is deleted and stops
 * the load. Meshes are also checked for index ranges and rewound when their matrix mirrors. They
 * then get face normals, bounds and tangent frames before joining the scene, and Scene::Resolve
 * runs only after a complete read.
 */
#include "game/motion/core/loadmm.h"

#include <cstring>
#include <vector>

#include "game/motion/core/mesh.h"
#include "game/motion/core/renderdevice.h"
#include "game/motion/core/scene.h"
#include "game/motion/core/texture.h"
#include "game/utils/math/geometry.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

namespace
{

constexpr int kModelVersion = 107;

// Indices are stored in 16 bits; a larger one would silently name another vertex.
constexpr int kMaxIndex = 0xFFFF;

// (r1 x r2) . r3 < 0: the matrix turns the object inside out, and so does its triangles' winding.
bool IsMirroring(const Matrix& mat)
{
    const Vector3 r1(mat.m[0], mat.m[1], mat.m[2]);
    const Vector3 r2(mat.m[4], mat.m[5], mat.m[6]);
    const Vector3 r3(mat.m[8], mat.m[9], mat.m[10]);
    return Dot(Cross(r1, r2), r3) < 0.0f;
}

} // namespace

LoaderMM::LoaderMM() : m_pScene(NULL) {}

bool LoaderMM::Load(Scene* pScene, const char* szFilename)
{
    ASSERT(pScene != NULL);
    ASSERT(szFilename != NULL);
    m_pScene = pScene;

    // The folder is never longer than the whole name, so a buffer of that length plus a terminator
    // is enough. The assignment from c_str() stops at the first zero and drops the unused rest.
    std::string folder(std::strlen(szFilename) + 1, '\0');
    SplitPath(szFilename, folder.data(), NULL, NULL);
    m_Folder = folder.c_str();

    if (!Open(szFilename))
    {
        PrintMessage("Motion Error: file \"%s\" not found.\n", szFilename);
        return false;
    }
    if (!ReadSignature(szFilename))
    {
        Close();
        return false;
    }

    char szHeader[MOTION_LINE_SIZE + 1];
    bool bOk = true;
    // Every header goes to ReadBlock, which skips unknown blocks, so only a known block that fails
    // ends the loop early; its header stays in szHeader for the message.
    while (bOk && !AtEnd())
    {
        ReadHeaderLine(szHeader);
        bOk = ReadBlock(szHeader);
    }
    Close();

    if (!bOk)
    {
        PrintMessage("Motion Error: loading block \"%s\" failed.\n", szHeader);
        return false;
    }
    // Resolve is called once, after the last block; the early return above skips it.
    m_pScene->Resolve();
    return true;
}

bool LoaderMM::ReadSignature(const char* szFilename)
{
    char szWord[MOTION_LINE_SIZE + 1];
    if (!ReadPattern(1, "%254s\n", szWord) || std::strcmp(szWord, "MotionModelASCII") != 0)
    {
        PrintMessage("Motion Error: file \"%s\" has an invalid Motion Model signature.\n", szFilename);
        return false;
    }
    int iVersion = 0;
    if (!ReadFreeLine() || !ReadPattern(1, "\tVersion: %d\n", &iVersion) || iVersion != kModelVersion)
    {
        PrintMessage("Motion Error: file \"%s\" has an invalid Motion Model version.\n", szFilename);
        return false;
    }
    // Three lines of comment; a file may end after them with no blocks at all.
    for (int i = 0; i < 3 && !AtEnd(); i++)
        ReadFreeLine();
    return true;
}

bool LoaderMM::ReadBlock(const char* szHeader)
{
    if (std::strcmp(szHeader, "Mesh{") == 0)
        return ReadMesh();
    if (std::strcmp(szHeader, "Material{") == 0)
        return ReadMaterial();
    if (std::strcmp(szHeader, "MultiMaterial{") == 0)
        return ReadMultiMaterial();
    if (std::strcmp(szHeader, "Helper{") == 0)
        return ReadHelper();
    if (std::strcmp(szHeader, "Light{") == 0)
        return ReadLight();
    if (std::strcmp(szHeader, "Bone{") == 0)
        return ReadBone();
    // Unknown blocks are skipped and count as read, so a file with extra block kinds still loads.
    SkipBlock();
    return true;
}

// Name, parent name, a free line and the four rows of the local matrix; the fourth column is not
// in the file.
bool LoaderMM::ReadObjectHead(Object* pObj)
{
    char szName[MOTION_LINE_SIZE + 1];
    if (!ReadQuotedLine(szName))
        return false;
    pObj->m_Name = szName;
    if (!ReadQuotedLine(szName))
        return false;
    pObj->m_ParentName = szName;
    if (!ReadFreeLine())
        return false;
    // Row r fills m[4r] to m[4r+2], so row 3 lands in m[12] to m[14]; m[3], m[7], m[11] and m[15]
    // keep whatever they held before.
    float* m = pObj->m_LocalMatrix.m;
    for (int iRow = 0; iRow < 4; iRow++)
        if (!ReadPattern(3, "\t%f %f %f\n", &m[4 * iRow], &m[4 * iRow + 1], &m[4 * iRow + 2]))
            return false;
    return true;
}

bool LoaderMM::ReadHelper()
{
    // Built with an empty name, which ReadObjectHead replaces; the helper reaches the scene only
    // if the whole head reads.
    Helper* pHelper = TRACKED_NEW Helper("");
    if (!ReadObjectHead(pHelper))
    {
        delete pHelper;
        return false;
    }
    ReadClosingLine();
    m_pScene->AddHelper(pHelper);
    return true;
}

bool LoaderMM::ReadBone()
{
    Bone* pBone = TRACKED_NEW Bone("");
    if (!ReadObjectHead(pBone))
    {
        delete pBone;
        return false;
    }
    ReadClosingLine();
    m_pScene->AddBone(pBone);
    return true;
}

bool LoaderMM::ReadMesh()
{
    Mesh* pMesh = TRACKED_NEW Mesh("");
    // On failure the mesh is deleted together with any arrays ReadTriangles or ReadVertices
    // already allocated, because its destructor frees them.
    if (!ReadObjectHead(pMesh) || !ReadMeshGeometry(pMesh))
    {
        delete pMesh;
        return false;
    }

    // Swapping the first and third corners reverses each triangle's winding, undoing the reversal
    // the mirroring matrix causes. It is done before ComputeFaceNormals so the normals follow the
    // restored order.
    if (IsMirroring(pMesh->m_LocalMatrix))
        for (DWORD i = 0; i < pMesh->m_dwNumTriangles; i++)
            std::swap(pMesh->m_pTriangles[i].i0, pMesh->m_pTriangles[i].i2);
    pMesh->ComputeFaceNormals();
    pMesh->ComputeBounds();
    // ComputeTangentFrames reads the face normals, so it must come after ComputeFaceNormals.
    pMesh->ComputeTangentFrames();
    m_pScene->AddMesh(pMesh);
    return true;
}

bool LoaderMM::ReadMeshGeometry(Mesh* pMesh)
{
    char szMaterial[MOTION_LINE_SIZE + 1];
    if (!ReadQuotedLine(szMaterial))
        return false;
    pMesh->m_MaterialName = szMaterial;

    int iChannels = 0;
    if (!ReadPattern(1, "\tNumTexChannels: %d\n", &iChannels))
        return false;
    // Only 0 or 1 passes; 2 and any negative count are refused with the same message.
    if (iChannels != 0 && iChannels != 1)
    {
        PrintMessage("Motion Error: mesh \"%s\" has more than 1 texture channel per-vertex.\n", pMesh->m_Name.CStr());
        return false;
    }
    pMesh->m_iTexChannels = iChannels;

    // Triangles come before vertices in the file, so their indices can be checked against the
    // vertex count only once both are read, which the loop below does.
    if (!ReadTriangles(pMesh) || !ReadVertices(pMesh))
        return false;
    ReadClosingLine();

    // Only now is the vertex count known; every corner must name one of the vertices.
    for (DWORD i = 0; i < pMesh->m_dwNumTriangles; i++)
    {
        const Triangle& tri = pMesh->m_pTriangles[i];
        // With 3 vertices, for example, index 3 is refused while 0 to 2 pass; ReadTriangles has
        // already made sure each index fits in 16 bits.
        if (tri.i0 >= pMesh->m_dwNumVertices || tri.i1 >= pMesh->m_dwNumVertices || tri.i2 >= pMesh->m_dwNumVertices)
        {
            PrintMessage("Motion Error: mesh \"%s\" has a vertex index out of range.\n", pMesh->m_Name.CStr());
            return false;
        }
    }
    return true;
}

bool LoaderMM::ReadTriangles(Mesh* pMesh)
{
    int iCount = 0;
    if (!ReadPattern(1, "\tTriangles: %d\n", &iCount) || !IsPlausibleCount(iCount))
        return false;
    pMesh->m_dwNumTriangles = static_cast<DWORD>(iCount);
    // Both arrays are sized for the full count before any line is read. m_pFaceNormals is only
    // sized here and is filled later by ComputeFaceNormals.
    pMesh->m_pTriangles = TRACKED_NEW Triangle[pMesh->m_dwNumTriangles];
    pMesh->m_pFaceNormals = TRACKED_NEW Vector3[pMesh->m_dwNumTriangles];
    for (DWORD i = 0; i < pMesh->m_dwNumTriangles; i++)
    {
        INT aiFields[4];
        if (!ReadNumberLine(4, aiFields, 0, NULL))
            return false;
        // The sub-material index gets no range check, and its cast to WORD keeps the low 16 bits,
        // so -1 becomes 65535.
        const INT i0 = aiFields[0], i1 = aiFields[1], i2 = aiFields[2], iSub = aiFields[3];
        // Checked before the cast to WORD, which would otherwise turn 65536 into 0 and name the
        // first vertex.
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 > kMaxIndex || i1 > kMaxIndex || i2 > kMaxIndex)
        {
            PrintMessage("Motion Error: mesh \"%s\" has a vertex index out of range.\n", pMesh->m_Name.CStr());
            return false;
        }
        // An out-of-range sub-material index is allowed: the triangle joins no sub-mesh.
        pMesh->m_pTriangles[i] =
            Triangle{static_cast<WORD>(i0), static_cast<WORD>(i1), static_cast<WORD>(i2), static_cast<WORD>(iSub)};
    }
    return true;
}

bool LoaderMM::ReadVertices(Mesh* pMesh)
{
    int iCount = 0;
    if (!ReadPattern(1, "\tVertices: %d\n", &iCount) || !IsPlausibleCount(iCount))
        return false;
    pMesh->m_dwNumVertices = static_cast<DWORD>(iCount);
    pMesh->m_pVertices = TRACKED_NEW Vertex[pMesh->m_dwNumVertices];
    pMesh->m_piVertexTags = TRACKED_NEW INT[pMesh->m_dwNumVertices];
    for (DWORD i = 0; i < pMesh->m_dwNumVertices; i++)
    {
        // Position, normal, colour and texture coordinates, in the order of Vertex.
        float af[11];
        // Each line holds one integer tag, kept in m_piVertexTags, followed by 11 floats.
        if (!ReadNumberLine(1, &pMesh->m_piVertexTags[i], 11, af))
            return false;
        pMesh->m_pVertices[i] = Vertex{af[0], af[1], af[2], af[3], af[4], af[5], af[6], af[7], af[8], af[9], af[10]};
    }
    return true;
}

bool LoaderMM::ReadLight()
{
    Light* pLight = TRACKED_NEW Light("");
    char szType[MOTION_LINE_SIZE + 1], szDecay[MOTION_LINE_SIZE + 1];
    // The chain stops at the first read that fails, so szType and szDecay hold read text only when
    // bOk is true, the only case in which they are compared.
    const bool bOk =
        ReadObjectHead(pLight) && ReadQuotedLine(szType) &&
        ReadPattern(3, "\tColor: %f %f %f\n", &pLight->m_vColor.x, &pLight->m_vColor.y, &pLight->m_vColor.z) &&
        ReadPattern(3, "\tDirection: %f %f %f\n", &pLight->m_vDirection.x, &pLight->m_vDirection.y,
                    &pLight->m_vDirection.z) &&
        ReadPattern(1, "\tIntensity: %f\n", &pLight->m_fIntensity) &&
        ReadPattern(1, "\tSpotInnerAngle: %f\n", &pLight->m_fSpotInnerAngle) &&
        ReadPattern(1, "\tSpotOuterAngle: %f\n", &pLight->m_fSpotOuterAngle) && ReadFreeLine() &&
        ReadQuotedLine(szDecay) && ReadPattern(1, "\tDecayRadius: %f\n", &pLight->m_fDecayRadius) &&
        ReadPattern(3, "\tShadowColor: %f %f %f\n", &pLight->m_vShadowColor.x, &pLight->m_vShadowColor.y,
                    &pLight->m_vShadowColor.z) &&
        ReadPattern(1, "\tShadowDensity: %f\n", &pLight->m_fShadowDensity);
    if (!bOk)
    {
        delete pLight;
        return false;
    }
    ReadClosingLine();

    // Unknown words leave the values as constructed.
    if (std::strcmp(szType, "LIGHT_OMNI") == 0)
        pLight->m_iType = LIGHT_OMNI;
    else if (std::strcmp(szType, "LIGHT_SPOT") == 0)
        pLight->m_iType = LIGHT_SPOT;
    if (std::strcmp(szDecay, "DECAY_NONE") == 0)
        pLight->m_iDecay = DECAY_NONE;
    else if (std::strcmp(szDecay, "DECAY_INVERSE") == 0)
        pLight->m_iDecay = DECAY_INVERSE;
    else if (std::strcmp(szDecay, "DECAY_INVERSE_SQUARE") == 0)
        pLight->m_iDecay = DECAY_INVERSE_SQUARE;
    m_pScene->AddLight(pLight);
    return true;
}

bool LoaderMM::ReadMaterial()
{
    char szName[MOTION_LINE_SIZE + 1];
    if (!ReadQuotedLine(szName))
        return false;
    // The material is built only after its name is read. A later failure deletes it, but textures
    // that ReadTextures already added to the scene stay there.
    StandardMaterial* pMat = TRACKED_NEW StandardMaterial(szName);
    int iNumTextures = 0;
    const bool bOk =
        ReadPattern(1, "\tDoubleSided: %d\n", &pMat->m_iDoubleSided) &&
        ReadPattern(1, "\tOpacity: %f\n", &pMat->m_fOpacity) &&
        ReadPattern(1, "\tGlossiness: %f\n", &pMat->m_fGlossiness) &&
        ReadPattern(1, "\tSpecularLevel: %f\n", &pMat->m_fSpecularLevel) &&
        ReadPattern(3, "\tEmissive: %f %f %f\n", &pMat->m_vEmissive.x, &pMat->m_vEmissive.y, &pMat->m_vEmissive.z) &&
        ReadPattern(3, "\tAmbient: %f %f %f\n", &pMat->m_vAmbient.x, &pMat->m_vAmbient.y, &pMat->m_vAmbient.z) &&
        ReadPattern(3, "\tDiffuse: %f %f %f\n", &pMat->m_vDiffuse.x, &pMat->m_vDiffuse.y, &pMat->m_vDiffuse.z) &&
        ReadPattern(3, "\tSpecular: %f %f %f\n", &pMat->m_vSpecular.x, &pMat->m_vSpecular.y, &pMat->m_vSpecular.z) &&
        ReadPattern(1, "\tTextures: %d\n", &iNumTextures) && IsPlausibleCount(iNumTextures) &&
        ReadTextures(pMat, iNumTextures);
    if (!bOk)
    {
        delete pMat;
        return false;
    }
    ReadClosingLine();
    m_pScene->AddMaterial(pMat);
    return true;
}

// Each texture is requested from the device once per scene: a name the scene already lists is
// shared without a new reference.
bool LoaderMM::ReadTextures(StandardMaterial* pMat, int iNumTextures)
{
    for (int i = 0; i < iNumTextures; i++)
    {
        char szRole[MOTION_LINE_SIZE + 1], szFile[MOTION_LINE_SIZE + 1];
        if (!ReadQuotedPair(szRole, szFile))
            return false;
        // A path is the model's folder plus the listed name, so the same file named by two
        // materials of one scene gives one texture. A texture the device cannot create fails the
        // material and with it the whole load.
        const std::string path = m_Folder + szFile;
        Texture* pTexture = m_pScene->FindTexture(path.c_str());
        if (pTexture == NULL)
        {
            pTexture = m_pScene->GetDevice()->CreateTexture(path.c_str());
            if (pTexture == NULL)
            {
                PrintMessage("Motion Error: failed loading texture \"%s\".\n", path.c_str());
                return false;
            }
            m_pScene->AddTexture(pTexture);
        }
        pMat->m_Textures.PushBack(pTexture);
    }
    return true;
}

bool LoaderMM::ReadMultiMaterial()
{
    char szName[MOTION_LINE_SIZE + 1];
    int iCount = 0;
    // At least one sub-material: the name arrays cannot be empty.
    if (!ReadQuotedLine(szName) || !ReadPattern(1, "\tNumSubMaterials: %d\n", &iCount) || iCount < 1 ||
        !IsPlausibleCount(iCount))
        return false;

    MultiMaterial* pMulti = TRACKED_NEW MultiMaterial(szName);
    pMulti->m_SubMaterialNames.TrackStorage();
    pMulti->m_aSubMaterials.TrackStorage();
    pMulti->m_SubMaterialNames.Resize(static_cast<DWORD>(iCount));
    pMulti->m_aSubMaterials.Resize(static_cast<DWORD>(iCount));
    // Only the names are read from the file; every sub-material pointer starts null.
    pMulti->m_aSubMaterials.Fill(NULL);
    bool bOk = true;
    // The loop stops at the first name line that fails, and the partly filled multi-material is
    // deleted below.
    for (DWORD i = 0; bOk && i < pMulti->m_SubMaterialNames.Size(); i++)
    {
        bOk = ReadQuotedLine(szName);
        if (bOk)
            pMulti->m_SubMaterialNames[i] = szName;
    }
    if (!bOk)
    {
        delete pMulti;
        return false;
    }
    ReadClosingLine();
    m_pScene->AddMaterial(pMulti);
    return true;
}
