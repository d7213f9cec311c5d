// Keyframe animation: one track per animated scene object, matched by name, evaluated to the
// object's local matrix at a time. Playback loops over the animation's length.
#pragma once

#include "wintypes.h"
#include "game/utils/math/geometry.h"
#include "game/utils/math/mathdefs.h"
#include "game/utils/misc/array.h"
#include "game/utils/misc/list.h"
#include "game/utils/misc/string.h"

// 11 floats, as a key line of the animation file holds them.
struct Key
{
    Key() : m_fTime(0.0f), m_vPosition(0.0f), m_qRotation(0.0f, 0.0f, 0.0f, 1.0f), m_vScale(1.0f) {}

    float m_fTime;
    Vector3 m_vPosition;
    Quaternion m_qRotation;
    Vector3 m_vScale;
};
static_assert(sizeof(Key) == 11 * sizeof(float));

class Track
{
public:
    explicit Track(const char* szName);
    ~Track();

    // Builds the smooth camera path through the key positions (more than 2 keys).
    void MakePath();
    // Local matrix at fTime: scale, then rotation, then translation. Only for tracks of more
    // than one key with increasing key times.
    Matrix Evaluate(float fTime) const;

    String m_Name;
    float m_fLength;
    Array<Key> m_aKeys;
    Spline* m_pPath; // owned; null for 2 keys or fewer

private:
    Vector3 EvaluatePosition(float u, DWORD j, DWORD k) const;
};

class Animation
{
public:
    explicit Animation(const char* szName);
    ~Animation();

    // Loads a .ma animation file (the extension is compared in capitals).
    bool Load(const char* szFilename);

    void AddTrack(Track* pTrack);
    Track* FindTrack(const char* szName);

    float GetLength() const { return m_fLength; }
    void SetLength(float fLength) { m_fLength = fLength; }
    const String& GetName() const { return m_Name; }
    List<Track*>& GetTracks() { return m_Tracks; }

private:
    String m_Name;
    float m_fLength;
    List<Track*> m_Tracks; // owned, in file order
};
