// The render device: its targets, clears, settings, and what a failed construction leaves.
#include <unistd.h>

#include <cfloat>
#include <cstring>
#include <fstream>
#include <set>

#include "fixture.h"
#include "recordingdevice.h"

namespace
{

using RenderDevice_ = D3DTest;

// The quarter-size surfaces and their depth surface follow the application size, while the main
// depth surface stays a fixed 1024 by 1024 whatever the application size.
TEST_F(RenderDevice_, TargetsFollowTheApplicationSize)
{
    D3DSURFACE_DESC desc;
    // Every quarter surface must be a quarter of the application in each dimension; later tests
    // read pixel (20, 15) from the first one.
    for (IDirect3DSurface9* pSurface : m_pDevice->m_pQuarterSurf)
    {
        pSurface->GetDesc(&desc);
        EXPECT_EQ(desc.Width, kWidth / 4);
        EXPECT_EQ(desc.Height, kHeight / 4);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    }
    m_pDevice->m_pQuarterDepth->GetDesc(&desc);
    EXPECT_EQ(desc.Width, kWidth / 4);
    EXPECT_EQ(desc.Height, kHeight / 4);
    EXPECT_EQ(desc.Format, D3DFMT_D24S8);
    m_pDevice->m_pDepthSurface->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 1024u);
    EXPECT_EQ(desc.Format, D3DFMT_D24S8);
    // For unsigned widths kWidth >> 2 equals kWidth / 4, so the stored quarter size must match the
    // surfaces' own descriptions exactly.
    EXPECT_EQ(m_pDevice->m_dwQuarterWidth, kWidth >> 2);
    EXPECT_EQ(m_pDevice->m_dwQuarterHeight, kHeight >> 2);
}

TEST_F(RenderDevice_, RenderStatesAndFogColour)
{
    m_pDevice->SetRenderState(RS_FOGCOLOR, 0x00123456);
    EXPECT_EQ(m_pDevice->GetRenderState(RS_FOGCOLOR), 0x00123456u);
    DWORD dwFog = 0;
    // The fog colour must also reach the underlying Direct3D device, so it is read back there and
    // not only from the device's own copy.
    m_pDevice->GetD3DDevice()->GetRenderState(D3DRS_FOGCOLOR, &dwFog);
    EXPECT_EQ(dwFog, 0x00123456u);
    // State 11 set to 5 still reads 0, so a set of that state is not kept.
    m_pDevice->SetRenderState(11, 5);
    EXPECT_EQ(m_pDevice->GetRenderState(11), 0u);
}

TEST_F(RenderDevice_, SettingsKeepWhatTheyAreGiven)
{
    // w is given a known value first to show that SetBrightness writes x and z and leaves w alone;
    // the negative value is kept as given.
    m_pDevice->m_vBrightness.w = 7.0f;
    m_pDevice->SetBrightness(-0.5f);
    EXPECT_EQ(m_pDevice->m_vBrightness.x, -0.5f);
    EXPECT_EQ(m_pDevice->m_vBrightness.z, -0.5f);
    EXPECT_EQ(m_pDevice->m_vBrightness.w, 7.0f);
    // Every focus-blur argument is stored unchanged in its own field.
    m_pDevice->SetFocusBlur(true, 400.0f, 300.0f, 1.5f, 2);
    EXPECT_TRUE(m_pDevice->m_bFocusBlur);
    EXPECT_EQ(m_pDevice->m_fFocusDistance, 400.0f);
    EXPECT_EQ(m_pDevice->m_fFocusRange, 300.0f);
    EXPECT_EQ(m_pDevice->m_fFocusIntensity, 1.5f);
    EXPECT_EQ(m_pDevice->m_dwFocusPasses, 2u);
}

