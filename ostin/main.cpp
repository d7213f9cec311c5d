// The show's entry point: a Windows GUI program, so nothing but redirected standard output and
// memory.txt shows what it reports.
#include <windows.h>

#include <dxerr9.h>

#include <cstdint>
#include <cstdio>

#include "game/utils/system/message.h"
#include "ostin/ostin.h"
#include "platform/processsetup.h"

namespace
{

void ReportCreationFailure(HRESULT hr)
{
    char szText[256];
    snprintf(szText, sizeof(szText),
             "OSTIN could not open its window and Direct3D 9 device (%s): this computer's display or graphics "
             "driver cannot show it.",
             DXGetErrorString9(hr));
    MessageBoxA(NULL, szText, "OSTIN", MB_OK | MB_ICONHAND);
}

} // namespace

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
        // Standard output is where nobody looks who started the show from a desktop.
        MessageBoxA(NULL,
                    "This screen cannot show OSTIN full screen at 640 x 480.\n\nStart it again and answer No "
                    "to watch it in a window.",
                    "OSTIN", MB_OK | MB_ICONHAND);
        return iResult;
    }
    iResult = ostin.Run();
    if (iResult != 0)
        ReportCreationFailure(ostin.GetCreationFailure());
    return iResult;
}

// What the Windows runtime does before WinMain: the arguments are not passed on, since the show
// takes none.
int main()
{
    PlatformSetUpProcess();
    char szCmdLine[] = "";
    return WinMain(GetModuleHandleA(NULL), NULL, szCmdLine, SW_SHOWDEFAULT);
}
