#include "tools/motionconv/import/lights.h"

#include <algorithm>

#include <assimp/light.h>

#include "tools/motionconv/import/assimpmath.h"

namespace Conv
{

bool ConvertLight(SceneImport& s, const aiLight& source, const ObjectHead& head)
{
    if (source.mType == aiLightSource_AMBIENT || source.mType == aiLightSource_AREA ||
        source.mType == aiLightSource_UNDEFINED)
    {
        s.Warn("light \"" + head.name + "\" is of a kind the engine has no equivalent for; left out");
        return false;
    }
    LightData light;
    static_cast<ObjectHead&>(light) = head;
    // The light's own offset in its node, applied before the node's transform.
    Matrix offset;
    Vector3 vPosition = V3(source.mPosition);
    light.vDirection = V3(source.mDirection);
    if (source.mType == aiLightSource_DIRECTIONAL)
    {
        Vector3 d = light.vDirection;
        Normalize(d);
        vPosition = vPosition - d * (100.0f * s.bounds.Extent());
        s.Warn("directional light \"" + head.name + "\" written as an omni light far away against its direction");
    }
    SetTranslation(offset, vPosition);
    light.local = offset * head.local;
    light.iType = source.mType == aiLightSource_SPOT ? LIGHT_SPOT : LIGHT_OMNI;
    Vector3 vColor = V3(source.mColorDiffuse);
    const float fMax = std::max({vColor.x, vColor.y, vColor.z});
    light.fIntensity = fMax > 1.0f ? fMax : 1.0f;
    light.vColor = vColor * (1.0f / light.fIntensity);
    light.fSpotInner = source.mAngleInnerCone * 57.29578f;
    light.fSpotOuter = source.mAngleOuterCone * 57.29578f;
    s.model.lights.push_back(light);
    return true;
}

// The Direct3D renderer draws nothing without a light.
void AddDefaultLight(SceneImport& s)
{
    LightData light;
    light.name = s.names.Take("DefaultLight");
    const Vector3 vCentre = s.bounds.Empty() ? Vector3(0.0f) : (s.bounds.vMin + s.bounds.vMax) * 0.5f;
    const aiVector3D centre = s.root * aiVector3D(vCentre.x, vCentre.y, vCentre.z);
    const float fSize = s.bounds.Extent() * s.options.fScale;
    SetTranslation(light.local, Vector3(centre.x, centre.y, centre.z) + Vector3(0.5f, -1.0f, 1.0f) * (2.0f * fSize));
    s.model.lights.push_back(light);
    s.Warn("no light in the file; added the omni light \"" + light.name + "\" (the Direct3D renderer needs one)");
}

} // namespace Conv
