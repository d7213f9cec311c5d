// A small stand-in for the show with the same shape (loading, a timeline of scenes, music),
// for checking the capture pipeline without the show's media: two two-second scenes of moving
// coloured rectangles over a looping two-tone sound.
#pragma once

#include <fmod.h>

#include <string>
#include <vector>

#include "game/utils/system/dx/applicationd3d.h"
#include "tools/capture/capture.h"

class Timer;

class StandInShow : public ApplicationD3D {
 public:
  StandInShow();
  ~StandInShow();

  void Init() override;
  void Shutdown() override;
  void Update() override;
  void Render() override;

  static std::vector<CaptureScene> Scenes();

 private:
  Timer* m_pShowTimer;
  FSOUND_SAMPLE* m_pSound;
  std::string m_soundFile;
};
