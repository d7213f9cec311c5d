#include "game/utils/system/dx/inputdx.h"

#include <windows.h>

#include "game/utils/system/assertion.h"
#include "game/utils/system/message.h"

InputDX::InputDX()
{
    PrintMessage("Input: using Win32.\n");
}

bool InputDX::IsKeyDown(DWORD key)
{
    // Beyond the table the key code means nothing; refuse it rather than ask Windows.
    if (!ASSERT_SOFT(key < MAX_KEYS))
        return false;
    return (static_cast<WORD>(GetAsyncKeyState(static_cast<INT>(key))) & 0x8000) != 0;
}

void InputDX::ShowCursor(bool bShow)
{
    // Windows keeps a display counter; each call moves it one step, so call until it is on the
    // wanted side of zero.
    if (bShow)
    {
        while (::ShowCursor(TRUE) < 0)
        {
        }
    }
    else
    {
        while (::ShowCursor(FALSE) >= 0)
        {
        }
    }
}

void InputDX::GetCursorPosition(INT& iX, INT& iY)
{
    POINT Point = {0, 0};
    GetCursorPos(&Point);
    ScreenToClient(GetForegroundWindow(), &Point);
    iX = Point.x;
    iY = Point.y;
}