// Reads a render-target surface back as 0xAARRGGBB pixels.
std::vector<uint32_t> ReadTarget(IDirect3DDevice9* pDevice, IDirect3DSurface9* pTarget)
{
    D3DSURFACE_DESC desc;
    pTarget->GetDesc(&desc);
    IDirect3DSurface9* pCopy = nullptr;
    // The vector is sized before the copy surface is made, so a failed creation still returns
    // Width * Height zero pixels rather than an empty vector.
    std::vector<uint32_t> pixels(desc.Width * desc.Height);
    if (FAILED(pDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &pCopy,
                                                    nullptr)))
        return pixels;
    // A render target cannot be locked directly, so its contents are copied into the system-memory
    // surface first.
    pDevice->GetRenderTargetData(pTarget, pCopy);
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(pCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        // Rows are copied one at a time because locked.Pitch may be wider than Width * 4 bytes.
        for (UINT y = 0; y < desc.Height; y++)
            std::memcpy(&pixels[y * desc.Width], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch,
                        desc.Width * 4);
        pCopy->UnlockRect();
    }
    pCopy->Release();
    return pixels;
}

// Field order matches D3DFVF_XYZRHW | D3DFVF_DIFFUSE: screen x and y, depth z, rhw, then the
// colour.
struct ColorVertex
{
    float x, y, z, rhw;
    D3DCOLOR color;
};

// A white quad over the whole target at depth z, drawn only where it is nearer than the depth.
void DrawDepthProbe(IDirect3DDevice9* pDevice, float w, float h, float z)
{
    // Strip order bottom-left, top-left, bottom-right, top-right makes two triangles that cover
    // the rectangle from (0, 0) to (w, h).
    const ColorVertex quad[4] = {
        {0, h, z, 1, 0xFFFFFFFF}, {0, 0, z, 1, 0xFFFFFFFF}, {w, h, z, 1, 0xFFFFFFFF}, {w, 0, z, 1, 0xFFFFFFFF}};
    // The fixed-function path with stage 0 selecting the diffuse colour makes each drawn pixel
    // exactly 0xFFFFFFFF.
    pDevice->SetVertexShader(nullptr);
    pDevice->SetPixelShader(nullptr);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // With culling off the winding does not matter; with depth writes off the probe cannot change
    // the depth it tests against.
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
}

