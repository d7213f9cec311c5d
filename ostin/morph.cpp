#include "ostin/morph.h"

#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/assertion.h"

namespace
{

float Lerp(float a, float b, float w)
{
    return a + (b - a) * w;
}

Vector3 Lerp(const Vector3& a, const Vector3& b, float w)
{
    return a + (b - a) * w;
}

} // namespace

// The base arrays stay empty until target 0 is set.
Morph::Morph(SceneD3D* pScene, DWORD dwNumTargets)
    : m_pScene(pScene),
      m_pBaseMesh(NULL),
      m_LastBlend{0.0f, 0, 0},
      m_bHasBlend(false)
{
    ASSERT(pScene != NULL && dwNumTargets > 1);
    m_aTargets.Resize(dwNumTargets);
    m_aTargets.Fill(NULL);
}

// A missing mesh is refused rather than stored, so every stored target can be read. The base's
// shape is copied because its own arrays receive every blend; a hidden target stays out of the
// scene's buffers and its drawing, which is why every target is set before the scene builds
// them.
void Morph::SetTarget(DWORD dwIndex, Mesh* meshTarget)
{
    ASSERT(dwIndex < m_aTargets.Size());
    if (!ASSERT_SOFT(meshTarget != NULL))
        return;
    m_aTargets[dwIndex] = meshTarget;
    m_bHasBlend = false;
    if (dwIndex == 0)
    {
        m_pBaseMesh = meshTarget;
        m_aBaseVertices.Copy(meshTarget->m_pVertices, meshTarget->m_dwNumVertices);
        m_aBaseFrames.Copy(meshTarget->m_TangentFrames);
        return;
    }
    meshTarget->m_iVisible = 0;
}

bool Morph::CanReadTarget(const Mesh* pBase, const Mesh* pTarget)
{
    DWORD dwCount = pBase->m_dwNumVertices;
    return dwCount > 0 && pBase->m_TangentFrames.Size() >= dwCount && pTarget->m_pVertices != NULL &&
           pTarget->m_dwNumVertices >= dwCount && pTarget->m_TangentFrames.Size() >= dwCount;
}

void Morph::Blend(float fWeight, DWORD dwFrom, DWORD dwTo)
{
    if (!ASSERT_SOFT(IsReadable(dwFrom) && IsReadable(dwTo)))
        return;
    // The scenes blend every frame, and a shape at rest asks for the same blend again and
    // again: one that the mesh and the buffer already hold is neither computed nor uploaded.
    const BlendKey key = MakeKey(fWeight, dwFrom, dwTo);
    if (m_bHasBlend && key == m_LastBlend)
        return;
    BlendArrays(key.fWeight, key.dwFrom, key.dwTo);
    WriteVertexBuffer(m_pScene->m_pVertexBuffer);
    m_LastBlend = key;
    m_bHasBlend = true;
}

// The clamped weight, with every blend that shows one shape exactly written as that shape at
// weight 0, so that equal shapes compare equal.
Morph::BlendKey Morph::MakeKey(float fWeight, DWORD dwFrom, DWORD dwTo)
{
    if (fWeight < 0.0f)
        fWeight = 0.0f;
    if (fWeight > 1.0f)
        fWeight = 1.0f;
    if (fWeight == 1.0f)
        return {0.0f, dwTo, dwTo};
    if (fWeight == 0.0f || dwFrom == dwTo)
        return {0.0f, dwFrom, dwFrom};
    return {fWeight, dwFrom, dwTo};
}

void Morph::BlendRange(float fX, float fLow, float fHigh, DWORD dwFrom, DWORD dwTo)
{
    Blend((fX - fLow) / (fHigh - fLow), dwFrom, dwTo);
}

bool Morph::IsReadable(DWORD dwIndex) const
{
    if (dwIndex >= m_aTargets.Size() || m_pBaseMesh == NULL || m_aTargets[dwIndex] == NULL)
        return false;
    return m_aBaseVertices.Size() == m_pBaseMesh->m_dwNumVertices && m_aBaseFrames.Size() >= m_aBaseVertices.Size() &&
           CanReadTarget(m_pBaseMesh, m_aTargets[dwIndex]);
}

