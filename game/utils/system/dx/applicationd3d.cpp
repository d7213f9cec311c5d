#include "game/utils/system/dx/applicationd3d.h"

#include <cstring>

#include <dxerr9.h>

#include "game/utils/system/assertion.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

ApplicationD3D* ApplicationD3D::s_pInstance = nullptr;

namespace
{
const UINT SDK_VERSION = 31;
const char* const CLASS_NAME = "ApplicationClass";
} // namespace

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
      m_pDirect3D(nullptr),
      m_pDevice(nullptr),
      m_dwNumModes(0),
      m_pModes(nullptr),
      m_hWnd(nullptr)
{
    s_pInstance = this;
    memset(&m_PresentParams, 0, sizeof(m_PresentParams));
}

ApplicationD3D::~ApplicationD3D()
{
    delete[] m_pModes;
    m_pModes = nullptr;
    m_dwNumModes = 0;
    ReleaseWindowAndDevice();
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

// Every distinct size once, in the order first met; refresh rates do not matter here.
void ApplicationD3D::CollectDisplayModes()
{
    m_pDirect3D = Direct3DCreate9(SDK_VERSION);
    ASSERT_SOFT(m_pDirect3D != NULL);
    if (m_pDirect3D == nullptr)
        return;
    const UINT uCount = m_pDirect3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    m_pModes = new DWORD[uCount > 0 ? uCount : 1][2];
    memset(m_pModes, 0, sizeof(DWORD) * 2 * (uCount > 0 ? uCount : 1));
    m_dwNumModes = 0;
    for (UINT i = 0; i < uCount; i++)
    {
        D3DDISPLAYMODE mode;
        if (FAILED(m_pDirect3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode)))
            continue;
        if (IsModeSupported(mode.Width, mode.Height))
            continue;
        m_pModes[m_dwNumModes][0] = mode.Width;
        m_pModes[m_dwNumModes][1] = mode.Height;
        m_dwNumModes++;
    }
    m_pDirect3D->Release();
    m_pDirect3D = nullptr;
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

int32_t ApplicationD3D::SetDisplayMode(DWORD dwWidth, DWORD dwHeight, bool bFullscreen, bool bVSync)
{
    if (bFullscreen && !IsModeSupported(dwWidth, dwHeight))
        return -1;
    m_bVSync = bVSync;
    m_bWindowed = !bFullscreen;
    m_dwWidth = dwWidth;
    m_dwHeight = dwHeight;
    return 0;
}

void ApplicationD3D::Close()
{
    PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
    m_bClosing = true;
}

void ApplicationD3D::SetTitle(const char* szTitle)
{
    SetWindowTextA(m_hWnd, szTitle);
}

void ApplicationD3D::Present()
{
    if (m_pDevice == nullptr)
        return;
    const HRESULT hr = m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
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
    if (m_pDevice == nullptr)
        return;
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, dwColor, 0.0f, 0);
}

void ApplicationD3D::ClearDepth(float fValue)
{
    if (m_pDevice == nullptr)
        return;
    m_pDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f - fValue, 0);
}

void ApplicationD3D::LockColorBuffer(BufferDesc* pDesc)
{
    pDesc->pBits = nullptr;
}

void ApplicationD3D::LockDepthBuffer(BufferDesc* pDesc)
{
    pDesc->pBits = nullptr;
}

