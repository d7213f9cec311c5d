// The show on a real off-screen device: a lost device is reset and the show loads again, which
// Direct3D allows only when Shutdown has released every object the loading made.
#include <gtest/gtest.h>

#include <d3d9substitute.h>
#include <win32clock.h>
#include <win32sdl.h>

#include "ostin/ostin.h"
#include "tests/support/messages.h"

namespace
{

class DeviceOstin : public Ostin
{
public:
    using Ostin::m_pRenderDevice;
    using Ostin::m_pScenes;

    bool Open()
    {
        SetDisplayMode(640, 480, false, false);
        return CreateWindowAndDevice() == 0;
    }
    void LoseDevice()
    {
        D3D9SetDeviceLost(m_pDevice, TRUE);
        D3D9SetDeviceLost(m_pDevice, FALSE);
        m_bDeviceLost = true;
    }
    using ApplicationD3D::TryReset;
    bool IsDeviceLost() const { return m_bDeviceLost; }
    void Reopen() { m_bClosing = false; }
};

UINT LiveObjects()
{
    D3D9LIVEOBJECTS live;
    D3D9GetLiveObjects(&live);
    return live.Objects;
}

// Whether the build tree holds the scene models or not, Init creates the render device, the
// loading picture's sprite and at least the first scene's objects. The virtual clock lets the
// ten-second loading wait pass at once.
TEST(ShowOnDevice, LostDeviceIsResetAndTheShowLoadsAgain)
{
    Win32ClockUseVirtual(true);
    D3D9SetOffscreen(TRUE);
    Win32SetHiddenWindows(true);
    DeviceOstin app;
    ASSERT_TRUE(app.Open());
    UINT uBaseline = LiveObjects();

    std::string out = MessagesOf([&] { app.Init(); });
    ASSERT_NE(app.m_pRenderDevice, nullptr) << out;
    EXPECT_NE(out.find("Begin: "), std::string::npos) << out;
    EXPECT_GT(LiveObjects(), uBaseline);

    app.Reopen();
    app.LoseDevice();
    out = MessagesOf([&] { app.TryReset(); });
    EXPECT_FALSE(app.IsDeviceLost()) << "Reset was refused: Shutdown left objects alive";
    EXPECT_NE(out.find("Begin: "), std::string::npos) << "Init ran again after the reset";
    ASSERT_NE(app.m_pRenderDevice, nullptr);

    app.Shutdown();
    EXPECT_EQ(LiveObjects(), uBaseline);
    EXPECT_EQ(app.m_pRenderDevice, nullptr);
    Win32ClockUseVirtual(false);
}

} // namespace
