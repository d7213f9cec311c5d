// The converter's in-memory scene: what a model file (.mm, version 107) and an animation file
// (.ma, version 100) hold, plus the pictures the materials name, and the writers of both text
// formats. Matrices follow the engine: row vectors, translation in the fourth row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/utils/math/mathdefs.h"

namespace Conv
{

struct ObjectHead
{
    std::string name;
    std::string parent; // empty for a root
    Matrix local;
};

struct MeshData : ObjectHead
{
    std::string material; // standard or multi-material name; empty for none
    bool bTexCoords = false;
    std::vector<Vertex> vertices;
    std::vector<Triangle> triangles; // 16-bit indices: at most 65,536 vertices a mesh, any number a model
};

struct MaterialData
{
    std::string name;
    int iDoubleSided = 0;
    float fOpacity = 1.0f, fGlossiness = 0.3f, fSpecularLevel = 0.5f;
    Vector3 vEmissive{0.0f}, vAmbient{0.05f}, vDiffuse{1.0f}, vSpecular{1.0f};
    std::vector<std::string> textures; // file names relative to the model's folder
};

struct MultiMaterialData
{
    std::string name;
    std::vector<std::string> subMaterials;
};

struct LightData : ObjectHead
{
    int iType = 0; // LIGHT_OMNI or LIGHT_SPOT
    Vector3 vColor{1.0f}, vDirection{0.0f, 0.0f, -1.0f};
    float fIntensity = 1.0f, fSpotInner = 0.0f, fSpotOuter = 0.0f;
    int iDecay = 0; // DECAY_NONE, DECAY_INVERSE, DECAY_INVERSE_SQUARE
    float fDecayRadius = 0.0f;
};

// A picture to write beside the model: 8-bit RGBA, rows top first.
struct Picture
{
    std::string file; // PNG name relative to the model's folder
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

struct ModelData
{
    std::vector<MaterialData> materials;
    std::vector<MultiMaterialData> multiMaterials;
    std::vector<MeshData> meshes;
    std::vector<LightData> lights;
    std::vector<ObjectHead> helpers;
    std::vector<Picture> pictures;
};

struct TrackData
{
    std::string name;
    std::vector<Key> keys; // strictly increasing times, milliseconds
};

struct AnimationData
{
    float fLength = 0.0f; // milliseconds
    std::vector<TrackData> tracks;
};

// Model and animation text as the engine's loaders read them, in exact digits. A name with a
// double quote or a line break, or longer than 200 characters, is refused with a
// std::runtime_error (SafeName makes any name writable).
std::string WriteModel(const ModelData& model);
std::string WriteAnimation(const AnimationData& anim);

// A name the model file can hold: quotes and control characters become '_', and it is cut to
// 200 characters.
std::string SafeName(const std::string& name);

// Whether a mesh name ends in "_morph" and two or more digits other than "01": a shape the
// show blends into its "_morph01" base and never draws itself.
bool IsMorphShape(const std::string& name);

// The vertex count the Direct3D renderer puts in one buffer: every mesh but the morph shapes.
size_t DrawnVertices(const ModelData& model);

} // namespace Conv
