// The D3DX 9 subset this program uses: picture files to textures, the sprite, the HLSL
// compiler, matrices, and the DirectX error names.
#pragma once

#include "d3d9.h"
#include "d3dx9core.h"
#include "d3dx9math.h"
#include "d3dx9shader.h"
#include "d3dx9tex.h"
#include "dxerr9.h"
