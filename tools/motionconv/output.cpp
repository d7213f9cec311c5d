/*
 * Writes a converted scene and makes the engine read it back before any final file is replaced.
 * WriteScene puts the model, a PNG and a TGA for each picture, and the animation into a scratch
 * folder beside the model. It then loads them with LoadWithEngine, compares the result through
 * SameAsWritten, and only then moves each file into place with MoveIntoPlace. The load runs on
 * CheckDevice, which draws nothing and whose textures only check that their file decodes, under
 * QuietApplication.
 */
#include "tools/motionconv/output.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/renderdevice.h"
#include "game/motion/core/scene.h"
#include "game/motion/core/texture.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "game/utils/system/mem.h"
#include "tools/motionconv/pictures.h"

namespace Conv
{
namespace
{

namespace fs = std::filesystem;

// A texture that "loads" when its file decodes as a picture.
class CheckTexture final : public Texture
{
public:
    explicit CheckTexture(RenderDevice* pDevice) : Texture(pDevice) {}
    // Decodes the whole picture only to learn whether it can be read, then drops it; the loaders
    // see a 1x1 texture with one level and no surface.
    bool Load(const char* szFilename) override
    {
        Picture picture;
        std::string reason;
        m_bLoaded = DecodePictureFile(szFilename, picture, reason);
        if (!m_bLoaded)
            std::printf("motionconv: texture \"%s\" cannot be read: %s\n", szFilename, reason.c_str());
        return m_bLoaded;
    }
    void Unload() override { m_bLoaded = false; }
    bool IsLoaded() override { return m_bLoaded; }
    DWORD GetWidth(DWORD) override { return 1; }
    DWORD GetHeight(DWORD) override { return 1; }
    BYTE* GetPalette() override { return NULL; }
    DWORD GetNumLevels() override { return 1; }
    Surface* GetSurface(DWORD) override { return NULL; }
    DWORD Reserved1(DWORD) override { return 0; }
    void Reserved2() override {}

private:
    bool m_bLoaded = false;
};

class CheckTextureFactory : public ResourceFactory
{
public:
    Resource* Create() override { return TRACKED_NEW CheckTexture(m_pDevice); }
    void Destroy(Resource* pRes) override { delete static_cast<CheckTexture*>(pRes); }
    RenderDevice* m_pDevice = NULL;
};

// Built before the device and destroyed after it: the device destroys its textures itself.
struct CheckFactoryHolder
{
    CheckTextureFactory m_CheckFactory;
};

// A render device that draws nothing: enough for the loaders.
class CheckDevice : private CheckFactoryHolder, public RenderDevice
{
public:
    // Replaces whatever factory is registered for textures with the check factory, so each texture
    // the loaders make is a CheckTexture. The factory is given this device first, since Create
    // passes it on.
    explicit CheckDevice(ApplicationD3D* pApp) : RenderDevice(DEVICE_SOFTWARE, pApp)
    {
        m_CheckFactory.m_pDevice = this;
        m_ResourceManager.UnregisterType(TEXTURE_TYPE_ID);
        m_ResourceManager.RegisterType(TEXTURE_TYPE_ID, "Texture", &m_CheckFactory);
    }
    // Render states are kept, so a state that was set can be read back; every other call below
    // draws nothing.
    void SetRenderState(DWORD dwState, DWORD dwValue) override { StoreRenderState(dwState, dwValue); }
    DWORD GetRenderState(DWORD dwState) override { return LoadRenderState(dwState); }
    void SetMaterial(Material*) override {}
    void SetTexture(Texture*) override {}
    void SetWorld(const Matrix*) override {}
    void SetView(const Matrix*) override {}
    void SetProj(const Matrix*) override {}
    void SetCameraPosition(const Vector3&) override {}
    void SetViewport(DWORD, DWORD, DWORD, DWORD) override {}
    void Clear(DWORD) override {}
    void ClearZ(float) override {}
    void Present() override {}
    bool BeginScene() override { return true; }
    void EndScene() override {}
    bool RenderScene(Scene*) override { return true; }
};

// True only when opening, writing and closing all succeeded; after a failed open the stream stays
// failed through the write and the close.
bool WriteFile(const fs::path& path, const void* pData, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(pData), static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

bool WriteFile(const fs::path& path, const std::string& text)
{
    return WriteFile(path, text.data(), text.size());
}
bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    return WriteFile(path, bytes.data(), bytes.size());
}

// Sends standard output and error to /dev/null from construction until Restore.
class OutputSilencer
{
public:
    // Flushing first sends text already buffered to the real outputs, not to /dev/null. If
    // /dev/null cannot be opened, the outputs stay as they were.
    OutputSilencer()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_iOut = dup(1);
        m_iErr = dup(2);
        const int iNull = open("/dev/null", O_WRONLY);
        if (iNull >= 0)
        {
            dup2(iNull, 1);
            dup2(iNull, 2);
            close(iNull);
        }
    }
    // Flushes text written while silenced into /dev/null before the saved descriptors return; they
    // are then set to -1, so a second call does nothing.
    void Restore()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        if (m_iOut >= 0)
            dup2(m_iOut, 1), close(m_iOut);
        if (m_iErr >= 0)
            dup2(m_iErr, 2), close(m_iErr);
        m_iOut = m_iErr = -1;
    }

private:
    int m_iOut = -1, m_iErr = -1;
};

// The application the device needs, made without its greeting or the display system's
// complaints: the loaders use no window. The silencer is built first, as the first base.
class QuietApplication : private OutputSilencer, public ApplicationD3D
{
public:
    // Restoring in the body silences only the construction of the ApplicationD3D base; its later
    // output, its destruction included, reaches the real outputs.
    QuietApplication() { Restore(); }
};

