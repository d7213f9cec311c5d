// What the show and its tools ask of the substitutes for the whole process, which a library
// never decides for the program that links it: signals that close the windows, SDL's video
// quit at exit, the heap and driver settings for drawing. Each program calls it first thing in
// main; tests and other host programs choose the parts they want (win32process.h,
// d3d9process.h).
#pragma once

#include "d3d9process.h"
#include "win32process.h"

inline void PlatformSetUpProcess() {
  Win32SetUpProcess();
  D3D9SetUpProcess();
}
