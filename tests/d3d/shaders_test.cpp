// The programs of the device's table compile through the HLSL compiler and the device accepts
// them; the cache holds the program of each file and set of defines, and compiles a program that
// fails only once.
#include <d3d9shaderform.h>
#include <d3dx9.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <utility>
#include <vector>

#include "fixture.h"
#include "recordingdevice.h"

namespace
{

std::vector<ProgramSource> TablePrograms()
{
    DWORD dwCount = 0;
    const ProgramSource* pPrograms = RenderDeviceD3D::Programs(dwCount);
    return std::vector<ProgramSource>(pPrograms, pPrograms + dwCount);
}

bool IsVertex(const ProgramSource& program)
{
    return program.szProfile[0] == 'v';
}

std::string PathOf(const ProgramSource& program)
{
    return std::string("media/shaders/") + program.szName + (IsVertex(program) ? ".vsh" : ".psh");
}

// The compiled form of the program, and the compiler's messages.
std::vector<BYTE> Compiled(const ProgramSource& program, std::string* pMessages = nullptr)
{
    const ProgramMacros macros(program.dwDefines);
    ID3DXBuffer* pCode = nullptr;
    ID3DXBuffer* pErrors = nullptr;
    const HRESULT hr = D3DXCompileShaderFromFileA(PathOf(program).c_str(), macros.Get(), nullptr, "main",
                                                  program.szProfile, 0, &pCode, &pErrors, nullptr);
    if (pErrors)
    {
        if (pMessages)
            *pMessages = static_cast<const char*>(pErrors->GetBufferPointer());
        pErrors->Release();
    }
    if (hr != D3D_OK)
        return {};
    const BYTE* pBytes = static_cast<const BYTE*>(pCode->GetBufferPointer());
    std::vector<BYTE> code(pBytes, pBytes + pCode->GetBufferSize());
    pCode->Release();
    return code;
}

template <class Shader>
std::vector<BYTE> Function(Shader* pShader)
{
    UINT uSize = 0;
    if (pShader == nullptr || pShader->GetFunction(nullptr, &uSize) != D3D_OK)
        return {};
    std::vector<BYTE> code(uSize);
    pShader->GetFunction(code.data(), &uSize);
    return code;
}

// The texture stages a compiled program samples: its GLSL declares a sampler, bound to the
// stage's unit, for each sampler it reads, and none for a sampler it leaves out.
DWORD SampledStages(const std::vector<BYTE>& code)
{
    DWORD adwHeader[3] = {};
    if (code.size() < sizeof(adwHeader))
        return ~0u;
    std::memcpy(adwHeader, code.data(), sizeof(adwHeader));
    if (adwHeader[0] != D3D9SHADERFORM_MAGIC || sizeof(adwHeader) + adwHeader[2] > code.size())
        return ~0u;
    const std::string glsl(reinterpret_cast<const char*>(code.data()) + sizeof(adwHeader), adwHeader[2]);
    const std::regex sampler(R"(layout\(binding = (\d+)\) uniform sampler2D)");
    DWORD dwStages = 0;
    for (std::sregex_iterator it(glsl.begin(), glsl.end(), sampler), end; it != end; ++it)
        dwStages |= 1u << std::stoi((*it)[1]);
    return dwStages;
}

using ShaderPrograms = D3DTest;

// Every program of the table, variants too, compiles without a word from the compiler, the
// device accepts it, and it samples exactly the stages the table says: the passes bind only
// those.
TEST_F(ShaderPrograms, EveryProgramCompilesIsAcceptedAndSamplesItsStages)
{
    IDirect3DDevice9* pDevice = m_pDevice->GetD3DDevice();
    const std::vector<ProgramSource> programs = TablePrograms();
    EXPECT_EQ(programs.size(), 18u); // nine files, eight main-pass variants and one glow variant
    std::set<std::string> descriptions;
    for (const ProgramSource& program : programs)
    {
        const std::string description = ProgramDescription(program).CStr();
        SCOPED_TRACE(description);
        EXPECT_TRUE(descriptions.insert(description).second) << "listed twice";
        std::string messages;
        const std::vector<BYTE> code = Compiled(program, &messages);
        ASSERT_FALSE(code.empty()) << messages;
        EXPECT_EQ(messages, "");
        EXPECT_EQ(SampledStages(code), program.dwStages);
        const DWORD* pFunction = reinterpret_cast<const DWORD*>(code.data());
        if (IsVertex(program))
        {
            IDirect3DVertexShader9* pShader = nullptr;
            EXPECT_EQ(pDevice->CreateVertexShader(pFunction, &pShader), D3D_OK);
            if (pShader)
                pShader->Release();
        }
        else
        {
            IDirect3DPixelShader9* pShader = nullptr;
            EXPECT_EQ(pDevice->CreatePixelShader(pFunction, &pShader), D3D_OK);
            if (pShader)
                pShader->Release();
        }
    }
}

// The cache hands out, for each file and set of defines, the program compiled from that file
// with those defines: no two entries of the table share a program.
TEST_F(ShaderPrograms, TheCacheHoldsTheProgramOfEachFileAndDefines)
{
    ProgramCacheD3D& cache = m_pDevice->GetProgramCache();
    std::set<const void*> shaders;
    for (const ProgramSource& program : TablePrograms())
    {
        SCOPED_TRACE(ProgramDescription(program).CStr());
        const std::vector<BYTE> code =
            IsVertex(program) ? Function(cache.GetVertexShader(program)) : Function(cache.GetPixelShader(program));
        EXPECT_FALSE(code.empty());
        EXPECT_TRUE(code == Compiled(program));
        const void* pShader = IsVertex(program) ? static_cast<const void*>(cache.FindVertexShader(program))
                                                : static_cast<const void*>(cache.FindPixelShader(program));
        EXPECT_TRUE(shaders.insert(pShader).second);
    }
}

// The build compiles every program into programs/ beside the shaders, reaching the folder by
// its full path; the device reaches it by another path and finds each program there, the main
// programs' included file too, without compiling: its own cache stays empty.
TEST_F(ShaderPrograms, WhatTheBuildCompiledIsFoundFromAnotherPath)
{
    const std::filesystem::path folder = m_Dir / "shaders";
    std::filesystem::create_directories(folder);
    for (const auto& file : std::filesystem::directory_iterator("media/shaders"))
        if (file.is_regular_file())
            std::filesystem::copy(file.path(), folder);
    const char* szCache = std::getenv("OSTIN_PROGRAM_CACHE");
    const std::optional<std::string> saved = szCache ? std::optional<std::string>(szCache) : std::nullopt;
    const std::vector<ProgramSource> programs = TablePrograms();

    setenv("OSTIN_PROGRAM_CACHE", (folder / "programs").c_str(), 1);
    for (const ProgramSource& program : programs)
        EXPECT_EQ(ProgramCacheD3D::Compile((folder.string() + "/").c_str(), program, nullptr, nullptr), D3D_OK)
            << ProgramDescription(program).CStr();

    const std::filesystem::path home = std::filesystem::current_path();
    setenv("OSTIN_PROGRAM_CACHE", (m_Dir / "user").c_str(), 1);
    std::filesystem::current_path(m_Dir);
    {
        ProgramCacheD3D cache(m_pDevice->GetD3DDevice(), "shaders/");
        for (const ProgramSource& program : programs)
            EXPECT_TRUE(IsVertex(program) ? cache.GetVertexShader(program) != nullptr
                                          : cache.GetPixelShader(program) != nullptr)
                << ProgramDescription(program).CStr();
    }
    std::filesystem::current_path(home);
    if (saved)
        setenv("OSTIN_PROGRAM_CACHE", saved->c_str(), 1);
    else
        unsetenv("OSTIN_PROGRAM_CACHE");
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "user"));
}

