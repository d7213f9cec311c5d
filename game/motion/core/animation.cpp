#include "game/motion/core/animation.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/motion/core/loadma.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

namespace
{

// Camera paths are smooth: these two objects follow the spline through their key positions.
bool IsCameraTrack(const String& name)
{
    return name == "Camera01" || name == "Camera01.Target";
}

} // namespace

Track::Track(const char* szName) : m_fLength(0.0f), m_pPath(NULL)
{
    m_Name = szName;
}

Track::~Track()
{
    delete m_pPath;
    m_pPath = NULL;
}

void Track::MakePath()
{
    delete m_pPath;
    m_pPath = TRACKED_NEW Spline(m_aKeys.Size());
    for (DWORD i = 0; i < m_aKeys.Size(); i++)
        m_pPath->AddPoint(m_aKeys[i].m_vPosition);
    m_pPath->ComputeTangents();
}

Vector3 Track::EvaluatePosition(float u, DWORD j, DWORD k) const
{
    // The first segment stays straight: the spline's start tangent points at the origin on an
    // open path, which would swing the camera off its first key.
    if (m_pPath != NULL && j > 0 && j < m_aKeys.Size() - 1 && IsCameraTrack(m_Name))
        return m_pPath->Evaluate(u, j, k);
    return Lerp(u, m_aKeys[j].m_vPosition, m_aKeys[k].m_vPosition);
}

Matrix Track::Evaluate(float fTime) const
{
    const DWORD n = m_aKeys.Size();
    ASSERT(n > 1);

    // Playback loops; a time equal to the length is the last moment, not the first. A negative
    // length wraps by its magnitude (fmod keeps the sign of the time). A track without a length
    // does not loop (there is nothing to divide by).
    const float t = fTime > m_fLength && m_fLength != 0.0f ? std::fmod(fTime, m_fLength) : fTime;

    // The segment is found by a linear search from the first key: the first key whose time is
    // not below t ends it.
    DWORD s = 0;
    while (s < n && m_aKeys[s].m_fTime < t)
        s++;
    if (s > n - 1)
        s = n - 1;
    const DWORD j = s == 0 ? 0 : s - 1;
    const DWORD k = s == 0 ? 1 : s;
    const Key& keyJ = m_aKeys[j];
    const Key& keyK = m_aKeys[k];

    // Not clamped: before the first key and after the last one the keys are extrapolated.
    const float u = (t - keyJ.m_fTime) / (keyK.m_fTime - keyJ.m_fTime);

    Quaternion qRotation;
    Slerp(qRotation, u, keyJ.m_qRotation, keyK.m_qRotation);
    const Vector3 vScale = Lerp(u, keyJ.m_vScale, keyK.m_vScale);
    const Vector3 vPosition = EvaluatePosition(u, j, k);

    Matrix mat = Scaling(vScale) * FromQuaternion(qRotation);
    SetTranslation(mat, vPosition);
    return mat;
}

Animation::Animation(const char* szName) : m_fLength(0.0f), m_Tracks(1)
{
    m_Name = szName;
}

Animation::~Animation()
{
    while (!m_Tracks.IsEmpty())
        delete m_Tracks.PopBack();
}

bool Animation::Load(const char* szFilename)
{
    ASSERT(szFilename != NULL);

    std::string extension(std::strlen(szFilename) + 1, '\0');
    SplitPath(szFilename, NULL, NULL, extension.data());
    ToUpper(extension.c_str(), extension.data());
    if (std::strcmp(extension.c_str(), "MA") != 0)
    {
        PrintMessage("Motion Error: invalid animation format found in \"%s\"\n.", szFilename);
        return false;
    }

    LoaderMA loader;
    if (!loader.Load(this, szFilename))
    {
        PrintMessage("Motion Error: failed loading animation \"%s\".\n", szFilename);
        return false;
    }
    return true;
}

void Animation::AddTrack(Track* pTrack)
{
    ASSERT(pTrack != NULL);
    m_Tracks.PushBack(pTrack);
}

Track* Animation::FindTrack(const char* szName)
{
    ASSERT(szName != NULL);
    for (List<Track*>::Iterator it = m_Tracks.Begin(); it != m_Tracks.End(); it++)
        if ((*it)->m_Name == szName)
            return *it;
    return NULL;
}
