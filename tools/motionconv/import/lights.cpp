#include "tools/motionconv/import/lights.h"

#include <algorithm>
#include <cmath>

#include <assimp/camera.h>
#include <assimp/light.h>
#include <assimp/scene.h>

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

namespace
{

// Where the tools look from when the file gives no camera: the viewer's and softrender's orbit
// (render's own, 30 and 20 degrees, is close enough to light the same faces).
constexpr float kDefaultYaw = 35.0f, kDefaultPitch = 25.0f;

// From the scene's centre towards the eye: the file's first camera, else the tools' orbit.
Vector3 TowardsViewer(const SceneImport& s, const Vector3& vCentre)
{
    const aiNode* pNode = s.scene.mNumCameras > 0 ? s.scene.mRootNode->FindNode(s.scene.mCameras[0]->mName) : NULL;
    if (pNode != NULL)
    {
        // The node's transform from the file up, under the model's root as it stands now.
        aiMatrix4x4 world = pNode->mTransformation;
        for (const aiNode* pParent = pNode->mParent; pParent != NULL; pParent = pParent->mParent)
            world = pParent->mTransformation * world;
        world = s.root * world;
        Vector3 vEye = V3(world * s.scene.mCameras[0]->mPosition) - vCentre;
        if (Length(vEye) > 1e-6f)
        {
            Normalize(vEye);
            return vEye;
        }
    }
    const float fYaw = kDefaultYaw * kDegToRad, fPitch = kDefaultPitch * kDegToRad;
    return Vector3(std::cos(fPitch) * std::cos(fYaw), std::cos(fPitch) * std::sin(fYaw), std::sin(fPitch));
}

void AddRigLight(SceneImport& s, const std::string& name, const Vector3& vPosition, float fLevel)
{
    LightData light;
    light.name = s.names.Take(name);
    SetTranslation(light.local, vPosition);
    light.vColor = Vector3(fLevel);
    s.model.lights.push_back(light);
}

} // namespace

// Both renderers light with the colour alone (intensity plays no part) and the Direct3D one with
// the first two lights only, so the rig is two white omni lights without decay, far enough away
// to light the scene almost as parallel light. Seen from the viewer: the key high on the left
// lights the top and the left face, the weaker fill low on the right lights the right face, so
// the three faces of a box each get their own shade.
void AddDefaultLight(SceneImport& s)
{
    // The bounds are measured in the model's space already (up axis and scale applied).
    const Vector3 vCentre = s.bounds.Empty() ? Vector3(0.0f) : (s.bounds.vMin + s.bounds.vMax) * 0.5f;
    const Vector3 vBack = TowardsViewer(s, vCentre);
    const Vector3 vUpAxis = std::fabs(vBack.z) > 0.99f ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f);
    Vector3 vRight = Cross(-vBack, vUpAxis);
    Normalize(vRight);
    const Vector3 vUp = Cross(vRight, -vBack);
    Vector3 vKey = vBack - vRight * 1.2f + vUp;
    Vector3 vFill = vBack + vRight * 1.2f - vUp * 0.1f;
    Normalize(vKey);
    Normalize(vFill);
    const float fDistance = 4.0f * s.bounds.Extent();
    const size_t first = s.model.lights.size();
    AddRigLight(s, "KeyLight", vCentre + vKey * fDistance, 0.95f);
    AddRigLight(s, "FillLight", vCentre + vFill * fDistance, 0.4f);
    s.Warn("no light in the file; added the key light \"" + s.model.lights[first].name + "\" and the fill light \"" +
           s.model.lights[first + 1].name + "\", placed from the view");
}

} // namespace Conv
