// An application that lends the software render device real buffers: a 32-bit 0x00RRGGBB colour
// buffer of the back buffer's size, in a system-memory surface, and a 16-bit depth buffer. Both
// are lent from BeginScene to EndScene; unlocking the colour buffer copies the frame into the
// back buffer, so Present shows it in the window like the Direct3D device's frames. It does not
// announce Direct3D: what draws is for the program to say.
#pragma once

#include <vector>

#include "game/utils/system/dx/applicationd3d.h"

class SoftApplication : public ApplicationD3D
{
public:
    SoftApplication();
    ~SoftApplication();

    // The colour each frame's colour buffer starts with, 0x00RRGGBB.
    void SetBackground(DWORD dwColor) { m_dwBackground = dwColor; }

    // Both buffers are cleared when locked: the colour to the background, the depth to its
    // farthest value 0. Without a device nothing is lent.
    void LockColorBuffer(BufferDesc* pDesc) override;
    void LockDepthBuffer(BufferDesc* pDesc) override;
    void UnlockColorBuffer() override;
    void UnlockDepthBuffer() override;

    // The colour surface belongs to the device: it goes before the device is released or
    // reset (full-screen toggle, lost device), and is made again on the next lock.
    void Shutdown() override;

protected:
    void ReleaseBuffers();

private:
    IDirect3DSurface9* m_pColorSurface;
    bool m_bColorLocked;
    std::vector<WORD> m_Depth;
    DWORD m_dwBackground;
};