// The same objects, meshes and sizes as were written: a line the loader skipped would lose one.
bool SameAsWritten(Scene& scene, const ModelData& model)
{
    // Materials are counted against materials plus multi-materials, as WriteModel writes both;
    // lights and helpers are compared by count only, while meshes are also compared by name and
    // size.
    if (scene.GetMeshes().Count() != model.meshes.size() || scene.GetLights().Count() != model.lights.size() ||
        scene.GetHelpers().Count() != model.helpers.size() ||
        scene.GetMaterials().Count() != model.materials.size() + model.multiMaterials.size())
        return false;
    for (const MeshData& mesh : model.meshes)
    {
        const Mesh* pMesh = scene.FindMesh(mesh.name.c_str());
        if (pMesh == NULL || pMesh->m_dwNumVertices != mesh.vertices.size() ||
            pMesh->m_dwNumTriangles != mesh.triangles.size())
            return false;
    }
    return true;
}

} // namespace

// mkdtemp replaces the Xs and creates a new hidden folder; when it fails, m_Path stays empty, and
// callers check that through Path().
OutputScratch::OutputScratch(const fs::path& beside)
{
    std::string pattern = (beside / ".motionconv-XXXXXX").string();
    if (mkdtemp(pattern.data()) != NULL)
        m_Path = pattern;
}

OutputScratch::~OutputScratch()
{
    std::error_code error;
    if (!m_Path.empty())
        fs::remove_all(m_Path, error);
}

bool MoveIntoPlace(const fs::path& from, const fs::path& to, std::string& error)
{
    std::error_code ec;
    fs::create_directories(to.parent_path().empty() ? fs::path(".") : to.parent_path(), ec);
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    // Across file systems (an animation elsewhere): copy, then rename beside the target.
    const fs::path temporary = to.string() + ".motionconv-tmp";
    // The temporary name lies beside the target, so the last rename replaces the target whole; the
    // scratch copy is left for OutputScratch to remove.
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(temporary, to, ec);
    if (ec)
    {
        error = "cannot write " + to.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool LoadWithEngine(const std::string& model, const std::string& animation,
                    const std::function<void(Scene&, Animation*)>& visit)
{
    // The scene and the animation live in the inner block, so they are destroyed before the device
    // and the application they use.
    QuietApplication app;
    CheckDevice device(&app);
    bool bLoaded = false;
    {
        Scene scene(&device);
        Animation anim("Default");
        // The animation is loaded only when the model has loaded; visit runs only when both have,
        // with the animation attached to the scene first.
        bLoaded = scene.Load(model.c_str()) && (animation.empty() || anim.Load(animation.c_str()));
        if (bLoaded)
        {
            if (!animation.empty())
                scene.SetAnimation(&anim);
            visit(scene, animation.empty() ? NULL : &anim);
        }
    }
    return bLoaded;
}

bool WriteScene(const ModelData& model, const AnimationData* pAnimation, const OutputFiles& files, std::string& error)
{
    const fs::path modelPath(files.model);
    const fs::path folder = modelPath.has_parent_path() ? modelPath.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
    {
        error = "folder " + folder.string() + " does not exist";
        return false;
    }
    // The scratch folder is made inside the model's folder, so the moves below can be plain
    // renames there.
    OutputScratch scratch(folder);
    if (scratch.Path().empty())
    {
        error = "cannot write in " + folder.string();
        return false;
    }
    // Every file written, as (scratch path, final path).
    std::vector<std::pair<fs::path, fs::path>> written;
    // Writes one file under the scratch folder, making its subfolders, and records it only once it
    // is written; data is a string or a byte vector, which picks the WriteFile overload.
    auto add = [&](const fs::path& name, const fs::path& target, auto&& data) {
        const fs::path path = scratch.Path() / name;
        std::error_code made;
        fs::create_directories(path.parent_path(), made);
        if (!WriteFile(path, data))
            return false;
        written.emplace_back(path, target);
        return true;
    };
    bool bOk = add(modelPath.filename(), modelPath, WriteModel(model));
    for (const Picture& picture : model.pictures)
    {
        // Each picture is written twice, as PNG under its own name and as an 8-bit TGA under
        // TgaName's name, both beside the model.
        bOk = bOk && add(picture.file, folder / picture.file, EncodePng(picture));
        bOk = bOk && add(TgaName(picture.file), folder / TgaName(picture.file), EncodeTga8(picture));
    }
    fs::path animPath;
    if (pAnimation != NULL && !files.animation.empty())
    {
        // The animation is checked from the scratch folder too, under its own name.
        animPath = fs::path(files.animation);
        // The anim subfolder keeps this file apart, in the scratch folder, from a model or picture
        // with the same file name.
        bOk = bOk && add(fs::path("anim") / animPath.filename(), animPath, WriteAnimation(*pAnimation));
    }
    if (!bOk)
    {
        error = "cannot write in " + folder.string();
        return false;
    }
    bool bSame = true;
    const std::string scratchAnim = animPath.empty() ? "" : (scratch.Path() / "anim" / animPath.filename()).string();
    const bool bLoaded = LoadWithEngine((scratch.Path() / modelPath.filename()).string(), scratchAnim,
                                        [&](Scene& scene, Animation*) { bSame = SameAsWritten(scene, model); });
    if (!bLoaded || !bSame)
    {
        error =
            bLoaded ? "the engine reads back another scene than was written" : "the engine refuses the written files";
        return false;
    }
    // Moves go in the order written, model first. The first failing move stops the rest, which go
    // with the scratch folder; files already moved stay.
    for (const auto& [from, to] : written)
        if (!MoveIntoPlace(from, to, error))
            return false;
    return true;
}

} // namespace Conv
