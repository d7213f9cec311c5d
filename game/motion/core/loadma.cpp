/*
 * Reads an animation file into an Animation. Load opens the file and ReadSignature checks the
 * signature and version, then stores the file's length in the animation. The block loop passes
 * each "Track{" block to ReadTrack and skips every other block. ReadTrack builds a Track from its
 * quoted name and ReadKeys, and copies into it the length that ReadSignature stored, so the
 * signature must be read first. A track that fails is deleted and ends the load; tracks added
 * before it stay.
 */
#include "game/motion/core/loadma.h"

#include <cstring>

#include "game/motion/core/animation.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

namespace
{

constexpr int kAnimationVersion = 100;

} // namespace

LoaderMA::LoaderMA() : m_pAnim(NULL) {}

bool LoaderMA::Load(Animation* pAnim, const char* szFilename)
{
    ASSERT(pAnim != NULL);
    ASSERT(szFilename != NULL);
    m_pAnim = pAnim;

    if (!Open(szFilename))
    {
        PrintMessage("Motion Error: file \"%s\" not found.\n", szFilename);
        return false;
    }
    if (!ReadSignature(szFilename))
    {
        Close();
        return false;
    }

    // szHeader keeps the last header read, so the failure message below names the block that
    // failed.
    char szHeader[MOTION_LINE_SIZE + 1];
    bool bOk = true;
    while (bOk && !AtEnd())
    {
        // The header is compared with its line feed: a last "Track{" without one starts no track.
        const bool bLineFeed = ReadHeaderLine(szHeader);
        if (bLineFeed && std::strcmp(szHeader, "Track{") == 0)
            bOk = ReadTrack();
        else
            SkipBlock();
    }
    Close();

    if (!bOk)
        PrintMessage("Motion Error: loading block \"%s\" failed.\n", szHeader);
    return bOk;
}

bool LoaderMA::ReadSignature(const char* szFilename)
{
    char szWord[MOTION_LINE_SIZE + 1];
    if (!ReadPattern(1, "%254s\n", szWord) || std::strcmp(szWord, "MotionAnimationASCII") != 0)
    {
        PrintMessage("Motion Error: file \"%s\" has an invalid Motion Animation signature.\n", szFilename);
        return false;
    }
    int iVersion = 0;
    if (!ReadFreeLine() || !ReadPattern(1, "\tVersion: %d\n", &iVersion) || iVersion != kAnimationVersion)
    {
        PrintMessage("Motion Error: file \"%s\" has an invalid Motion Animation version.\n", szFilename);
        return false;
    }
    // Playback loops over the length (a negative one by its magnitude): there must be one.
    float fLength = 0.0f;
    // fLength != fLength is true only for NaN. Zero is refused too, since a track with no length
    // would never loop.
    if (!ReadFreeLine() || !ReadFreeLine() || !ReadPattern(1, "\tLength: %f\n", &fLength) || fLength == 0.0f ||
        fLength != fLength)
    {
        PrintMessage("Motion Error: file \"%s\" has an invalid Motion Animation length.\n", szFilename);
        return false;
    }
    m_pAnim->SetLength(fLength);
    // The blank line after the length may be missing when the file ends there.
    if (!AtEnd())
        ReadFreeLine();
    return true;
}

bool LoaderMA::ReadTrack()
{
    char szName[MOTION_LINE_SIZE + 1];
    if (!ReadQuotedLine(szName))
        return false;
    Track* pTrack = TRACKED_NEW Track(szName);
    if (!ReadKeys(pTrack))
    {
        delete pTrack;
        return false;
    }
    ReadClosingLine();
    // Only tracks of three keys or more get a spline; with fewer, m_pPath stays null and positions
    // are interpolated linearly.
    if (pTrack->m_aKeys.Size() > 2)
        pTrack->MakePath();
    // Each track carries the animation's length, which ReadSignature set before any block was
    // read.
    pTrack->m_fLength = m_pAnim->GetLength();
    m_pAnim->AddTrack(pTrack);
    return true;
}

bool LoaderMA::ReadKeys(Track* pTrack)
{
    // A track without keys could never be evaluated; it is refused rather than kept.
    int iCount = 0;
    if (!ReadPattern(1, "\tKeys: %d\n", &iCount) || iCount < 1 || !IsPlausibleCount(iCount))
        return false;

    pTrack->m_aKeys.Resize(static_cast<DWORD>(iCount));
    for (DWORD i = 0; i < pTrack->m_aKeys.Size(); i++)
    {
        Key& key = pTrack->m_aKeys[i];
        if (!ReadPattern(11, "\t%f %f %f %f %f %f %f %f %f %f %f\n", &key.m_fTime, &key.m_vPosition.x,
                         &key.m_vPosition.y, &key.m_vPosition.z, &key.m_qRotation.x, &key.m_qRotation.y,
                         &key.m_qRotation.z, &key.m_qRotation.w, &key.m_vScale.x, &key.m_vScale.y, &key.m_vScale.z))
            return false;
        // Interpolation divides by the time between neighbouring keys.
        if (i > 0 && !(key.m_fTime > pTrack->m_aKeys[i - 1].m_fTime))
        {
            // The negated comparison also refuses a NaN time and an equal time: times 0.5 then 0.5
            // would make the divisor zero.
            PrintMessage("Motion Error: track \"%s\" has keys out of time order.\n", pTrack->m_Name.CStr());
            return false;
        }
    }
    return true;
}
