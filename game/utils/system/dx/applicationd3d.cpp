#include "game/utils/system/dx/applicationd3d.h"

#include <cstring>

#include <dxerr9.h>

#include "game/utils/system/assertion.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

ApplicationD3D* ApplicationD3D::s_pInstance = NULL;

namespace
{

const UINT kSdkVersion = 31;
const char* const kClassName = "ApplicationClass";
// Time the loop waits between two attempts to reset a lost device.
const DWORD kLostDeviceWaitMs = 100;

// The window's style: a fixed-size window with a caption and a minimise box, or a borderless
// topmost popup covering the display.
DWORD WindowStyle(bool bWindowed)
{
    return bWindowed ? WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX : WS_POPUP | WS_VISIBLE;
}

DWORD WindowExStyle(bool bWindowed)
{
    return bWindowed ? 0 : WS_EX_TOPMOST;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Construction and destruction

ApplicationD3D::ApplicationD3D() : ApplicationD3D(SoftwareOnly{})
{
    PrintMessage("Application: using Direct3D.\n");
    CollectDisplayModes();
}

ApplicationD3D::ApplicationD3D(Unannounced) : ApplicationD3D(SoftwareOnly{})
{
    CollectDisplayModes();
}

ApplicationD3D::ApplicationD3D(SoftwareOnly)
    : m_dwWidth(0),
      m_dwHeight(0),
      m_bActive(false),
      m_bQuit(false),
      m_bWindowed(false),
      m_bClosing(false),
      m_bVSync(false),
      m_bDeviceLost(false),
      m_pDirect3D(NULL),
      m_pDevice(NULL),
      m_dwNumModes(0),
      m_pModes(NULL),
      m_hWnd(NULL)
{
    s_pInstance = this;
    memset(&m_PresentParams, 0, sizeof(m_PresentParams));
}

ApplicationD3D::~ApplicationD3D()
{
    delete[] m_pModes;
    m_pModes = NULL;
    m_dwNumModes = 0;
    ReleaseWindowAndDevice();
    if (s_pInstance == this)
        s_pInstance = NULL;
}

// ------------------------------------------------------------------------------------------------
// Display modes

// Every distinct size once, in the order first met: the adapter lists each size once per refresh
// rate, and only the size matters to SetDisplayMode. The Direct3D object lives only for this;
// CreateWindowAndDevice makes its own.
void ApplicationD3D::CollectDisplayModes()
{
    m_pDirect3D = Direct3DCreate9(kSdkVersion);
    ASSERT_SOFT(m_pDirect3D != NULL);
    if (m_pDirect3D == NULL)
        return;
    const UINT uCount = m_pDirect3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    // At least one entry, so that an adapter without modes still leaves a list to free.
    const UINT uCapacity = uCount > 0 ? uCount : 1;
    m_pModes = new DWORD[uCapacity][2];
    memset(m_pModes, 0, sizeof(DWORD) * 2 * uCapacity);
    m_dwNumModes = 0;
    for (UINT i = 0; i < uCount; i++)
    {
        D3DDISPLAYMODE Mode;
        if (SUCCEEDED(m_pDirect3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &Mode)))
            AddDisplayMode(Mode.Width, Mode.Height);
    }
    m_pDirect3D->Release();
    m_pDirect3D = NULL;
}

void ApplicationD3D::AddDisplayMode(DWORD dwWidth, DWORD dwHeight)
{
    if (IsModeSupported(dwWidth, dwHeight))
        return;
    m_pModes[m_dwNumModes][0] = dwWidth;
    m_pModes[m_dwNumModes][1] = dwHeight;
    m_dwNumModes++;
}

bool ApplicationD3D::IsModeSupported(DWORD dwWidth, DWORD dwHeight) const
{
    for (DWORD i = 0; i < m_dwNumModes; i++)
    {
        if (m_pModes[i][0] == dwWidth && m_pModes[i][1] == dwHeight)
            return true;
    }
    return false;
}

// Only records the choice; the window and device follow it when Run creates them.
INT ApplicationD3D::SetDisplayMode(DWORD dwWidth, DWORD dwHeight, bool bFullscreen, bool bVSync)
{
    if (bFullscreen && !IsModeSupported(dwWidth, dwHeight))
        return -1;
    m_bVSync = bVSync;
    m_bWindowed = !bFullscreen;
    m_dwWidth = dwWidth;
    m_dwHeight = dwHeight;
    return 0;
}

// ------------------------------------------------------------------------------------------------
// Window

// The loop checks m_bClosing before it handles the posted message, so it ends on its next pass.
void ApplicationD3D::Close()
{
    PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
    m_bClosing = true;
}

void ApplicationD3D::SetTitle(const char* szTitle)
{
    SetWindowTextA(m_hWnd, szTitle);
}

// Registering again after Alt+Enter fails harmlessly, so the result is not looked at.
void ApplicationD3D::RegisterWindowClass(HINSTANCE hInstance)
{
    WNDCLASSEXA wc;
    memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = StaticWindowProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(NULL, IDI_APPLICATION);
    wc.hIconSm = LoadIconA(NULL, IDI_WINLOGO);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    // The device draws every pixel; a background brush would only flicker.
    wc.hbrBackground = (HBRUSH)GetStockObject(NULL_BRUSH);
    wc.lpszClassName = kClassName;
    RegisterClassExA(&wc);
}

// A window whose client area is m_dwWidth by m_dwHeight, centred on the screen.
HRESULT ApplicationD3D::CreateAppWindow(HINSTANCE hInstance)
{
    const DWORD dwStyle = WindowStyle(m_bWindowed);
    RECT rc = {0, 0, (LONG)m_dwWidth, (LONG)m_dwHeight};
    AdjustWindowRect(&rc, dwStyle, FALSE);
    const INT iX = (GetSystemMetrics(SM_CXSCREEN) - (INT)m_dwWidth) / 2;
    const INT iY = (GetSystemMetrics(SM_CYSCREEN) - (INT)m_dwHeight) / 2;

    m_hWnd = CreateWindowExA(WindowExStyle(m_bWindowed), kClassName, "", dwStyle, iX, iY, rc.right - rc.left,
                             rc.bottom - rc.top, NULL, NULL, hInstance, NULL);
    if (m_hWnd == NULL)
    {
        PrintMessage("ApplicationD3D Error: Invalid Window Handle.\n");
        return E_FAIL;
    }

    // The system may have changed the style on creation; size the frame for the style it has.
    rc = {0, 0, (LONG)m_dwWidth, (LONG)m_dwHeight};
    AdjustWindowRectEx(&rc, (DWORD)GetWindowLongA(m_hWnd, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongA(m_hWnd, GWL_EXSTYLE));
    SetWindowPos(m_hWnd, NULL, iX, iY, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetFocus(m_hWnd);
    ShowWindow(m_hWnd, SW_SHOW);
    UpdateWindow(m_hWnd);
    return D3D_OK;
}

// ------------------------------------------------------------------------------------------------
// Device

// The device gets no depth surface of its own: the render device makes the one it needs.
void ApplicationD3D::FillPresentParams()
{
    memset(&m_PresentParams, 0, sizeof(m_PresentParams));
    m_PresentParams.BackBufferWidth = m_dwWidth;
    m_PresentParams.BackBufferHeight = m_dwHeight;
    m_PresentParams.BackBufferFormat = D3DFMT_A8R8G8B8;
    m_PresentParams.BackBufferCount = 1;
    m_PresentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
    m_PresentParams.MultiSampleQuality = 0;
    m_PresentParams.SwapEffect = m_bVSync ? D3DSWAPEFFECT_FLIP : D3DSWAPEFFECT_DISCARD;
    m_PresentParams.hDeviceWindow = m_hWnd;
    m_PresentParams.Windowed = m_bWindowed;
    m_PresentParams.EnableAutoDepthStencil = FALSE;
    m_PresentParams.Flags = 0;
    m_PresentParams.FullScreen_RefreshRateInHz = m_bWindowed ? 0 : 60;
    m_PresentParams.PresentationInterval = m_bVSync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
}

HRESULT ApplicationD3D::CreateDevice()
{
    m_pDirect3D = Direct3DCreate9(kSdkVersion);
    if (m_pDirect3D == NULL)
    {
        PrintMessage("ApplicationD3D Error: Direct3DCreate9() failed.\n");
        return E_FAIL;
    }
    FillPresentParams();
    // A pure device cannot be asked for its states; the render devices keep their own copies.
    const HRESULT hr = m_pDirect3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_hWnd,
                                                 D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
                                                 &m_PresentParams, &m_pDevice);
    if (FAILED(hr))
    {
        PrintMessage("ApplicationD3D Error: CreateDevice() -> %s.\n", DXGetErrorString9(hr));
        m_pDevice = NULL;
        return hr;
    }
    return D3D_OK;
}

HRESULT ApplicationD3D::CreateWindowAndDevice()
{
    const HINSTANCE hInstance = GetModuleHandleA(NULL);
    RegisterWindowClass(hInstance);
    HRESULT hr = CreateAppWindow(hInstance);
    if (SUCCEEDED(hr))
        hr = CreateDevice();
    if (FAILED(hr))
    {
        m_hrCreationFailure = hr;
        return hr;
    }
    m_bActive = true;
    m_bQuit = false;
    m_bClosing = false;
    return 0;
}

// Also ends the loop: without a window there is nothing left to run.
void ApplicationD3D::ReleaseWindowAndDevice()
{
    if (m_pDevice != NULL)
    {
        m_pDevice->Release();
        m_pDevice = NULL;
    }
    if (m_pDirect3D != NULL)
    {
        m_pDirect3D->Release();
        m_pDirect3D = NULL;
    }
    if (m_hWnd != NULL)
    {
        // Cleared first: DestroyWindow runs the window procedure, and nothing reached from there may
        // use the dying handle.
        HWND hWnd = m_hWnd;
        m_hWnd = NULL;
        DestroyWindow(hWnd);
    }
    m_bActive = false;
    m_bQuit = true;
    m_bClosing = false;
}

// ------------------------------------------------------------------------------------------------
// Frames

// A lost device is only marked here; the loop waits and resets it. Other failures pass: the next
// frame tries again.
void ApplicationD3D::Present()
{
    if (m_pDevice == NULL)
        return;
    const HRESULT hr = m_pDevice->Present(NULL, NULL, NULL, NULL);
    if (hr == D3DERR_DRIVERINTERNALERROR)
    {
        PrintMessage("D3D Error: Driver Internal Error.\n");
        Close();
    }
    else if (hr == D3DERR_DEVICELOST)
    {
        m_bDeviceLost = true;
    }
}

void ApplicationD3D::ClearTarget(DWORD dwColor)
{
    if (m_pDevice == NULL)
        return;
    m_pDevice->Clear(0, NULL, D3DCLEAR_TARGET, dwColor, 0.0f, 0);
}

// The value is a distance from the far plane: ClearDepth(0) clears to the far value 1.0.
void ApplicationD3D::ClearDepth(float fValue)
{
    if (m_pDevice == NULL)
        return;
    m_pDevice->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, 1.0f - fValue, 0);
}

void ApplicationD3D::LockColorBuffer(BufferDesc* pDesc)
{
    pDesc->pBits = NULL;
}

void ApplicationD3D::LockDepthBuffer(BufferDesc* pDesc)
{
    pDesc->pBits = NULL;
}

// A failed Reset leaves the device marked lost, so the next pass tries again.
void ApplicationD3D::TryReset()
{
    if (m_pDevice == NULL || m_pDevice->TestCooperativeLevel() != D3DERR_DEVICENOTRESET)
        return;
    Shutdown();
    if (m_pDevice->Reset(&m_PresentParams) == D3D_OK)
    {
        Init();
        m_bDeviceLost = false;
    }
}

// ------------------------------------------------------------------------------------------------
// Main loop

// An inactive window waits for its next message instead of spinning.
bool ApplicationD3D::TakeMessage(MSG* pMsg)
{
    if (m_bActive)
        return PeekMessageA(pMsg, NULL, 0, 0, PM_REMOVE) != 0;
    // GetMessageA's -1 (an error) counts as a message: the loop goes round again.
    return GetMessageA(pMsg, NULL, 0, 0) != 0;
}

void ApplicationD3D::RunFrame()
{
    if (m_bDeviceLost)
    {
        Sleep(kLostDeviceWaitMs);
        TryReset();
        return;
    }
    Update();
    if (!m_bClosing)
        Render();
}

// Ends on the flags alone: WM_CLOSE and WM_DESTROY set m_bQuit, Close sets m_bClosing.
INT ApplicationD3D::Run()
{
    if (CreateWindowAndDevice() != 0)
        Close();
    if (!m_bClosing)
        Init();

    MSG Msg;
    memset(&Msg, 0, sizeof(Msg));
    Msg.message = WM_NULL;
    PeekMessageA(&Msg, NULL, 0, 0, PM_NOREMOVE);

    while (!m_bQuit && !m_bClosing)
    {
        if (TakeMessage(&Msg))
        {
            TranslateMessage(&Msg);
            DispatchMessageA(&Msg);
        }
        else if (m_bActive && !m_bClosing)
        {
            RunFrame();
        }
    }

    Shutdown();
    ReleaseWindowAndDevice();
    return FAILED(m_hrCreationFailure) ? 1 : 0;
}

// ------------------------------------------------------------------------------------------------
// Window messages

LRESULT CALLBACK ApplicationD3D::StaticWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (s_pInstance == NULL)
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    return s_pInstance->WindowProc(hWnd, uMsg, wParam, lParam);
}

