#include "game/utils/system/dx/inputdx.h"

#include <windows.h>

#include "game/utils/system/assertion.h"
#include "game/utils/system/message.h"

InputDX::InputDX()
{
    PrintMessage("Input: using Win32.\n");
}

bool InputDX::IsKeyDown(uint32_t key)
{
    // Beyond the table the key code means nothing; refuse it rather than ask Windows.
    if (!ASSERT_SOFT(key < MAX_KEYS))
        return false;
    return (static_cast<uint16_t>(GetAsyncKeyState(static_cast<int>(key))) & 0x8000) != 0;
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

void InputDX::GetCursorPosition(int32_t& x, int32_t& y)
{
    POINT point = {0, 0};
    GetCursorPos(&point);
    ScreenToClient(GetForegroundWindow(), &point);
    x = point.x;
    y = point.y;
}
