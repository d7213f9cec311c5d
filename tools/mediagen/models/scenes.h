// The show's eight models, their nine animation files and the textures their materials name.
#pragma once

#include "tools/mediagen/catalog.h"
#include "tools/mediagen/models/model.h"

#include <string>
#include <vector>

namespace mediagen::models {

// One generated model file with the names its scene's code looks up.
struct SceneModel {
    std::string path;                       // "heartbeat/heart_open.mm"
    std::vector<std::string> animations;    // paths of the .ma files bound to it
    std::vector<std::string> morphTargets;  // meshes the scene hides (targets 1 and up)
    std::vector<std::vector<std::string>> morphLists;
    std::vector<std::string> materials;     // material names the scene's code looks up
};
const std::vector<SceneModel>& sceneModels();

ModelData buildModel(const std::string& path);
AnimationData buildAnimation(const std::string& path);

std::vector<MediaFile> modelFiles();  // .mm, .ma, texture PNGs and their 8-bit TGA copies

} // namespace mediagen::models
