// Writes an engine model (and its animation) as glTF 2.0: binary (.glb) or text (.gltf with its
// .bin and pictures beside it). What is written is what the engine's loaders read and its
// animation player plays, turned Y-up.
#pragma once

#include <string>
#include <vector>

namespace Conv
{

// The largest distance (MatrixDistance) the written animation may stray from the engine's
// playback between its samples.
constexpr float kExportTolerance = 1e-5f;

// False with a one-line reason; nothing is written then.
bool ExportGltf(const std::string& model, const std::string& animation, const std::string& output,
                std::vector<std::string>& warnings, std::string& error);

} // namespace Conv
