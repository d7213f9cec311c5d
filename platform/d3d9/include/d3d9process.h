// Process-wide settings that a program drawing through this substitute may ask for (no
// Direct3D counterpart). Linking the substitute changes neither the heap's settings nor which
// libraries stay loaded: a host program keeps its own. The show and its tools ask through
// PlatformSetUpProcess (platform/processsetup.h); a test or host program calls this when it
// wants the same.
#pragma once

// Keeps the memory a frame frees in the process instead of handing it back to the kernel
// (glibc's malloc thresholds), and keeps the OpenGL driver that devices created from now on load
// mapped until the process ends. Later calls do nothing.
void D3D9SetUpProcess();