// ClearZ(z) leaves both depth surfaces at 1 - z: probes just in front of that depth pass, probes
// just behind it fail, on the back buffer and on the glow-source target alike.
TEST_F(RenderDevice_, ClearZClearsBothDepthSurfaces)
{
    IDirect3DDevice9* pDevice = m_pDevice->GetD3DDevice();
    struct Case
    {
        float fClearZ;
        float fProbe;
        bool bDrawn;
    };
    // ClearZ(0) leaves depth 1, so a probe at 0.999 passes; ClearZ(0.25) leaves 0.75, so 0.74
    // passes and 0.76 fails D3DCMP_LESS.
    const Case cases[] = {{0.0f, 0.999f, true}, {0.25f, 0.74f, true}, {0.25f, 0.76f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ClearZ(" << c.fClearZ << "), probe at " << c.fProbe);
        // Clearing to opaque black first means a failed probe reads 0xFF000000 on both targets.
        m_pDevice->Clear(0xFF000000);
        m_pDevice->ClearZ(c.fClearZ);
        const uint32_t expected = c.bDrawn ? 0xFFFFFFFFu : 0xFF000000u;
        ASSERT_TRUE(m_pDevice->BeginScene());
        // Each probe is drawn against its own pair: the quarter target with the quarter depth,
        // then the back buffer with the main depth surface.
        pDevice->SetRenderTarget(0, m_pDevice->m_pQuarterSurf[0]);
        pDevice->SetDepthStencilSurface(m_pDevice->m_pQuarterDepth);
        DrawDepthProbe(pDevice, kWidth / 4, kHeight / 4, c.fProbe);
        pDevice->SetRenderTarget(0, m_pDevice->m_pBackBuffer);
        pDevice->SetDepthStencilSurface(m_pDevice->m_pDepthSurface);
        DrawDepthProbe(pDevice, kWidth, kHeight, c.fProbe);
        m_pDevice->EndScene();
        // Row 15, column 20 of the quarter target and row 60, column 80 of the back buffer are the
        // same screen spot scaled by four.
        EXPECT_EQ(ReadTarget(pDevice, m_pDevice->m_pQuarterSurf[0])[kWidth / 4 * 15 + 20], expected);
        EXPECT_EQ(m_pApp->ReadBackBuffer()[kWidth * 60 + 80], expected);
    }
}

TEST_F(RenderDevice_, ClearFillsTheEffectTargetsWithOpaqueBlack)
{
    IDirect3DDevice9* pDevice = m_pDevice->GetD3DDevice();
    // The back buffer takes the clear colour as given, alpha 0 included, while every quarter
    // target is filled with opaque black.
    m_pDevice->Clear(0x00204060);
    EXPECT_EQ(m_pApp->ReadBackBuffer()[0], 0x00204060u);
    for (IDirect3DSurface9* pSurface : m_pDevice->m_pQuarterSurf)
    {
        const std::vector<uint32_t> pixels = ReadTarget(pDevice, pSurface);
        EXPECT_EQ(pixels.front(), 0xFF000000u);
        EXPECT_EQ(pixels.back(), 0xFF000000u);
    }
}

TEST_F(RenderDevice_, DefaultTexturesAreTransparentBlackAndOpaqueWhite)
{
    // Default textures 0 and 2 are transparent black and 1 and 3 opaque white, each a 2x2 texture
    // of four pixels.
    const uint32_t expected[4] = {0x00000000, 0xFFFFFFFF, 0x00000000, 0xFFFFFFFF};
    for (int i = 0; i < 4; i++)
    {
        IDirect3DSurface9* pSurface = nullptr;
        // GetSurfaceLevel adds a reference to the surface, which is released once its pixels are
        // read.
        ASSERT_EQ(m_pDevice->GetDefaultTexture(i)->GetSurfaceLevel(0, &pSurface), D3D_OK);
        const std::vector<uint32_t> pixels = ReadTarget(m_pDevice->GetD3DDevice(), pSurface);
        pSurface->Release();
        ASSERT_EQ(pixels.size(), 4u);
        for (uint32_t pixel : pixels)
            EXPECT_EQ(pixel, expected[i]) << "default texture " << i;
    }
}

// Assertion reports caught while a test runs.
struct Report
{
    std::string expr, file;
    int iLine;
};
// Shared because the assert handler is a plain function with no context; each test clears it
// before installing CatchReport.
std::vector<Report> g_Reports;

// Source names in reports carry the compiler's view of the path; only the project part counts:
// the device's files, or "" for any other.
std::string DeviceSource(const std::string& file)
{
    // For example, ".../build/../game/motion/d3d/renderdeviced3d.cpp" becomes
    // "game/motion/d3d/renderdeviced3d.cpp", and a header in that folder gives "". The size check
    // guards compare.
    const size_t at = file.find("game/motion/d3d/");
    return at != std::string::npos && file.size() > 4 && file.compare(file.size() - 4, 4, ".cpp") == 0 ? file.substr(at)
                                                                                                       : "";
}

void CatchReport(const char* szExpr, const char* szFile, int iLine)
{
    // The strings are copied so a report outlives the pointers passed to the handler.
    g_Reports.push_back({szExpr, szFile, iLine});
}

// A viewport larger than the render target is refused by Direct3D: the device reports it like
// its other calls and goes on, the viewport it had staying in force.
TEST_F(RenderDevice_, RefusedViewportIsReportedAndTheDeviceGoesOn)
{
    // A half-size viewport is set first, so the check at the end can show that it stayed in force.
    m_pDevice->SetViewport(0, 0, kWidth / 2, kHeight / 2);
    g_Reports.clear();
    // The handler is swapped only around the refused call, so only that call's reports are
    // collected.
    const AssertHandler pOld = SetAssertHandler(CatchReport);
    m_pDevice->SetViewport(0, 0, 4096, 4096);
    SetAssertHandler(pOld);
    ASSERT_EQ(g_Reports.size(), 1u);
    EXPECT_EQ(g_Reports[0].expr, "hret == D3D_OK");
    EXPECT_EQ(DeviceSource(g_Reports[0].file), "game/motion/d3d/renderdeviced3d.cpp");
    D3DVIEWPORT9 viewport;
    m_pDevice->GetD3DDevice()->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, kWidth / 2);
    EXPECT_EQ(viewport.Height, kHeight / 2);
}

