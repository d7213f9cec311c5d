// Frame time of each of the show's seven scenes at its heaviest moment, next to a floor drawn in
// the same run: the same triangles, clip positions transformed on the CPU, drawn once with a
// minimal textured program in plain OpenGL (one texture per material, depth test, culling). The
// figure to watch is scene / floor: on a shared machine both move together, their ratio much
// less; update_cpu_ms is the thread time of the scene's Update alone (animation, morphs). A
// scene frame is what the show does per frame: the scene's Update (animation, morphs,
// settings) a thirtieth of a second after the last, Clear, ClearZ, BeginScene, Render, EndScene, Present and a read
// of the back buffer, which waits until the frame is drawn; the floor ends with the same read.
//
// Run from the build folder (media/), with a display or without one (SDL's off-screen driver):
//   bench/scenes/scene_bench                 the seven scenes at their heaviest moments
//   bench/scenes/scene_bench --scan [STEP]   frame time every STEP seconds (default 1) of every
//                                            scene, to find the heaviest moments again
//   bench/scenes/scene_bench --frames DIR    writes each scene's heaviest frame as DIR/NAME.png,
//                                            to compare the pictures of two builds
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <d3d9substitute.h>
#include <epoxy/gl.h>
#include <fmod.h>
#include <fmodoffline.h>
#include <win32clock.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/motion/core/mesh.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/mem.h"
#include "ostin/bagslogo.h"
#include "ostin/group.h"
#include "ostin/heartbeat.h"
#include "ostin/lungs.h"
#include "ostin/neuron.h"
#include "ostin/ostin.h"
#include "ostin/spine.h"
#include "ostin/tunnel.h"
#include "platform/processsetup.h"
#include "tools/common/offscreenapp.h"
#include "tools/render/renderer.h"

// The scenes keep their model private. An explicit instantiation may name a private member
// (the access check does not apply there), which hands the bench a pointer to it without any
// change to the show's classes.
template <class Tag, typename Tag::type Member>
struct ExposeMember
{
    friend typename Tag::type MemberOf(Tag) { return Member; }
};

