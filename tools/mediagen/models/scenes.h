// The show's media by scene, one row each: the texture sets of its materials and its model
// files, each with its builder, its animation files, the morph lists and the material names its
// scene's code looks up. The rows live in tools/mediagen/scenes/, one file per scene.
#pragma once

#include "tools/mediagen/catalog.h"
#include "tools/mediagen/models/model.h"
#include "tools/mediagen/textures/textures.h"

#include <string>
#include <vector>

namespace mediagen::models {

// The pictures of a material: a material named X uses folder/X_<role>.png for each role.
struct TextureSet {
    const char* folder;
    const char* name;
    const char* roles; // any of "dbeg": diffuse, bump, emissive, glow
    textures::Style style;
};

struct AnimationFile {
    std::string path; // "heartbeat/heart_beat.ma"
    AnimationData (*build)();
};

struct ModelFile {
    std::string path; // "heartbeat/heart_open.mm"
    ModelData (*build)();
    std::vector<AnimationFile> animations;
    std::vector<std::vector<std::string>> morphLists; // the meshes of each morph, base first
    std::vector<std::string> materials;               // material names the scene's code looks up
};

struct SceneMedia {
    std::string name; // the show's scene, "HeartBeat"
    std::vector<TextureSet> textures;
    std::vector<ModelFile> models;
};

const SceneMedia& bagsLogoMedia();
const SceneMedia& heartBeatMedia();
const SceneMedia& tunnelMedia();
const SceneMedia& groupMedia();
const SceneMedia& lungsMedia();
const SceneMedia& spineMedia();
const SceneMedia& neuronMedia();

// Every scene in the show's order.
const std::vector<SceneMedia>& sceneTable();

// One generated model file with the names its scene's code looks up.
struct SceneModel {
    std::string path;                      // "heartbeat/heart_open.mm"
    std::vector<std::string> animations;   // paths of the .ma files bound to it
    std::vector<std::string> morphTargets; // meshes the scene hides (targets 1 and up)
    std::vector<std::vector<std::string>> morphLists;
    std::vector<std::string> materials; // material names the scene's code looks up
};
// The model files of every scene, in the table's order.
const std::vector<SceneModel>& sceneModels();

ModelData buildModel(const std::string& path);
AnimationData buildAnimation(const std::string& path);

std::vector<MediaFile> modelFiles(); // .mm, .ma, texture PNGs and their 8-bit TGA copies

} // namespace mediagen::models
