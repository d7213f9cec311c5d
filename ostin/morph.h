// Morph targets: one mesh of a Direct3D scene blended between shapes stored in the same model
// (target 0 is the base mesh, the others the same vertices in other positions). Each blend is
// stored into the base mesh and written straight into the scene's vertex buffer; the other
// targets are hidden and never drawn.
#pragma once

#include <d3d9.h>

#include "game/motion/core/mesh.h"
#include "game/utils/misc/array.h"
#include "wintypes.h"

class SceneD3D;

class Morph
{
public:
    Morph(SceneD3D* pScene, DWORD dwNumTargets);

    // Index 0 makes meshTarget the base and copies its loaded shape; any other index hides the
    // mesh, so every target has to be set before the scene builds its buffers.
    void SetTarget(DWORD dwIndex, Mesh* meshTarget);

    // Shape dwFrom blended towards shape dwTo by fWeight, clamped to 0..1.
    void Blend(float fWeight, DWORD dwFrom, DWORD dwTo);
    // Blend with the weight running from 0 at fLow to 1 at fHigh.
    void BlendRange(float fX, float fLow, float fHigh, DWORD dwFrom, DWORD dwTo);

    // Whether pTarget holds a position and a tangent frame for every vertex of pBase.
    static bool CanReadTarget(const Mesh* pBase, const Mesh* pTarget);

    Mesh* GetTarget(DWORD dwIndex) const { return m_aTargets[dwIndex]; }

private:
    // A blend as it is computed: which shapes, at which clamped weight.
    struct BlendKey
    {
        float fWeight;
        DWORD dwFrom;
        DWORD dwTo;

        bool operator==(const BlendKey& key) const
        {
            return fWeight == key.fWeight && dwFrom == key.dwFrom && dwTo == key.dwTo;
        }
    };
    static BlendKey MakeKey(float fWeight, DWORD dwFrom, DWORD dwTo);

    // The shape's positions and frames; the base's come from the loaded copy, since the base
    // mesh's own arrays receive the blend.
    const Vertex* ShapeVertices(DWORD dwIndex) const;
    const TangentFrame* ShapeFrames(DWORD dwIndex) const;
    bool IsReadable(DWORD dwIndex) const;
    void BlendArrays(float fWeight, DWORD dwFrom, DWORD dwTo);
    void WriteVertexBuffer(IDirect3DVertexBuffer9* pBuffer);

    Array<Vertex> m_aBaseVertices;
    Array<TangentFrame> m_aBaseFrames;
    SceneD3D* m_pScene;
    Mesh* m_pBaseMesh;
    Array<Mesh*> m_aTargets;
    BlendKey m_LastBlend; // what the mesh and the buffer hold, when m_bHasBlend
    bool m_bHasBlend;
};
