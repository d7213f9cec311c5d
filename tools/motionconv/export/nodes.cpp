/*
 * Builds one glTF node per exported engine object: its name as UTF-8, its children by node number,
 * its transform, and a mesh or a KHR_lights_punctual light when the object is one. Each node is
 * appended at the end of model.nodes while its number comes from e.nodeOf, so AddNode must be
 * called in nodeOf's numbering order for the two to agree. Children are referenced by number and
 * may be added after their parent. Objects without a parent are recorded in e.roots.
 */
#include "tools/motionconv/export/nodes.h"

#include <algorithm>

#include "tools/motionconv/export/enginescene.h"
#include "tools/motionconv/export/meshes.h"
#include "tools/motionconv/export/text.h"

namespace Conv
{
namespace
{

// A KHR_lights_punctual light: omni lights as point lights, spots with their cone.
int AddLight(GltfExport& e, const Light& light)
{
    tinygltf::Light gltf;
    gltf.name = Utf8(light.m_Name.CStr());
    gltf.type = light.m_iType == LIGHT_SPOT ? "spot" : "point";
    gltf.color = Finite({std::clamp(light.m_vColor.x, 0.0f, 1.0f), std::clamp(light.m_vColor.y, 0.0f, 1.0f),
                         std::clamp(light.m_vColor.z, 0.0f, 1.0f)});
    // A negative intensity becomes 0.
    gltf.intensity = Finite(std::max(light.m_fIntensity, 0.0f));
    if (light.m_iType == LIGHT_SPOT)
    {
        // Degrees to radians, with the outer cone kept between 0.01 and a right angle: 60 degrees
        // gives 1.047.
        const float fOuter = std::clamp(light.m_fSpotOuterAngle * 0.017453292f, 0.01f, 1.5707963f);
        // The inner cone stays just below the outer one: inner 50 degrees with outer 45 (0.785)
        // gives 0.784.
        const float fInner = std::clamp(light.m_fSpotInnerAngle * 0.017453292f, 0.0f, fOuter * 0.999f);
        gltf.spot.innerConeAngle = Finite(fInner);
        gltf.spot.outerConeAngle = Finite(fOuter);
    }
    e.doc.model.lights.push_back(gltf);
    return static_cast<int>(e.doc.model.lights.size() - 1);
}

// The exported children by node number; the camera's lens below "Camera01".
std::vector<int> ChildrenOf(GltfExport& e, Object& object)
{
    std::vector<int> children;
    for (List<Object*>::Iterator it = object.m_Children.Begin(); it != object.m_Children.End(); it++)
        if (e.nodeOf.count(*it))
            children.push_back(e.nodeOf[*it]);
    // The lens takes the number right after the last object's (nodeOf's size), and only when the
    // scene has a "Camera01.Target".
    if (object.m_Name == "Camera01" && e.scene.FindObject("Camera01.Target") != NULL)
        children.push_back(static_cast<int>(e.nodeOf.size())); // the lens, added after every object
    return children;
}

// An animated node's transform as translation, rotation and scale (what glTF animates), a
// still one's as its matrix.
void SetTransform(GltfExport& e, const Object& object, tinygltf::Node& node)
{
    const Matrix local = ExportedLocal(object);
    if (!IsAnimated(e.pAnim, object))
    {
        node.matrix =
            Finite(std::vector<double>(local.m, local.m + 16)); // row vectors, row-major = glTF's column-major
        return;
    }
    const Pose pose = DecomposeRow(local);
    node.translation = Finite({pose.vPosition.x, pose.vPosition.y, pose.vPosition.z});
    node.rotation = Finite({pose.qRotation.x, pose.qRotation.y, pose.qRotation.z, pose.qRotation.w});
    node.scale = Finite({pose.vScale.x, pose.vScale.y, pose.vScale.z});
}

} // namespace

void AddNode(GltfExport& e, Object& object)
{
    tinygltf::Node node;
    node.name = Utf8(object.m_Name.CStr());
    node.children = ChildrenOf(e, object);
    SetTransform(e, object, node);
    if (object.m_iKind == OBJECT_MESH)
        node.mesh = AddMesh(e, static_cast<Mesh&>(object));
    if (object.m_iKind == OBJECT_LIGHT)
    {
        const int iLight = AddLight(e, static_cast<Light&>(object));
        // The light is referred to by its index in the document's lights list.
        node.extensions["KHR_lights_punctual"] =
            tinygltf::Value(tinygltf::Value::Object{{"light", tinygltf::Value(iLight)}});
    }
    if (object.m_pParent == NULL)
        e.roots.push_back(e.nodeOf[&object]);
    // AddMesh and AddLight may already have appended to other lists; only the node list's position
    // must match nodeOf.
    e.doc.model.nodes.push_back(node);
}

} // namespace Conv
