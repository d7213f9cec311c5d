// Keyboard and mouse on plain Win32 calls. No state of its own: every operation asks Windows at
// the moment of the call, so the operations need no instance.
#pragma once

#include <windows.h>

class InputDX
{
public:
    // Virtual-key codes 0 to MAX_KEYS - 1 are accepted.
    static const DWORD MAX_KEYS = 512;

    InputDX();

    // True while the key is held down right now; a press and release between two calls is not
    // seen.
    static bool IsKeyDown(DWORD key);

    // Shows or hides the cursor whatever Windows' display counter was before.
    static void ShowCursor(bool bShow);

    // The cursor position in the client coordinates of the foreground window.
    static void GetCursorPosition(INT& iX, INT& iY);
};