#define EXPOSE_MODEL(Class, Field)                                                                                     \
    struct Class##Field##Tag                                                                                           \
    {                                                                                                                  \
        using type = SceneD3D* Class::*;                                                                               \
        friend type MemberOf(Class##Field##Tag);                                                                       \
    };                                                                                                                 \
    template struct ExposeMember<Class##Field##Tag, &Class::Field>;

EXPOSE_MODEL(BagsLogo, m_pBloodBag)
EXPOSE_MODEL(BagsLogo, m_pLogo)
EXPOSE_MODEL(HeartBeat, m_pScene)
EXPOSE_MODEL(Tunnel, m_pScene)
EXPOSE_MODEL(Group, m_pScene)
EXPOSE_MODEL(Lungs, m_pScene)
EXPOSE_MODEL(Spine, m_pScene)
EXPOSE_MODEL(Neuron, m_pScene)

namespace
{

constexpr DWORD kWidth = 640;
constexpr DWORD kHeight = 480;
// Updates between the scene's start and the moment measured, as the show would step there.
constexpr double kWalkStep = 0.1;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of the calling thread: the program thread's own work, whatever else the machine runs.
double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class S>
SceneD3D* ModelOf(BaseScene* pScene, SceneD3D* S::*pMember)
{
    return static_cast<S*>(pScene)->*pMember;
}

struct SceneEntry
{
    const char* szName;
    // Scene time of the heaviest frame: from --scan on a loaded machine, smoothed over
    // neighbouring seconds; scan again on an idle machine to refine.
    double dHeavySeconds;
    std::function<BaseScene*(RenderDevice*, float)> create;
    std::function<SceneD3D*(BaseScene*)> model; // the model the scene draws now
};

const std::vector<SceneEntry>& Scenes()
{
    static const std::vector<SceneEntry> s_Scenes = {
        {"BagsLogo", 9.0, [](RenderDevice* d, float t) { return TRACKED_NEW BagsLogo(d, 0.0f, t); },
         [](BaseScene* s) {
             BagsLogo* p = static_cast<BagsLogo*>(s);
             return p->GetPhase() == 0 ? ModelOf(s, MemberOf(BagsLogom_pBloodBagTag()))
                                       : ModelOf(s, MemberOf(BagsLogom_pLogoTag()));
         }},
        {"HeartBeat", 13.0, [](RenderDevice* d, float t) { return TRACKED_NEW HeartBeat(d, 0.0f, t); },
         [](BaseScene* s) { return ModelOf(s, MemberOf(HeartBeatm_pSceneTag())); }},
        {"Tunnel", 20.0, [](RenderDevice* d, float t) { return TRACKED_NEW Tunnel(d, 0.0f, t); },
         [](BaseScene* s) { return ModelOf(s, MemberOf(Tunnelm_pSceneTag())); }},
        {"Group", 15.0, [](RenderDevice* d, float t) { return TRACKED_NEW Group(d, 0.0f, t); },
         [](BaseScene* s) { return ModelOf(s, MemberOf(Groupm_pSceneTag())); }},
        {"Lungs", 45.0, [](RenderDevice* d, float t) { return TRACKED_NEW Lungs(d, 0.0f, t); },
         [](BaseScene* s) { return ModelOf(s, MemberOf(Lungsm_pSceneTag())); }},
        {"Spine", 11.0, [](RenderDevice* d, float t) { return TRACKED_NEW Spine(d, 0.0f, t); },
         [](BaseScene* s) { return ModelOf(s, MemberOf(Spinem_pSceneTag())); }},
        {"Neuron", 50.0, [](RenderDevice* d, float t) { return TRACKED_NEW Neuron(d, 0.0f, t); },
         [](BaseScene* s) { return ModelOf(s, MemberOf(Neuronm_pSceneTag())); }},
    };
    return s_Scenes;
}

GLuint CompileProgram()
{
    static const char* kVertex = "#version 450\n"
                                 "layout(location = 0) in vec4 aPos;\n"
                                 "layout(location = 1) in vec2 aUV;\n"
                                 "out vec2 vUV;\n"
                                 "void main() { gl_Position = aPos; vUV = aUV; }\n";
    static const char* kFragment = "#version 450\n"
                                   "layout(binding = 0) uniform sampler2D uTex;\n"
                                   "in vec2 vUV;\n"
                                   "out vec4 oColor;\n"
                                   "void main() { oColor = texture(uTex, vUV); }\n";
    GLuint program = glCreateProgram();
    for (auto [stage, text] : {std::pair{GL_VERTEX_SHADER, kVertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}})
    {
        GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

// The floor: its own OpenGL context on the Direct3D device's window, its own framebuffer.
class Floor
{
public:
    Floor()
    {
        m_pWindow = SDL_GL_GetCurrentWindow();
        m_d3dContext = SDL_GL_GetCurrentContext();
        m_context = SDL_GL_CreateContext(m_pWindow);
        if (m_context == nullptr)
            return;
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glGenFramebuffers(1, &m_fbo);
        glGenRenderbuffers(2, m_renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[1]);
        m_program = CompileProgram();
        glGenVertexArrays(1, &m_vao);
        glGenBuffers(2, m_buffers);
        glBindVertexArray(m_vao);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 24, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
        // The scene passes' states: depth test LESSEQUAL, clockwise triangles culled.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glViewport(0, 0, kWidth, kHeight);
        m_pixels.resize(kWidth * kHeight);
        Leave();
    }

    ~Floor()
    {
        if (m_context == nullptr)
            return;
        Enter();
        Release();
        glDeleteProgram(m_program);
        glDeleteVertexArrays(1, &m_vao);
        glDeleteBuffers(2, m_buffers);
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteRenderbuffers(2, m_renderbuffers);
        SDL_GL_DeleteContext(m_context);
        SDL_GL_MakeCurrent(m_pWindow, m_d3dContext);
    }

    bool IsReady() const { return m_context != nullptr; }

    // Takes the triangles the device's last frame drew of this model: every visible range of
    // every element, with the mesh's animated world matrix and the camera of that frame.
    void Load(SceneD3D* pScene, const RenderDeviceD3D* pDevice)
    {
        Enter();
        Release();
        std::vector<float> vertices;
        std::vector<uint32_t> indices;
        const Matrix viewProj = pDevice->m_View * pDevice->m_Proj;
        for (List<RenderElement*>::Iterator it = pScene->m_Elements.Begin(); it != pScene->m_Elements.End(); it++)
        {
            RenderElement* e = *it;
            Batch batch{static_cast<GLsizei>(indices.size()), 0, MakeTexture(e->m_pDiffuseTex)};
            for (List<SubMesh*>::Iterator sub = e->m_pMaterial->m_SubMeshes.Begin();
                 sub != e->m_pMaterial->m_SubMeshes.End(); sub++)
            {
                Mesh* pMesh = (*sub)->m_pMesh;
                if (!pMesh->m_iVisible)
                    continue;
                const Matrix wvp = pMesh->m_AnimWorldMatrix * viewProj;
                const uint32_t first = static_cast<uint32_t>(vertices.size() / 6);
                for (DWORD i = 0; i < pMesh->m_dwNumVertices; i++)
                {
                    const Vertex& v = pMesh->m_pVertices[i];
                    const Vector4 p = TransformPoint4(wvp, Vector3(v.x, v.y, v.z));
                    vertices.insert(vertices.end(), {p.x, p.y, p.z, p.w, v.u, v.v});
                }
                for (List<Triangle*>::Iterator t = (*sub)->m_Triangles.Begin(); t != (*sub)->m_Triangles.End(); t++)
                    indices.insert(indices.end(), {first + (*t)->i0, first + (*t)->i1, first + (*t)->i2});
            }
            batch.count = static_cast<GLsizei>(indices.size()) - batch.first;
            m_batches.push_back(batch);
            m_dwTriangles += static_cast<DWORD>(batch.count / 3);
        }
        glNamedBufferData(m_buffers[0], static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                          GL_STATIC_DRAW);
        glNamedBufferData(m_buffers[1], static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                          GL_STATIC_DRAW);
        Leave();
    }

    void Draw()
    {
        Enter();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(m_program);
        for (const Batch& batch : m_batches)
        {
            glBindTextureUnit(0, batch.texture);
            glDrawElements(GL_TRIANGLES, batch.count, GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(batch.first) * sizeof(uint32_t)));
        }
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, m_pixels.data());
        Leave();
    }

    DWORD Triangles() const { return m_dwTriangles; }

private:
    struct Batch
    {
        GLsizei first;
        GLsizei count;
        GLuint texture;
    };

    void Enter() { SDL_GL_MakeCurrent(m_pWindow, m_context); }
    void Leave() { SDL_GL_MakeCurrent(m_pWindow, m_d3dContext); }

    void Release()
    {
        for (const Batch& batch : m_batches)
            glDeleteTextures(1, &batch.texture);
        m_batches.clear();
        m_dwTriangles = 0;
    }

    // A texture of the material's diffuse size with a full mip chain and linear filtering, as
    // the scene samples it; a checker pattern stands in for the picture.
    static GLuint MakeTexture(IDirect3DTexture9* pSource)
    {
        D3DSURFACE_DESC desc{};
        if (pSource == nullptr || FAILED(pSource->GetLevelDesc(0, &desc)))
            desc.Width = desc.Height = 2;
        std::vector<uint32_t> texels(static_cast<size_t>(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; y++)
            for (UINT x = 0; x < desc.Width; x++)
                texels[y * desc.Width + x] = ((x / 8 + y / 8) % 2) ? 0xFF8040C0u : 0xFF204080u;
        GLuint texture = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        GLsizei levels = 1;
        while ((std::max(desc.Width, desc.Height) >> levels) > 0)
            levels++;
        glTextureStorage2D(texture, levels, GL_RGBA8, static_cast<GLsizei>(desc.Width),
                           static_cast<GLsizei>(desc.Height));
        glTextureSubImage2D(texture, 0, 0, 0, static_cast<GLsizei>(desc.Width), static_cast<GLsizei>(desc.Height),
                            GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        glGenerateTextureMipmap(texture);
        glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        return texture;
    }

    SDL_Window* m_pWindow = nullptr;
    SDL_GLContext m_d3dContext = nullptr;
    SDL_GLContext m_context = nullptr;
    GLuint m_fbo = 0;
    GLuint m_renderbuffers[2] = {};
    GLuint m_program = 0;
    GLuint m_vao = 0;
    GLuint m_buffers[2] = {};
    std::vector<Batch> m_batches;
    DWORD m_dwTriangles = 0;
    std::vector<uint32_t> m_pixels;
};

// The off-screen device, the sound system the scenes load their samples into, and the floor.
struct Stage
{
    OffscreenApp app{kWidth, kHeight};
    RenderDeviceD3D* pDevice = nullptr;
    std::unique_ptr<Floor> pFloor;

    Stage()
    {
        if (!app.HasDevice())
            return;
        pDevice = static_cast<RenderDeviceD3D*>(Motion::CreateRenderDevice(DEVICE_D3D, &app));
        FSOUND_Offline_Select(TRUE);
        FSOUND_Offline_SetClock(Win32ClockNow, WIN32_CLOCK_FREQUENCY);
        FSOUND_Init(44100, 64, 0);
        pFloor = std::make_unique<Floor>();
    }

    ~Stage()
    {
        pFloor.reset();
        FSOUND_Close();
        Motion::DestroyRenderDevice(pDevice);
    }

    bool IsReady() const { return pDevice != nullptr && pFloor->IsReady(); }

    // One frame as the show draws it; returns the thread time the scene's Update took.
    double DrawFrame(BaseScene* pScene)
    {
        const double dStart = ThreadSeconds();
        pScene->Update();
        const double dUpdate = ThreadSeconds() - dStart;
        pDevice->Clear(pDevice->GetRenderState(RS_FOGCOLOR));
        pDevice->ClearZ(0.0f);
        pDevice->BeginScene();
        pScene->Render();
        pDevice->EndScene();
        pDevice->Present();
        benchmark::DoNotOptimize(app.ReadBackBuffer());
        return dUpdate;
    }
};

Stage& TheStage()
{
    static Stage s_Stage;
    return s_Stage;
}

// A loaded scene whose clock has run from its first update to the given scene time.
class RunningScene
{
public:
    RunningScene(Stage& stage, const SceneEntry& entry, float fDuration)
        : m_pScene(entry.create(stage.pDevice, fDuration))
    {
        m_bLoaded = m_pScene->Load();
        // As the show does after loading: preparing the scene left a normal map as the target.
        stage.pDevice->Clear(0);
        m_iOrigin = Win32ClockNow();
        m_bLoaded = m_bLoaded && m_pScene->Update();
    }
    ~RunningScene()
    {
        m_pScene->Unload();
        delete m_pScene;
    }

    bool IsLoaded() const { return m_bLoaded; }
    BaseScene* Get() const { return m_pScene; }

    void WalkTo(double dSeconds)
    {
        const int64_t target = m_iOrigin + Win32ClockTicksFromSeconds(dSeconds);
        while (Win32ClockNow() + Win32ClockTicksFromSeconds(kWalkStep) < target)
        {
            Win32ClockAdvance(Win32ClockTicksFromSeconds(kWalkStep));
            m_pScene->Update();
        }
        Win32ClockAdvanceTo(target);
    }

private:
    BaseScene* m_pScene;
    bool m_bLoaded = false;
    int64_t m_iOrigin = 0;
};

void BM_Scene(benchmark::State& state, size_t index)
{
    Stage& stage = TheStage();
    if (!stage.IsReady())
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    const SceneEntry& entry = Scenes()[index];
    RunningScene scene(stage, entry, Ostin::SCENES[index].fDuration);
    if (!scene.IsLoaded())
    {
        state.SkipWithError("the scene did not load (run from the build folder, with media/)");
        return;
    }
    scene.WalkTo(entry.dHeavySeconds);
    stage.DrawFrame(scene.Get());
    stage.pFloor->Load(entry.model(scene.Get()), stage.pDevice);

    std::vector<double> sceneSeconds, floorSeconds, updateSeconds;
    for (auto _ : state)
    {
        // Each frame a thirtieth of a second later, as in the show, so that animation and
        // morphs have new work every frame.
        Win32ClockAdvance(Win32ClockTicksFromSeconds(1.0 / 30.0));
        double t0 = Now();
        updateSeconds.push_back(stage.DrawFrame(scene.Get()));
        double t1 = Now();
        stage.pFloor->Draw();
        double t2 = Now();
        sceneSeconds.push_back(t1 - t0);
        floorSeconds.push_back(t2 - t1);
        state.SetIterationTime(t1 - t0);
    }
    const double sceneMs = Median(sceneSeconds) * 1000.0;
    const double floorMs = Median(floorSeconds) * 1000.0;
    state.counters["scene_ms"] = sceneMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = floorMs > 0.0 ? sceneMs / floorMs : 0.0;
    state.counters["triangles"] = stage.pFloor->Triangles();
    state.counters["update_cpu_ms"] = Median(updateSeconds) * 1000.0;
    state.SetLabel("t=" + std::to_string(static_cast<int>(entry.dHeavySeconds)) + "s");
}

// Frame time every dStep seconds of every scene's slot: the median of three draws each.
int Scan(double dStep)
{
    Stage& stage = TheStage();
    if (!stage.IsReady())
    {
        std::fprintf(stderr, "scene_bench: no OpenGL 4.5 device\n");
        return 1;
    }
    for (size_t i = 0; i < Scenes().size(); i++)
    {
        RunningScene scene(stage, Scenes()[i], Ostin::SCENES[i].fDuration);
        if (!scene.IsLoaded())
            return 1;
        double worst = 0.0, worstAt = 0.0;
        for (double t = 0.0; t < Ostin::SCENES[i].fDuration; t += dStep)
        {
            scene.WalkTo(t);
            std::vector<double> times;
            for (int k = 0; k < 3; k++)
            {
                double t0 = Now();
                stage.DrawFrame(scene.Get());
                times.push_back(Now() - t0);
            }
            const double ms = Median(times) * 1000.0;
            std::printf("%-10s %6.1f s %7.2f ms\n", Scenes()[i].szName, t, ms);
            if (ms > worst)
                worst = ms, worstAt = t;
        }
        std::printf("%-10s heaviest at %.1f s: %.2f ms\n", Scenes()[i].szName, worstAt, worst);
        std::fflush(stdout);
    }
    return 0;
}

// Each scene's heaviest frame as a picture.
int WriteFrames(const std::string& folder)
{
    Stage& stage = TheStage();
    if (!stage.IsReady())
    {
        std::fprintf(stderr, "scene_bench: no OpenGL 4.5 device\n");
        return 1;
    }
    for (size_t i = 0; i < Scenes().size(); i++)
    {
        RunningScene scene(stage, Scenes()[i], Ostin::SCENES[i].fDuration);
        if (!scene.IsLoaded())
            return 1;
        scene.WalkTo(Scenes()[i].dHeavySeconds);
        stage.DrawFrame(scene.Get());
        const std::string path = folder + "/" + Scenes()[i].szName + ".png";
        if (!Render::WritePng(path, stage.app.ReadBackBuffer(), kWidth, kHeight))
        {
            std::fprintf(stderr, "scene_bench: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Frames drawn as in the show's process: its heap settings move frame times.
    PlatformSetUpProcess();
    if (std::getenv("DISPLAY") == nullptr)
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The scenes' clocks run on the virtual counter: frozen while a frame is measured.
    Win32ClockUseVirtual(true);
    Win32ClockSetReadStep(0);
    int status = 0;
    if (argc >= 2 && std::strcmp(argv[1], "--scan") == 0)
    {
        status = Scan(argc >= 3 ? std::atof(argv[2]) : 1.0);
    }
    else if (argc >= 3 && std::strcmp(argv[1], "--frames") == 0)
    {
        status = WriteFrames(argv[2]);
    }
    else
    {
        for (size_t i = 0; i < Scenes().size(); i++)
            benchmark::RegisterBenchmark((std::string("BM_Scene/") + Scenes()[i].szName).c_str(), BM_Scene, i)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(2.0)
                ->UseManualTime();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return status;
}
