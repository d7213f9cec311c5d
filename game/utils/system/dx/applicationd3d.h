// Base class of a Direct3D 9 application: the window, the Direct3D object and device, the
// adapter's display modes, the message loop and the recovery of a lost device.
#pragma once

#include <windows.h>
#include <d3d9.h>

// A buffer the application lends to a software renderer for one frame.
struct BufferDesc
{
    void* pBits;    // first byte of the top row
    DWORD dwWidth;  // pixels
    DWORD dwHeight; // pixels
    DWORD dwBPP;    // bits per pixel
    DWORD dwPitch;  // bytes from one row to the next
};

class ApplicationD3D
{
public:
    ApplicationD3D();
    ~ApplicationD3D();

    // An application with no window and no Direct3D, whose only device is the software one
    // drawing into memory the application lends: it neither announces Direct3D nor asks for the
    // display modes.
    struct SoftwareOnly
    {
    };
    explicit ApplicationD3D(SoftwareOnly);

    // An application with a window and Direct3D, as the default one, that leaves announcing
    // what draws to the program: one whose pictures come from another renderer says so itself.
    struct Unannounced
    {
    };
    explicit ApplicationD3D(Unannounced);

    // Init runs again after every device reset and every switch between window and full screen,
    // each time after a Shutdown; Shutdown may come without a successful Init before it.
    virtual void Init() {}
    virtual void Shutdown() {}
    virtual void Update() {}
    virtual void Render() {}

    bool IsModeSupported(DWORD dwWidth, DWORD dwHeight) const;
    // -1 when full screen is asked for in a size the adapter lacks.
    INT SetDisplayMode(DWORD dwWidth, DWORD dwHeight, bool bFullscreen, bool bVSync);
    // 0, or 1 when the window or the device could not be made (at the start or on a switch
    // between window and full screen): then nothing was shown, which the exit status tells.
    INT Run();
    // What the last failed creation of the window or device returned; D3D_OK when none failed.
    HRESULT GetCreationFailure() const { return m_hrCreationFailure; }
    void Close();
    void SetTitle(const char* szTitle);

    DWORD GetWidth() const { return m_dwWidth; }
    DWORD GetHeight() const { return m_dwHeight; }
    IDirect3DDevice9* GetDevice() const { return m_pDevice; }

    void Present();
    void ClearTarget(DWORD dwColor);
    void ClearDepth(float fValue);

    // This application lends no buffers; a software device then draws nothing.
    virtual void LockColorBuffer(BufferDesc* pDesc);
    virtual void LockDepthBuffer(BufferDesc* pDesc);
    virtual void UnlockColorBuffer() {}
    virtual void UnlockDepthBuffer() {}

protected:
    HRESULT CreateWindowAndDevice();
    void ReleaseWindowAndDevice();
    void TryReset();
    LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    DWORD m_dwWidth;
    DWORD m_dwHeight;
    bool m_bActive;     // has the focus and is not minimised: frames run
    bool m_bQuit;       // the window was closed or destroyed
    bool m_bWindowed;   // a window rather than full screen
    bool m_bClosing;    // the application asked to close
    bool m_bVSync;      // presentation waits for the vertical retrace
    bool m_bDeviceLost; // the last Present found the device lost
    // A tool's window goes on running its frames while another window has the focus; the show
    // pauses instead.
    bool m_bRunsUnfocused = false;
    IDirect3D9* m_pDirect3D;
    IDirect3DDevice9* m_pDevice;
    D3DPRESENT_PARAMETERS m_PresentParams; // kept for Reset
    DWORD m_dwNumModes;
    DWORD (*m_pModes)[2]; // distinct (width, height) pairs of the adapter
    HWND m_hWnd;

private:
    HRESULT m_hrCreationFailure = D3D_OK;

    static LRESULT CALLBACK StaticWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void CollectDisplayModes();
    void AddDisplayMode(DWORD dwWidth, DWORD dwHeight);
    void RegisterWindowClass(HINSTANCE hInstance);
    HRESULT CreateAppWindow(HINSTANCE hInstance);
    void FillPresentParams();
    HRESULT CreateDevice();
    bool TakeMessage(MSG* pMsg);
    void RunFrame();
    void ToggleFullscreen();
    bool IsSwallowedSysCommand(WPARAM wParam) const;
    bool IsPaintedByMessage() const;

    // The window procedure Windows calls is static; it forwards to the last constructed instance.
    static ApplicationD3D* s_pInstance;
};