const Vertex* Morph::ShapeVertices(DWORD dwIndex) const
{
    Mesh* pMesh = m_aTargets[dwIndex];
    return pMesh == m_pBaseMesh ? m_aBaseVertices.GetData() : pMesh->m_pVertices;
}

const TangentFrame* Morph::ShapeFrames(DWORD dwIndex) const
{
    Mesh* pMesh = m_aTargets[dwIndex];
    return pMesh == m_pBaseMesh ? m_aBaseFrames.GetData() : pMesh->m_TangentFrames.GetData();
}

// Only positions and the three frame vectors move; normals, colours and texture coordinates of
// the base vertices stay as loaded. The frame vectors are not normalised again.
void Morph::BlendArrays(float fWeight, DWORD dwFrom, DWORD dwTo)
{
    if (fWeight < 0.0f)
        fWeight = 0.0f;
    if (fWeight > 1.0f)
        fWeight = 1.0f;

    const Vertex* pA = ShapeVertices(dwFrom);
    const Vertex* pB = ShapeVertices(dwTo);
    const TangentFrame* pFrameA = ShapeFrames(dwFrom);
    const TangentFrame* pFrameB = ShapeFrames(dwTo);
    Vertex* pOut = m_pBaseMesh->m_pVertices;
    TangentFrame* pFrameOut = m_pBaseMesh->m_TangentFrames.GetData();
    for (DWORD i = 0; i < m_aBaseVertices.Size(); i++)
    {
        pOut[i].x = Lerp(pA[i].x, pB[i].x, fWeight);
        pOut[i].y = Lerp(pA[i].y, pB[i].y, fWeight);
        pOut[i].z = Lerp(pA[i].z, pB[i].z, fWeight);
        pFrameOut[i].vNormal = Lerp(pFrameA[i].vNormal, pFrameB[i].vNormal, fWeight);
        pFrameOut[i].vTangent = Lerp(pFrameA[i].vTangent, pFrameB[i].vTangent, fWeight);
        pFrameOut[i].vBinormal = Lerp(pFrameA[i].vBinormal, pFrameB[i].vBinormal, fWeight);
    }
}

// Rewrites the base mesh's own range of the scene's buffer, keeping its texture coordinates.
// A failed lock leaves the previous shape on screen.
void Morph::WriteVertexBuffer(IDirect3DVertexBuffer9* pBuffer)
{
    DWORD dwCount = m_aBaseVertices.Size();
    if (pBuffer == NULL || dwCount == 0)
        return;
    void* pData = NULL;
    UINT uOffset = m_pBaseMesh->m_dwFirstVertex * sizeof(ShaderVertex);
    UINT uSize = dwCount * sizeof(ShaderVertex);
    if (FAILED(pBuffer->Lock(uOffset, uSize, &pData, 0)) || pData == NULL)
        return;

    ShaderVertex* pOut = static_cast<ShaderVertex*>(pData);
    const Vertex* pVertices = m_pBaseMesh->m_pVertices;
    const TangentFrame* pFrames = m_pBaseMesh->m_TangentFrames.GetData();
    for (DWORD i = 0; i < dwCount; i++)
    {
        pOut[i].x = pVertices[i].x;
        pOut[i].y = pVertices[i].y;
        pOut[i].z = pVertices[i].z;
        pOut[i].w = 1.0f;
        pOut[i].nx = pFrames[i].vNormal.x;
        pOut[i].ny = pFrames[i].vNormal.y;
        pOut[i].nz = pFrames[i].vNormal.z;
        pOut[i].tx = pFrames[i].vTangent.x;
        pOut[i].ty = pFrames[i].vTangent.y;
        pOut[i].tz = pFrames[i].vTangent.z;
        pOut[i].bx = pFrames[i].vBinormal.x;
        pOut[i].by = pFrames[i].vBinormal.y;
        pOut[i].bz = pFrames[i].vBinormal.z;
    }
    pBuffer->Unlock();
}
