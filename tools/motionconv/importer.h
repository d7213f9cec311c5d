// Reads any model file Assimp reads into the converter's scene: Z-up space, triangulated
// meshes of at most 65,536 vertices, Blinn materials, pictures, lights, the first camera as the
// helpers "Camera01" and "Camera01.Target", and the first animation as engine tracks.
#pragma once

#include <string>
#include <vector>

#include "tools/motionconv/convmodel.h"
#include "tools/motionconv/tracks.h"

struct aiNodeAnim;
struct aiScene;

namespace Conv
{

struct ImportOptions
{
    float fScale = 1.0f; // uniform scale of the whole scene (units)
    float fFps = 0.0f;   // > 0: keys at this fixed rate instead of the source's key times
    char cUp = 0;        // 'y' or 'z': the model's up axis, whatever its file says; 0: the file's
};

struct ImportResult
{
    ModelData model;
    AnimationData animation;
    bool bAnimated = false;
    std::vector<std::string> warnings;
};

// Accuracy of the written tracks against the source, as MatrixDistance.
constexpr float kTrackTolerance = 1e-4f;

// False with a one-line reason (Assimp's own, when Assimp refuses the file).
bool ImportFile(const std::string& path, const ImportOptions& options, ImportResult& result, std::string& error);

// The same from a file's bytes in memory, hint being its extension (its format; Assimp guesses
// from the bytes when it is empty or wrong). Textures the file names are looked for relative to
// the working folder.
bool ImportMemory(const void* pData, size_t size, const std::string& hint, const ImportOptions& options,
                  ImportResult& result, std::string& error);

// The source's local transform of an animated node at a time, with Assimp's interpolation
// (linear position and scale, shortest-arc spherical rotation, the end keys held outside the
// keyed range), in ticks; channels without keys take the node's own transform.
Pose SampleChannel(const aiNodeAnim& channel, const Pose& rest, double fTicks);

// The engine's local matrix of an Assimp node transform (column vectors, transposed).
Matrix FromAssimp(const float* pRowMajorColumnVectors);

// The rotation (as a column-vector 4x4, row-major floats) that turns the file's up axis into +Z
// and its uniform scale: cUp ('y' or 'z') when given, else Z for STL and Y unless the file's
// metadata says otherwise.
void UpAxisConversion(const aiScene& scene, float fScale, float out[16], char cUp = 0);

} // namespace Conv