HRESULT ApplicationD3D::CreateWindowAndDevice()
{
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc;
    memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = StaticWindowProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hIconSm = LoadIconA(nullptr, IDI_WINLOGO);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(NULL_BRUSH);
    wc.lpszClassName = CLASS_NAME;
    RegisterClassExA(&wc);

    DWORD dwStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    DWORD dwExStyle = 0;
    if (!m_bWindowed)
    {
        dwStyle = WS_POPUP | WS_VISIBLE;
        dwExStyle = WS_EX_TOPMOST;
    }
    RECT rect = {0, 0, (LONG)m_dwWidth, (LONG)m_dwHeight};
    AdjustWindowRect(&rect, dwStyle, FALSE);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - (int)m_dwWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - (int)m_dwHeight) / 2;

    m_hWnd = CreateWindowExA(dwExStyle, CLASS_NAME, "", dwStyle, x, y, rect.right - rect.left, rect.bottom - rect.top,
                             nullptr, nullptr, hInstance, nullptr);
    if (m_hWnd == nullptr)
    {
        PrintMessage("ApplicationD3D Error: Invalid Window Handle.\n");
        return E_FAIL;
    }

    rect = {0, 0, (LONG)m_dwWidth, (LONG)m_dwHeight};
    AdjustWindowRectEx(&rect, (DWORD)GetWindowLongA(m_hWnd, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongA(m_hWnd, GWL_EXSTYLE));
    SetWindowPos(m_hWnd, nullptr, x, y, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetFocus(m_hWnd);
    ShowWindow(m_hWnd, SW_SHOW);
    UpdateWindow(m_hWnd);

    m_pDirect3D = Direct3DCreate9(SDK_VERSION);
    if (m_pDirect3D == nullptr)
    {
        PrintMessage("ApplicationD3D Error: Direct3DCreate9() failed.\n");
        return E_FAIL;
    }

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

    const HRESULT hr = m_pDirect3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_hWnd,
                                                 D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
                                                 &m_PresentParams, &m_pDevice);
    if (FAILED(hr))
    {
        PrintMessage("ApplicationD3D Error: CreateDevice() -> %s.\n", DXGetErrorString9(hr));
        m_pDevice = nullptr;
        return hr;
    }
    m_bActive = true;
    m_bQuit = false;
    m_bClosing = false;
    return 0;
}

void ApplicationD3D::ReleaseWindowAndDevice()
{
    if (m_pDevice != nullptr)
    {
        m_pDevice->Release();
        m_pDevice = nullptr;
    }
    if (m_pDirect3D != nullptr)
    {
        m_pDirect3D->Release();
        m_pDirect3D = nullptr;
    }
    if (m_hWnd != nullptr)
    {
        HWND hWnd = m_hWnd;
        m_hWnd = nullptr;
        DestroyWindow(hWnd);
    }
    m_bActive = false;
    m_bQuit = true;
    m_bClosing = false;
}

// A failed Reset leaves the device marked lost, so the next pass tries again.
void ApplicationD3D::TryReset()
{
    if (m_pDevice == nullptr || m_pDevice->TestCooperativeLevel() != D3DERR_DEVICENOTRESET)
        return;
    Shutdown();
    if (m_pDevice->Reset(&m_PresentParams) == D3D_OK)
    {
        Init();
        m_bDeviceLost = false;
    }
}

int32_t ApplicationD3D::Run()
{
    if (CreateWindowAndDevice() != 0)
        Close();
    if (!m_bClosing)
        Init();

    MSG msg;
    memset(&msg, 0, sizeof(msg));
    msg.message = WM_NULL;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);

    while (!m_bQuit && !m_bClosing)
    {
        bool bGotMessage;
        if (m_bActive)
        {
            bGotMessage = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
        }
        else
        {
            bGotMessage = GetMessageA(&msg, nullptr, 0, 0) != 0;
        }
        if (bGotMessage)
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (!m_bActive || m_bClosing)
            continue;
        if (m_bDeviceLost)
        {
            Sleep(100);
            TryReset();
        }
        else
        {
            Update();
            if (!m_bClosing)
                Render();
        }
    }

    Shutdown();
    ReleaseWindowAndDevice();
    return 0;
}

LRESULT CALLBACK ApplicationD3D::StaticWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (s_pInstance == nullptr)
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    return s_pInstance->WindowProc(hWnd, uMsg, wParam, lParam);
}

bool ApplicationD3D::IsSwallowedSysCommand(WPARAM wParam) const
{
    if (m_bWindowed)
        return false;
    return wParam == SC_SIZE || wParam == SC_MOVE || wParam == SC_MAXIMIZE || wParam == SC_KEYMENU ||
           wParam == SC_MONITORPOWER;
}

void ApplicationD3D::ToggleFullscreen()
{
    Shutdown();
    ReleaseWindowAndDevice();
    m_bWindowed = !m_bWindowed;
    CreateWindowAndDevice();
    if (!m_bClosing)
        Init();
}

LRESULT ApplicationD3D::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg)
    {
    case WM_DESTROY:
    case WM_CLOSE: m_bQuit = true; break;
    case WM_SIZE: m_bActive = wParam != SIZE_MINIMIZED && wParam != SIZE_MAXHIDE; break;
    case WM_SETFOCUS: m_bActive = true; break;
    case WM_KILLFOCUS: m_bActive = false; break;
    case WM_PAINT:
        if (!m_bClosing && m_pDirect3D != nullptr && !m_bActive && m_bWindowed && !m_bDeviceLost)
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