// A folder of its own with a copy of the shaders, the working directory while the test runs.
class BrokenVariant : public D3DTest
{
protected:
    void SetUp() override
    {
        m_Home = std::filesystem::current_path();
        D3DTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::filesystem::create_directories(m_Dir / "media");
        std::filesystem::copy("media/shaders", m_Dir / "media/shaders", std::filesystem::copy_options::recursive);
        std::filesystem::current_path(m_Dir);
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_Home);
        D3DTest::TearDown();
    }

    std::filesystem::path m_Home;
};

// blinn1 without its glow map does not compile: it is compiled once, however many elements and
// scenes ask for it, and the full program draws instead, with the glow map bound for it.
TEST_F(BrokenVariant, IsCompiledOnceAndTheFullProgramStandsIn)
{
    std::ofstream(m_Dir / "media/shaders/blinn1.psh", std::ios::app) << "#ifdef NO_GLOW_MAP\n#error\n#endif\n";
    Motion::DestroyRenderDevice(m_pDevice);
    std::string printed = MessagesOf(
        [&] { m_pDevice = static_cast<RenderDeviceD3D*>(Motion::CreateRenderDevice(DEVICE_D3D, m_pApp.get())); });
    EXPECT_EQ(printed, "");
    ASSERT_TRUE(m_pDevice->IsComplete());

    const std::string failed = "Motion Error: RenderDeviceD3D::CreatePixelShader() -> Error compiling Pixel Shader.\n";
    SceneD3D* pScene = nullptr;
    printed = MessagesOf([&] {
        for (int iScene = 0; iScene < 2; iScene++)
        {
            pScene = NewScene();
            AddMaterial(pScene, "first", {BumpPicture("first_b.png")});
            AddMaterial(pScene, "second", {BumpPicture("second_b.png")});
            AddSphere(pScene, "a", "first", 10.0f, Vector3(-12.0f, 0.0f, 0.0f));
            AddSphere(pScene, "b", "second", 10.0f, Vector3(12.0f, 0.0f, 0.0f));
            AddLight(pScene, "Omni01", Vector3(0.0f, -50.0f, 50.0f), Vector3(1.0f));
            Prepare(pScene);
        }
    });
    EXPECT_EQ(printed, failed);
    ProgramCacheD3D& cache = m_pDevice->GetProgramCache();
    const ProgramSource& full = RenderDeviceD3D::BaseProgram(RenderDeviceD3D::PROGRAM_BLINN1);
    ProgramSource variant = full;
    variant.dwDefines = DEFINE_NO_GLOW_MAP;
    EXPECT_TRUE(cache.WasRequested(variant));
    EXPECT_EQ(cache.FindPixelShader(variant), nullptr);

    IDirect3DDevice9* pReal = m_pDevice->m_pDevice;
    RecordingDevice recorder(pReal);
    recorder.Name(cache.FindPixelShader(full), "blinn1");
    recorder.Name(m_pDevice->GetDefaultTexture(3), "white glow map");
    m_pDevice->BeginScene();
    m_pDevice->m_pDevice = &recorder;
    printed = MessagesOf([&] { EXPECT_TRUE(m_pDevice->RenderScene(pScene)); });
    m_pDevice->m_pDevice = pReal;
    m_pDevice->EndScene();
    EXPECT_EQ(printed, "");
    std::vector<std::string> seen;
    for (const std::string& line : recorder.m_Log)
        if (line.rfind("SetPixelShader ", 0) == 0 || line.rfind("SetTexture 4 ", 0) == 0)
            seen.push_back(line);
    const std::vector<std::string> want = {"SetTexture 4 white glow map", "SetPixelShader blinn1",
                                           "SetTexture 4 white glow map", "SetPixelShader blinn1", "SetTexture 4 null"};
    EXPECT_EQ(seen, want);
}

} // namespace
