// Meshes named "<name>_morphNN" with NN above 01 are shapes that the show blends into its
// "<name>_morph01" and hides. Every tool hides them too, whichever device draws: they would
// draw over the base, and every shape counts against the Direct3D renderer's vertex limit.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/motion/core/mesh.h"

class Animation;
class Scene;
class Track;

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

// A blend as a key of a morph's blend track holds it: shape numbers (1 is "_morph01") and the
// weight from the one towards the other.
struct Blend
{
    int iFrom = 1;
    int iTo = 1;
    float fWeight = 0.0f;
};

// The blend of a track "<base>_morph01.Blend" at fTime, looping over the track's length as the
// other tracks do. Between two keys of the same shapes the weight goes linearly; where the
// shapes change the earlier key holds until the later one, since a weight between two
// different pairs of shapes means nothing.
Blend BlendAt(const Track& track, float fTime);

// Plays an animation's blend tracks on the morphs of a scene, as the show's scenes drive theirs
// with Morph::Blend: the base mesh of each morph takes the shapes' positions, normals and
// tangent frames blended as the track says.
class Player
{
public:
    // Keeps a copy of every shape of every morph in the scene: call before the later shapes
    // are dropped.
    explicit Player(Scene* pScene);

    // Blends each morph that pAnimation drives (null: none) to its track's blend at fTime, and
    // gives the base meshes that changed, whose copies in a device's buffers are out of date.
    std::vector<Mesh*> Play(Animation* pAnimation, float fTime);

private:
    struct Shape
    {
        std::vector<Vertex> vertices;
        std::vector<TangentFrame> frames;
        Vector3 vMin, vMax;
    };
    struct Morph
    {
        Mesh* pBase = nullptr;
        std::map<int, Shape> shapes; // by number, the base's loaded shape as 1
        bool bPlayed = false;
    };
    std::vector<Morph> m_Morphs;
};

} // namespace Morphs
