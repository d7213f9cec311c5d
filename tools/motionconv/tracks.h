// Keyframe tracks from a source animation: keys at the source's own times, then more keys
// wherever the engine's playback (linear position and scale, spherical rotation, the spline
// path of the two camera objects) would stray from the source between them; never less than a
// millisecond apart.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/motion/core/animation.h"
#include "game/utils/math/mathdefs.h"

namespace Conv
{

// A local transform as scale, then rotation, then translation.
struct Pose
{
    Vector3 vPosition{0.0f};
    Quaternion qRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 vScale{1.0f};
};

Matrix PoseMatrix(const Pose& pose);

// The largest difference between two local matrices: rotation-and-scale elements as they are,
// translation elements relative to fExtent (the size of the scene, at least 1).
float MatrixDistance(const Matrix& a, const Matrix& b, float fExtent);

// The source's local transform at a time in milliseconds.
using PoseSampler = std::function<Pose(double fTimeMs)>;

// Keys at the given times (sorted and made distinct in single precision) with the sampler's
// poses; then, up to a fixed number of rounds, a key is added in the middle of every segment on
// which the engine's evaluation of the track differs from the sampler by more than fTolerance
// (MatrixDistance), down to steps of a millisecond. Camera paths (a spline through evenly
// spaced keys) are sampled at a doubling even rate instead, and get one key past the end for
// the spline's last tangent; an infinite tolerance keeps the given keys. fLength is the
// animation's length, which the engine's tracks carry.
std::vector<Key> BuildKeys(const std::string& name, float fLength, std::vector<double> times,
                           const PoseSampler& sampler, float fExtent, float fTolerance);

// The engine's own evaluation of a finished key list, as the animation loader would set it up.
Matrix EvaluateKeys(const std::string& name, float fLength, const std::vector<Key>& keys, float fTimeMs);

} // namespace Conv
