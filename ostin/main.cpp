// The show's entry point: a Windows GUI program, so nothing but redirected standard output and
// memory.txt shows what it reports.
#include <windows.h>

#include <cstdint>

#include "game/utils/system/message.h"
#include "ostin/ostin.h"
#include "platform/processsetup.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR szCmdLine, int iCmdShow)
{
    (void)hInstance;
    (void)hPrevInstance;
    (void)szCmdLine;
    (void)iCmdShow;

    Ostin ostin;
    int iAnswer =
        MessageBoxA(NULL, "Is it your desire to watch OSTIN in Fullscreen?", "Fullscreen?", MB_YESNO | MB_ICONQUESTION);
    bool bFullscreen = iAnswer == IDYES;

    int32_t iResult = ostin.SetDisplayMode(640, 480, bFullscreen, true);
    if (iResult < 0)
    {
        PrintMessage("Error: Ostin::SetDisplayMode() failed...\n");
        return iResult;
    }
    return ostin.Run();
}

// What the Windows runtime does before WinMain: the arguments are not passed on, since the show
// takes none.
int main()
{
    PlatformSetUpProcess();
    char szCmdLine[] = "";
    return WinMain(GetModuleHandleA(NULL), NULL, szCmdLine, SW_SHOWDEFAULT);
}
