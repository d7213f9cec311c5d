/*
 * Indexes the per-scene media rows and turns them into generated files. sceneTable builds the
 * scene list once; sceneModels flattens its model files into SceneModel records; buildModel and
 * buildAnimation find a file by path with a linear scan, take the first match and throw
 * std::out_of_range for unknown paths. modelFiles returns lazy producers for every model,
 * animation and texture; each texture picture is rendered once per PNG/TGA pair through a
 * SharedPicture both producers hold.
 */
#include "tools/mediagen/models/scenes.h"

#include <memory>
#include <mutex>
#include <stdexcept>

namespace mediagen::models {

namespace {

using textures::Role;

// A picture wanted by several files, made by whichever asks first (the files may be made on
// different threads) and dropped once every user has had it; asked again, it is made again.
class SharedPicture {
public:
    SharedPicture(std::function<Image()> make, int users) : m_make(std::move(make)), m_users(users) { }

    // Under the lock, the first caller renders and every caller gets a copy; when the count
    // reaches zero the picture is freed, and any later call renders it again. If m_make throws,
    // nothing is stored and the count is unchanged.
    Image take()
    {
        std::lock_guard lock(m_mutex);
        if (!m_picture)
            m_picture = std::make_unique<Image>(m_make());
        Image copy = *m_picture;
        if (--m_users <= 0)
            m_picture.reset();
        return copy;
    }

private:
    std::mutex m_mutex;
    std::function<Image()> m_make;
    std::unique_ptr<Image> m_picture;
    int m_users;
};

// Concatenates each list minus its base entry, e.g. {{"a", "a1", "a2"}, {"b", "b1"}} gives {"a1",
// "a2", "b1"}.
std::vector<std::string> allButFirst(const std::vector<std::vector<std::string>>& lists)
{
    std::vector<std::string> out;
    for (const auto& l : lists)
        out.insert(out.end(), l.begin() + 1, l.end());
    return out;
}

const ModelFile& modelFile(const std::string& path)
{
    for (const SceneMedia& scene : sceneTable())
        for (const ModelFile& m : scene.models)
            if (m.path == path)
                return m;
    throw std::out_of_range("no model file " + path);
}

const AnimationFile& animationFile(const std::string& path)
{
    for (const SceneMedia& scene : sceneTable())
        for (const ModelFile& m : scene.models)
            for (const AnimationFile& a : m.animations)
                if (a.path == path)
                    return a;
    throw std::out_of_range("no animation file " + path);
}

} // namespace

const std::vector<SceneMedia>& sceneTable()
{
    // A function-local static is built once, on first call, even with several threads calling.
    static const std::vector<SceneMedia> table = {
        bagsLogoMedia(), heartBeatMedia(), tunnelMedia(), groupMedia(), lungsMedia(), spineMedia(), neuronMedia()};
    return table;
}

const std::vector<SceneModel>& sceneModels()
{
    static const std::vector<SceneModel> models = [] {
        std::vector<SceneModel> out;
        for (const SceneMedia& scene : sceneTable()) {
            for (const ModelFile& m : scene.models) {
                // Aggregate order: path, animations (filled just below), morph targets, morph
                // lists, materials.
                SceneModel s{m.path, {}, allButFirst(m.morphLists), m.morphLists, m.materials};
                for (const AnimationFile& a : m.animations)
                    s.animations.push_back(a.path);
                out.push_back(std::move(s));
            }
        }
        return out;
    }();
    return models;
}

ModelData buildModel(const std::string& path) { return modelFile(path).build(); }

AnimationData buildAnimation(const std::string& path) { return animationFile(path).build(); }

std::vector<MediaFile> modelFiles()
{
    std::vector<MediaFile> out;
    for (const SceneMedia& scene : sceneTable())
        for (const ModelFile& m : scene.models)
            out.push_back({m.path, [build = m.build] { return writeModel(build()); }});
    for (const SceneMedia& scene : sceneTable())
        for (const ModelFile& m : scene.models)
            for (const AnimationFile& a : m.animations)
                out.push_back({a.path, [build = a.build] { return writeAnimation(build()); }});
    // Each texture picture is made once and written twice: as the PNG the materials name and as
    // its 8-bit TGA copy for the software renderer.
    for (const SceneMedia& scene : sceneTable()) {
        for (const TextureSet& t : scene.textures) {
            for (const char* r = t.roles; *r; ++r) {
                // Any role letter other than d, b or e becomes Glow.
                Role role = *r == 'd' ? Role::Diffuse
                    : *r == 'b'       ? Role::Bump
                    : *r == 'e'       ? Role::Emissive
                                      : Role::Glow;
                textures::Style style = t.style;
                auto picture =
                    std::make_shared<SharedPicture>([style, role] { return textures::render(style, role); }, 2);
                // A folder "f", set "n" and role 'd' give "f/n_d", so the file names carry the
                // role letter rather than its name.
                const std::string base = std::string(t.folder) + "/" + t.name + "_" + *r;
                out.push_back({base + ".png", [picture, role] { return textures::encodePng(picture->take(), role); }});
                out.push_back({base + ".tga", [picture] { return textures::encodeTga(picture->take()); }});
            }
        }
    }
    return out;
}

} // namespace mediagen::models
