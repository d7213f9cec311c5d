// Reader of the ASCII model files (.mm, "MotionModelASCII", version 107).
#pragma once

#include <string>

#include "wintypes.h"
#include "game/motion/core/motionfile.h"

class Mesh;
class Object;
class Scene;
class StandardMaterial;

class LoaderMM : public MotionFile
{
public:
    LoaderMM();

    // Reads the file into pScene and resolves its names. On failure what was read before the
    // failing block stays in the scene, unresolved.
    bool Load(Scene* pScene, const char* szFilename);

private:
    bool ReadSignature(const char* szFilename);
    bool ReadBlock(const char* szHeader);
    bool ReadObjectHead(Object* pObj);
    bool ReadHelper();
    bool ReadBone();
    bool ReadMesh();
    bool ReadMeshGeometry(Mesh* pMesh);
    bool ReadTriangles(Mesh* pMesh);
    bool ReadVertices(Mesh* pMesh);
    bool ReadLight();
    bool ReadMaterial();
    bool ReadTextures(StandardMaterial* pMat, int iNumTextures);
    bool ReadMultiMaterial();

    Scene* m_pScene;
    std::string m_Folder; // texture names are relative to the model file
};
