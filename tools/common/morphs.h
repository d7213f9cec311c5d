// Meshes named "<name>_morphNN" with NN above 01 are shapes that the show blends into its
// "<name>_morph01" and hides. Every tool hides them too, whichever device draws: they would
// draw over the base, and every shape counts against the Direct3D renderer's vertex limit.
#pragma once

#include <string>

class Scene;

namespace Morphs
{

// Whether the name ends in "_morph" and digits other than those of 1 ("01", "001", ...).
bool IsLaterShape(const std::string& name);

// Hides (m_iVisible 0) every later shape of the loaded scene, as the Direct3D renderer wants it.
// Call before PreProcess.
void HideLaterShapes(Scene* pScene);

// The software renderer draws every mesh it is given, hidden or not: the later shapes are
// hidden and their triangles left out.
void DropLaterShapes(Scene* pScene);

} // namespace Morphs
