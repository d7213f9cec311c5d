#include "tools/motionconv/export/enginescene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <assimp/scene.h>

#include "tools/motionconv/convmodel.h"

namespace Conv
{
namespace
{

// The base of a morph shape when the scene has one of the same vertex count.
Mesh* BaseOf(Scene& scene, const Mesh& shape)
{
    const std::string name = shape.m_Name.CStr();
    const std::string base = name.substr(0, name.rfind("_morph")) + "_morph01";
    Mesh* pBase = scene.FindMesh(base.c_str());
    return pBase != NULL && pBase->m_dwNumVertices == shape.m_dwNumVertices ? pBase : NULL;
}

// A morph shape drawn through its base: exported as a morph target of the base's mesh.
bool IsShapeOfBase(Scene& scene, const Object& object)
{
    if (object.m_iKind != OBJECT_MESH || !IsMorphShape(object.m_Name.CStr()))
        return false;
    return BaseOf(scene, static_cast<const Mesh&>(object)) != NULL;
}

// The rotation that turns -Z onto a spot light's direction (in its own space); false for other
// objects and for a spot along -Z already. Which way it turns about the direction does not
// matter to a cone.
bool SpotTurn(const Object& object, Matrix& turn)
{
    if (object.m_iKind != OBJECT_LIGHT || static_cast<const Light&>(object).m_iType != LIGHT_SPOT)
        return false;
    Vector3 direction = static_cast<const Light&>(object).m_vDirection;
    if (!(Length(direction) > 1e-6f))
        return false;
    Normalize(direction);
    // Rows: where x, y and z go; z goes against the direction.
    const Vector3 z = -direction;
    if (z.x == 0.0f && z.y == 0.0f && z.z > 0.0f)
        return false;
    const Vector3 helper = std::fabs(z.y) < 0.999f ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f);
    Vector3 x = Cross(helper, z);
    Normalize(x);
    const Vector3 y = Cross(z, x);
    const Vector3 rows[3] = {x, y, z};
    turn = Matrix();
    for (int r = 0; r < 3; r++)
    {
        turn.m[4 * r] = rows[r].x;
        turn.m[4 * r + 1] = rows[r].y;
        turn.m[4 * r + 2] = rows[r].z;
    }
    return true;
}

Matrix Transposed(const Matrix& m)
{
    Matrix t;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            t.m[4 * r + c] = m.m[4 * c + r];
    return t;
}

} // namespace

Matrix ToYUp()
{
    Matrix m;
    m.m[5] = 0.0f;
    m.m[6] = -1.0f;
    m.m[9] = 1.0f;
    m.m[10] = 0.0f;
    return m;
}

Pose DecomposeRow(const Matrix& m)
{
    aiMatrix4x4 column;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            (&column.a1)[4 * c + r] = m.m[4 * r + c];
    aiVector3D s, t;
    aiQuaternion q;
    column.Decompose(s, q, t);
    return Pose{Vector3(t.x, t.y, t.z), Quaternion(q.x, q.y, q.z, q.w), Vector3(s.x, s.y, s.z)};
}

bool Mirrors(const Matrix& m)
{
    const Vector3 r1(m.m[0], m.m[1], m.m[2]), r2(m.m[4], m.m[5], m.m[6]), r3(m.m[8], m.m[9], m.m[10]);
    return Dot(Cross(r1, r2), r3) < 0.0f;
}

std::vector<Object*> ExportedObjects(Scene& scene)
{
    std::vector<Object*> objects;
    for (List<Object*>::Iterator it = scene.GetObjects().Begin(); it != scene.GetObjects().End(); it++)
        if (!IsShapeOfBase(scene, **it))
            objects.push_back(*it);
    return objects;
}

std::vector<const Mesh*> MorphShapes(Scene& scene, const Mesh& base)
{
    std::vector<const Mesh*> shapes;
    const std::string name = base.m_Name.CStr();
    if (name.size() < 8 || name.compare(name.size() - 8, 8, "_morph01") != 0)
        return shapes;
    const std::string stem = name.substr(0, name.size() - 2);
    for (int k = 2; k < 100; k++)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", k);
        const Mesh* pShape = scene.FindMesh((stem + number).c_str());
        if (pShape == NULL || pShape->m_dwNumVertices != base.m_dwNumVertices)
            break;
        shapes.push_back(pShape);
    }
    return shapes;
}

float SceneExtent(Scene& scene)
{
    Vector3 vMin(1e30f), vMax(-1e30f);
    for (List<Mesh*>::Iterator it = scene.GetMeshes().Begin(); it != scene.GetMeshes().End(); it++)
        for (DWORD i = 0; i < (*it)->m_dwNumVertices; i++)
        {
            const Vertex& v = (*it)->m_pVertices[i];
            const Vector3 p = TransformPoint((*it)->m_WorldMatrix, Vector3(v.x, v.y, v.z));
            vMin = Vector3(std::min(vMin.x, p.x), std::min(vMin.y, p.y), std::min(vMin.z, p.z));
            vMax = Vector3(std::max(vMax.x, p.x), std::max(vMax.y, p.y), std::max(vMax.z, p.z));
        }
    return vMax.x >= vMin.x ? std::max(Length(vMax - vMin), 1.0f) : 1.0f;
}

Matrix ExportedMatrix(const Object& object, const Matrix& local)
{
    // Row vectors: the turn comes first, and the parent's turn is undone before the parent's
    // own transform, so every object but the spots keeps its world transform.
    Matrix m = local, turn;
    if (SpotTurn(object, turn))
        m = turn * m;
    if (object.m_pParent == NULL)
        return m * ToYUp();
    if (SpotTurn(*object.m_pParent, turn))
        m = m * Transposed(turn);
    return m;
}

Matrix ExportedLocal(const Object& object)
{
    return ExportedMatrix(object, object.m_LocalMatrix);
}

bool IsAnimated(const Animation* pAnim, const Object& object)
{
    return pAnim != NULL && object.m_pTrack != NULL && object.m_pTrack->m_aKeys.Size() > 1;
}

} // namespace Conv
