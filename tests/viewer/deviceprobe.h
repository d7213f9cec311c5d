// Whether this machine can open the window and Direct3D device the viewer draws with; tests
// that need one skip without it.
#pragma once

#include <gtest/gtest.h>

#include "d3d9substitute.h"
#include "tools/viewer/softapplication.h"

class DeviceProbe : public SoftApplication
{
public:
    bool Open()
    {
        SetDisplayMode(64, 64, false, false);
        D3D9SetOffscreen(TRUE);
        const bool bOpen = CreateWindowAndDevice() == 0;
        D3D9SetOffscreen(FALSE);
        return bOpen;
    }
};

inline bool CanOpenDevice()
{
    testing::internal::CaptureStdout(); // whatever the window system says on the way
    const bool bOpen = DeviceProbe().Open();
    testing::internal::GetCapturedStdout();
    return bOpen;
}