// Refuses every creation of a declaration, depth surface, vertex buffer and texture.
class RefusingDevice : public RecordingDevice
{
public:
    using RecordingDevice::RecordingDevice;

    // Each override clears the out-pointer and returns D3DERR_INVALIDCALL, so the device gets a
    // failure and no object; other calls go on to RecordingDevice.
    HRESULT WINAPI CreateVertexDeclaration(const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9** ppDecl) override
    {
        *ppDecl = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT WINAPI CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                             IDirect3DSurface9** ppSurface, HANDLE*) override
    {
        *ppSurface = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT WINAPI CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** ppVertexBuffer,
                                      HANDLE*) override
    {
        *ppVertexBuffer = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT WINAPI CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9** ppTexture,
                                 HANDLE*) override
    {
        *ppTexture = nullptr;
        return D3DERR_INVALIDCALL;
    }
};

// An application whose device the test may put something in front of.
class InterposedApp : public OffscreenApp
{
public:
    using OffscreenApp::OffscreenApp;
    // Replaces the device the application hands out; the test puts the real one back before the
    // local wrapper goes out of scope.
    void SetDevice(IDirect3DDevice9* pDevice) { m_pDevice = pDevice; }
};

// Each refused creation step is reported at its own file and line, those of the refused call, so
// the report says which object is missing.
TEST(RenderDeviceCreation, EachRefusedStepReportsItsOwnLine)
{
    InterposedApp app = MadeQuietly<InterposedApp>(64, 48);
    if (!app.HasDevice())
        GTEST_SKIP() << "no display to open OpenGL on";
    // The live-object count is taken before construction and compared at the end, so a failed
    // construction must release all it made.
    D3D9LIVEOBJECTS before;
    D3D9GetLiveObjects(&before);
    IDirect3DDevice9* pReal = app.GetDevice();
    RefusingDevice refusing(pReal);
    app.SetDevice(&refusing);

    g_Reports.clear();
    const AssertHandler pOld = SetAssertHandler(CatchReport);
    // Under refusals construction still returns a device, but IsComplete reports it as incomplete.
    RenderDevice* pDevice = Motion::CreateRenderDevice(DEVICE_D3D, &app);
    SetAssertHandler(pOld);
    ASSERT_NE(pDevice, nullptr);
    EXPECT_FALSE(static_cast<RenderDeviceD3D*>(pDevice)->IsComplete());
    Motion::DestroyRenderDevice(pDevice);
    app.SetDevice(pReal);

    const char* const calls[] = {"CreateVertexDeclaration", "CreateDepthStencilSurface", "CreateVertexBuffer",
                                 "CreateTexture"};
    std::set<std::string> reportedCalls;
    std::set<std::string> lines;
    // Each device-check report is traced to its file under OSTIN_SOURCE_DIR, and its 1-based line
    // must name one of the refused calls.
    for (const Report& report : g_Reports)
    {
        // Reports about any other expression are not counted.
        if (report.expr != "hret == D3D_OK")
            continue;
        const std::string name = DeviceSource(report.file);
        ASSERT_NE(name, "") << report.file;
        std::vector<std::string> source;
        std::ifstream file(std::string(OSTIN_SOURCE_DIR) + name);
        for (std::string line; std::getline(file, line);)
            source.push_back(line);
        ASSERT_GT(report.iLine, 0);
        ASSERT_LE(report.iLine, static_cast<int>(source.size()));
        const std::string& text = source[report.iLine - 1];
        bool bNamed = false;
        for (const char* szCall : calls)
            if (text.find(szCall) != std::string::npos)
            {
                reportedCalls.insert(szCall);
                bNamed = true;
            }
        EXPECT_TRUE(bNamed) << name << ":" << report.iLine << ": " << text;
        lines.insert(name + ":" + std::to_string(report.iLine));
    }
    EXPECT_EQ(reportedCalls.size(), 4u);
    // The declaration, both depth surfaces, the screen quads and the render textures.
    EXPECT_GE(lines.size(), 5u);

    D3D9LIVEOBJECTS after;
    D3D9GetLiveObjects(&after);
    EXPECT_EQ(after.Objects, before.Objects);
}

