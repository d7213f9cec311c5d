// Writing a converted scene: every file goes first into a scratch folder beside the output,
// the engine's own loaders read the model and the animation back from there, and only then are
// the files renamed into place. A failure anywhere leaves the output folder as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "tools/motionconv/convmodel.h"

class Animation;
class Scene;

namespace Conv
{

struct OutputFiles
{
    std::string model;     // .mm path
    std::string animation; // .ma path, empty for none
};

// False with a one-line reason; the engine's own messages, when it refuses what was written,
// are on standard output before it.
bool WriteScene(const ModelData& model, const AnimationData* pAnimation, const OutputFiles& files, std::string& error);

// Loads a model (and its animation, if given) with the engine's loaders on a render device that
// draws nothing and checks only that each texture is a picture; calls visit with the loaded
// scene. False when the engine refuses either file.
bool LoadWithEngine(const std::string& model, const std::string& animation,
                    const std::function<void(Scene&, Animation*)>& visit);

// A scratch folder beside an output (so its files rename into place), removed with everything
// in it when the object goes. Path() is empty when the folder cannot be made.
class OutputScratch
{
public:
    explicit OutputScratch(const std::filesystem::path& beside);
    ~OutputScratch();
    OutputScratch(const OutputScratch&) = delete;
    OutputScratch& operator=(const OutputScratch&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};

// Renames a written file to its place; across file systems, copies it beside the target first.
// False with a one-line reason.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

} // namespace Conv
