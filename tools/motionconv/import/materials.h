// The file's materials as the engine's Blinn materials: colours, highlights from whichever
// shading model the file uses, and the textures.
#pragma once

#include "tools/motionconv/import/sceneimport.h"

namespace Conv
{

// The index in the model of an Assimp material, converted on first use. Before the first: whether
// the file is a Collada file written with transparency meaning how transparent a material is (0 opaque), as the FBX COLLADA exporter and 3ds Max's
// exporters write it, against the standard's A_ONE convention (0 invisible). Such a file gives no
// opaque material at all by the standard, only invisible ones; that is what gives it away.
size_t MaterialIndex(SceneImport& s, unsigned iSource);

// After the meshes: neither renderer draws vertex colours, so a mesh's vertex colours go into
// its material's diffuse colour (a copy of the material for that mesh): exactly when they are
// one colour, else their average, with a warning that the variation is dropped.
void TintByVertexColours(ImportResult& result);

} // namespace Conv
