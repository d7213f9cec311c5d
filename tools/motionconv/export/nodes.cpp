#include "tools/motionconv/export/nodes.h"

#include <algorithm>

#include "tools/motionconv/export/enginescene.h"
#include "tools/motionconv/export/meshes.h"

namespace Conv
{
namespace
{

// A KHR_lights_punctual light: omni lights as point lights, spots with their cone.
size_t AddLight(GltfExport& e, const Light& light)
{
    std::string json = "{\"name\":" + Quoted(light.m_Name.CStr()) + ",\"type\":\"";
    json += light.m_iType == LIGHT_SPOT ? "spot" : "point";
    json += "\",\"color\":[" + Number(std::clamp(light.m_vColor.x, 0.0f, 1.0f)) + "," +
            Number(std::clamp(light.m_vColor.y, 0.0f, 1.0f)) + "," + Number(std::clamp(light.m_vColor.z, 0.0f, 1.0f)) +
            "],\"intensity\":" + Number(std::max(light.m_fIntensity, 0.0f));
    if (light.m_iType == LIGHT_SPOT)
    {
        const float fOuter = std::clamp(light.m_fSpotOuterAngle * 0.017453292f, 0.01f, 1.5707963f);
        const float fInner = std::clamp(light.m_fSpotInnerAngle * 0.017453292f, 0.0f, fOuter * 0.999f);
        json += ",\"spot\":{\"innerConeAngle\":" + Number(fInner) + ",\"outerConeAngle\":" + Number(fOuter) + "}";
    }
    e.doc.lights.push_back(json + "}");
    return e.doc.lights.size() - 1;
}

// The exported children by node number; the camera's lens below "Camera01".
std::vector<size_t> ChildrenOf(GltfExport& e, Object& object)
{
    std::vector<size_t> children;
    for (List<Object*>::Iterator it = object.m_Children.Begin(); it != object.m_Children.End(); it++)
        if (e.nodeOf.count(*it))
            children.push_back(e.nodeOf[*it]);
    if (object.m_Name == "Camera01" && e.scene.FindObject("Camera01.Target") != NULL)
        children.push_back(e.nodeOf.size()); // the lens, added after every object
    return children;
}

// An animated node's transform as translation, rotation and scale (what glTF animates), a
// still one's as its matrix.
std::string Transform(GltfExport& e, const Object& object)
{
    const Matrix local = ExportedLocal(object);
    if (!IsAnimated(e.pAnim, object))
    {
        std::vector<double> m(local.m, local.m + 16); // row vectors, row-major = glTF's column-major
        return ",\"matrix\":" + Numbers(m);
    }
    const Pose pose = DecomposeRow(local);
    return ",\"translation\":[" + Number(pose.vPosition.x) + "," + Number(pose.vPosition.y) + "," +
           Number(pose.vPosition.z) + "],\"rotation\":[" + Number(pose.qRotation.x) + "," + Number(pose.qRotation.y) +
           "," + Number(pose.qRotation.z) + "," + Number(pose.qRotation.w) + "],\"scale\":[" + Number(pose.vScale.x) +
           "," + Number(pose.vScale.y) + "," + Number(pose.vScale.z) + "]";
}

} // namespace

void AddNode(GltfExport& e, Object& object)
{
    std::string node = "{\"name\":" + Quoted(object.m_Name.CStr());
    const std::vector<size_t> children = ChildrenOf(e, object);
    if (!children.empty())
        node += ",\"children\":" + Indices(children);
    node += Transform(e, object);
    if (object.m_iKind == OBJECT_MESH)
    {
        const int iMesh = AddMesh(e, static_cast<Mesh&>(object));
        if (iMesh >= 0)
            node += ",\"mesh\":" + std::to_string(iMesh);
    }
    if (object.m_iKind == OBJECT_LIGHT)
        node += ",\"extensions\":{\"KHR_lights_punctual\":{\"light\":" +
                std::to_string(AddLight(e, static_cast<Light&>(object))) + "}}";
    if (object.m_pParent == NULL)
        e.doc.roots.push_back(e.nodeOf[&object]);
    e.doc.nodes.push_back(node + "}");
}

} // namespace Conv
