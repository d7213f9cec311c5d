// Reader of the ASCII animation files (.ma, "MotionAnimationASCII", version 100). Same line
// conventions as the model files.
#pragma once

#include "game/motion/core/motionfile.h"

class Animation;
class Track;

class LoaderMA : public MotionFile
{
public:
    LoaderMA();

    // Reads the file's length and tracks into pAnim. On failure the tracks read before the
    // failing one stay in the animation.
    bool Load(Animation* pAnim, const char* szFilename);

private:
    bool ReadSignature(const char* szFilename);
    bool ReadTrack();
    bool ReadKeys(Track* pTrack);

    Animation* m_pAnim;
};
