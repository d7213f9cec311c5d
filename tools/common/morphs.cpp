#include "tools/common/morphs.h"

#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"

namespace Morphs
{

bool IsLaterShape(const std::string& name)
{
    const size_t at = name.rfind("_morph");
    if (at == std::string::npos)
        return false;
    const std::string digits = name.substr(at + 6);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // A number above 1: something other than zeros is left after the leading zeros, and not "1".
    const size_t first = digits.find_first_not_of('0');
    return first != std::string::npos && digits.compare(first, std::string::npos, "1") != 0;
}

void HideLaterShapes(Scene* pScene)
{
    List<Mesh*>& meshes = pScene->GetMeshes();
    for (List<Mesh*>::Iterator it = meshes.Begin(); it != meshes.End(); it++)
        if (IsLaterShape((*it)->m_Name.CStr()))
            (*it)->m_iVisible = 0;
}

void DropLaterShapes(Scene* pScene)
{
    HideLaterShapes(pScene);
    List<Mesh*>& meshes = pScene->GetMeshes();
    for (List<Mesh*>::Iterator it = meshes.Begin(); it != meshes.End(); it++)
        if ((*it)->m_iVisible == 0)
            (*it)->FreeGeometry();
}

} // namespace Morphs
