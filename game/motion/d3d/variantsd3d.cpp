// Which program each scene pass runs for an element: the tables the variants are picked from,
// and the list of every program made from them for the build.
#include "game/motion/d3d/renderdeviced3d.h"

#include <iterator>
#include <vector>

#include "game/motion/d3d/renderdeviced3dimpl.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/assertion.h"

using namespace Motion::D3DDevice;

namespace
{

// What every main-pass program samples before a define leaves a read out.
constexpr DWORD kMainReads = Stage(STAGE_DIFFUSE) | Stage(STAGE_EMISSIVE) | Stage(STAGE_GLOW);

// In RenderDeviceD3D::BaseProgramId order, which is Programs() order too.
const ProgramSource kBasePrograms[] = {
    {"vs_1_1", "blinn", 0, 0},
    {"ps_2_0", "normalgen", 0, Stage(0)},
    {"ps_2_0", "blinn1", 0, kMainReads | Stage(STAGE_NORMAL)},
    {"ps_2_0", "blinn2", 0, kMainReads | Stage(STAGE_NORMAL)},
    {"ps_2_0", "blinn1w", 0, kMainReads},
    {"ps_2_0", "blinn2w", 0, kMainReads},
    {"ps_2_0", "glow", 0, Stage(STAGE_DIFFUSE) | Stage(STAGE_EMISSIVE)},
    {"ps_2_0", "hblur", 0, Stage(0)},
    {"ps_2_0", "vblur", 0, Stage(0)},
};

// The texture read each define leaves out of the program it is compiled into.
struct DefineRead
{
    DWORD dwDefine;
    DWORD dwStage;
};
const DefineRead kLeftOut[] = {
    {DEFINE_NO_GLOW_MAP, STAGE_GLOW},
    {DEFINE_GLOW_IN_EMISSIVE_ALPHA, STAGE_GLOW},
    {DEFINE_OPAQUE_DIFFUSE, STAGE_DIFFUSE},
};

// The program variants are picked from these tables, and Programs() lists what they hold.
// The main-pass program by light count and whether the element is bump-mapped.
const RenderDeviceD3D::BaseProgramId kMainPrograms[2][2] = {
    {RenderDeviceD3D::PROGRAM_BLINN1W, RenderDeviceD3D::PROGRAM_BLINN1},
    {RenderDeviceD3D::PROGRAM_BLINN2W, RenderDeviceD3D::PROGRAM_BLINN2}};

// What the main-pass program leaves out, by the element's glow source.
DWORD GlowSourceDefines(GlowSource eSource)
{
    switch (eSource)
    {
    case GLOW_MAP: return 0;
    case GLOW_NONE: return DEFINE_NO_GLOW_MAP;
    case GLOW_IN_EMISSIVE_ALPHA: return DEFINE_GLOW_IN_EMISSIVE_ALPHA;
    case NUM_GLOW_SOURCES: break;
    }
    return 0;
}

// What the glow-source program leaves out, by whether the element's diffuse map is opaque.
const DWORD kDiffuseDefines[2] = {0, DEFINE_OPAQUE_DIFFUSE};

ProgramSource Variant(const ProgramSource& base, DWORD dwDefines)
{
    ProgramSource variant = base;
    variant.dwDefines = dwDefines;
    for (const DefineRead& read : kLeftOut)
        if (dwDefines & read.dwDefine)
            variant.dwStages &= ~Stage(read.dwStage);
    return variant;
}

std::vector<ProgramSource> ListPrograms()
{
    std::vector<ProgramSource> programs(std::begin(kBasePrograms), std::end(kBasePrograms));
    for (const auto& aByBump : kMainPrograms)
        for (RenderDeviceD3D::BaseProgramId eProgram : aByBump)
            for (int iSource = 0; iSource < NUM_GLOW_SOURCES; iSource++)
                if (const DWORD dwDefines = GlowSourceDefines(static_cast<GlowSource>(iSource)))
                    programs.push_back(Variant(kBasePrograms[eProgram], dwDefines));
    for (DWORD dwDefines : kDiffuseDefines)
        if (dwDefines != 0)
            programs.push_back(Variant(kBasePrograms[RenderDeviceD3D::PROGRAM_GLOW], dwDefines));
    return programs;
}

} // namespace

static_assert(sizeof(kBasePrograms) / sizeof(kBasePrograms[0]) == RenderDeviceD3D::NUM_BASE_PROGRAMS);

const ProgramSource& RenderDeviceD3D::BaseProgram(BaseProgramId eProgram)
{
    return kBasePrograms[eProgram];
}

const ProgramSource* RenderDeviceD3D::Programs(DWORD& dwCount)
{
    static const std::vector<ProgramSource> programs = ListPrograms();
    dwCount = static_cast<DWORD>(programs.size());
    return programs.data();
}

// Every base program is compiled up front: the device is incomplete without them.
void RenderDeviceD3D::CompileShaders()
{
    bool bAll = true;
    for (int i = 0; i < NUM_BASE_PROGRAMS; i++)
    {
        const BaseProgramId eProgram = static_cast<BaseProgramId>(i);
        const bool bVertex = BaseProgram(eProgram).szProfile[0] == 'v';
        bAll = (bVertex ? VertexProgram(eProgram) != NULL : PixelProgram(eProgram) != NULL) && bAll;
    }
    m_bComplete = ASSERT_SOFT(bAll) && m_bComplete;
}

RenderDeviceD3D::PassProgram RenderDeviceD3D::MainProgram(const RenderElement* e, bool bTwoLights)
{
    const ProgramSource& full = kBasePrograms[kMainPrograms[bTwoLights ? 1 : 0][e->m_bHasBump ? 1 : 0]];
    const ProgramSource variant = Variant(full, GlowSourceDefines(e->m_eGlowSource));
    if (IDirect3DPixelShader9* pVariant = m_Programs.GetPixelShader(variant))
        return {pVariant, variant.dwStages};
    // A variant that does not compile leaves the full program, which reads every map the
    // element has (the glow map too) and draws the same picture.
    return {m_Programs.GetPixelShader(full), full.dwStages};
}

RenderDeviceD3D::PassProgram RenderDeviceD3D::GlowProgram(const RenderElement* e)
{
    const ProgramSource& full = kBasePrograms[PROGRAM_GLOW];
    const ProgramSource variant = Variant(full, kDiffuseDefines[e->m_bOpaqueDiffuse ? 1 : 0]);
    if (IDirect3DPixelShader9* pVariant = m_Programs.GetPixelShader(variant))
        return {pVariant, variant.dwStages};
    return {m_Programs.GetPixelShader(full), full.dwStages};
}

void RenderDeviceD3D::PrepareElementPrograms(const RenderElement* e, bool bTwoLights)
{
    MainProgram(e, bTwoLights);
    GlowProgram(e);
}