// In full screen, moving, sizing, the system menu and the monitor's power saving would disturb the
// display; the whole command value is compared, as Windows sends it.
bool ApplicationD3D::IsSwallowedSysCommand(WPARAM wParam) const
{
    if (m_bWindowed)
        return false;
    return wParam == SC_SIZE || wParam == SC_MOVE || wParam == SC_MAXIMIZE || wParam == SC_KEYMENU ||
           wParam == SC_MONITORPOWER;
}

// The device cannot change between window and full screen in place: both are made anew, and the
// application starts over from Init. A failed creation leaves m_bQuit set, which ends the loop.
void ApplicationD3D::ToggleFullscreen()
{
    Shutdown();
    ReleaseWindowAndDevice();
    m_bWindowed = !m_bWindowed;
    CreateWindowAndDevice();
    if (!m_bClosing)
        Init();
}

// An inactive window still answers WM_PAINT, so that it keeps its picture while another window
// moves over it.
bool ApplicationD3D::IsPaintedByMessage() const
{
    return !m_bClosing && m_pDirect3D != NULL && !m_bActive && m_bWindowed && !m_bDeviceLost;
}

LRESULT ApplicationD3D::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg)
    {
    case WM_DESTROY:
    case WM_CLOSE: m_bQuit = true; break;
    case WM_SIZE: m_bActive = wParam != SIZE_MINIMIZED && wParam != SIZE_MAXHIDE; break;
    case WM_SETFOCUS: m_bActive = true; break;
    case WM_KILLFOCUS: m_bActive = m_bRunsUnfocused; break;
    case WM_PAINT:
        if (IsPaintedByMessage())
            Render();
        break;
    case WM_SYSKEYDOWN:
        if (wParam == VK_RETURN)
            ToggleFullscreen();
        break;
    case WM_SYSCOMMAND:
        if (IsSwallowedSysCommand(wParam))
            return 1;
        break;
    default: break;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}