// Without its programs the device reports every missing one, says it is incomplete, refuses to
// draw, and still releases all it made.
TEST(RenderDeviceCreation, MissingProgramsAreReportedAndNeverUsed)
{
    OffscreenApp app = MadeQuietly<OffscreenApp>(64, 48);
    if (!app.HasDevice())
        GTEST_SKIP() << "no display to open OpenGL on";
    D3D9LIVEOBJECTS before;
    D3D9GetLiveObjects(&before);
    // The working directory moves to a fresh empty folder, named by process id so parallel runs do
    // not share it, while the device is created.
    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("d3d_empty_" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    std::filesystem::current_path(empty);

    RenderDeviceD3D* pDevice = nullptr;
    const std::string printed =
        MessagesOf([&] { pDevice = static_cast<RenderDeviceD3D*>(Motion::CreateRenderDevice(DEVICE_D3D, &app)); });
    // The directory is restored and the folder removed before any ASSERT, so a failing check
    // cannot leave the process in the removed folder.
    std::filesystem::current_path(home);
    std::filesystem::remove_all(empty);
    ASSERT_NE(pDevice, nullptr);
    const std::string pixelMessage =
        "Motion Error: RenderDeviceD3D::CreatePixelShader() -> Error compiling Pixel Shader.\n";
    const std::string vertexMessage =
        "Motion Error: RenderDeviceD3D::CreateVertexShader() -> Error compiling D3DVertex Shader.\n";
    std::string expected;
    // One message per base program, in id order: the vertex message where the profile starts with
    // 'v', the pixel message otherwise.
    for (int i = 0; i < RenderDeviceD3D::NUM_BASE_PROGRAMS; i++)
    {
        const RenderDeviceD3D::BaseProgramId eProgram = static_cast<RenderDeviceD3D::BaseProgramId>(i);
        expected += RenderDeviceD3D::BaseProgram(eProgram).szProfile[0] == 'v' ? vertexMessage : pixelMessage;
    }
    EXPECT_EQ(printed, expected);
    EXPECT_FALSE(pDevice->IsComplete());

    // A scene with one light gives RenderScene something to draw; it must still refuse, print a
    // single message and return false.
    SceneD3D* pScene = TRACKED_NEW SceneD3D(pDevice);
    Light* pLight = TRACKED_NEW Light("Omni01");
    pScene->AddLight(pLight);
    EXPECT_EQ(MessagesOf([&] { EXPECT_FALSE(pDevice->RenderScene(pScene)); }),
              "Motion Error: RenderDeviceD3D::RenderScene() -> The device is incomplete.\n");
    // The scene is deleted before the device it was made with, and then the live-object count must
    // match the count taken before construction.
    delete pScene;
    Motion::DestroyRenderDevice(pDevice);
    D3D9LIVEOBJECTS after;
    D3D9GetLiveObjects(&after);
    EXPECT_EQ(after.Objects, before.Objects);
}

} // namespace
