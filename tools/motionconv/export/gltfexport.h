// What one export of a loaded engine scene to glTF shares while it builds the document: the
// scene, the document, and which node, material and texture each engine object became.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/motion/core/animation.h"
#include "game/motion/core/scene.h"
#include "tools/motionconv/export/document.h"

namespace Conv
{

struct GltfExport
{
    GltfExport(Scene& engineScene, Animation* pAnimation, bool bBinaryFile, const std::filesystem::path& outputPath,
               std::vector<std::string>& warningList)
        : scene(engineScene),
          pAnim(pAnimation),
          bBinary(bBinaryFile),
          output(outputPath),
          warnings(warningList)
    {
    }

    Scene& scene;
    Animation* pAnim; // NULL without an animation
    bool bBinary;     // .glb: pictures go into the buffer, else into files beside
    std::filesystem::path output;
    std::vector<std::string>& warnings;

    Document doc;
    std::vector<Object*> objects; // the nodes, in order
    std::map<const Object*, int> nodeOf;
    std::vector<int> roots;                            // the nodes without a parent
    std::map<const Material*, int> materialOf;         // standard materials only
    std::map<std::string, int> textures;               // picture file (and its use) to texture; -1: unreadable
    std::map<std::string, std::vector<uint8_t>> files; // pictures beside a .gltf, by name
    int lensNode = -1;                                 // the camera's lens, when the scene has a camera
    float fExtent = 1.0f;
};

// The whole document: materials, nodes with their meshes and lights, the camera, the animation.
void BuildGltf(GltfExport& e);

} // namespace Conv
