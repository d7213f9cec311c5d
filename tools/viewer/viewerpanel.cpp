// The viewer's interface: Dear ImGui fed by its SDL2 backend from the window's event pump and
// drawn by its Direct3D 9 renderer on the application's device, over the model's frame.
#include <cstdint>
#include <cstring>
#include <string>

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/motion/core/texture.h"
#include "game/motion/d3d/scened3d.h"
#include "imgui.h"
#include "imgui_impl_dx9.h"
#include "imgui_impl_sdl.h"
#include "tools/viewer/viewerapp.h"
#include "win32sdl.h"

namespace
{

// What a texture does for its material, by the marker in its file name; the first texture
// with a marker takes the role, later ones with the same marker are not used.
const char* TextureRole(const char* szName, bool abTaken[4])
{
    static const char* const aszMarkers[4] = {"_e.", "_d.", "_b.", "_g."};
    static const char* const aszRoles[4] = {"emissive", "diffuse", "bump", "glow"};
    for (int i = 0; i < 4; i++)
    {
        if (std::strstr(szName, aszMarkers[i]) == nullptr)
            continue;
        if (abTaken[i])
            return "unused (second of its role)";
        abTaken[i] = true;
        return aszRoles[i];
    }
    return "unused (no role marker)";
}

} // namespace

void ViewerApp::AttachInterface()
{
    if (m_pUi == nullptr || m_bUiAttached || GetDevice() == nullptr)
        return;
    ImGui::SetCurrentContext(m_pUi);
    // Our Direct3D draws with OpenGL into the window's SDL window; the backend's Direct3D entry
    // refuses anything but Windows, and asks nothing else of the window than this one.
    ImGui_ImplSDL2_InitForOpenGL(Win32GetSDLWindow(m_hWnd), nullptr);
    ImGui_ImplDX9_Init(GetDevice());
    Win32SetSdlEventHook(&ViewerApp::OnSdlEvent, this);
    m_bUiAttached = true;
}

// The renderer's buffers and font texture are default-pool objects: they go before the device
// is reset or released.
void ViewerApp::DetachInterface()
{
    if (!m_bUiAttached)
        return;
    Win32SetSdlEventHook(nullptr, nullptr);
    ImGui_ImplDX9_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    m_bUiAttached = false;
    m_iDragButton = 0;
}

void ViewerApp::BuildInterface()
{
    if (!m_bUiAttached)
        return;
    ImGui_ImplDX9_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(320, static_cast<float>(m_dwHeight) - 16.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.75f);
    // A collapsed panel keeps its title bar, which is still the interface's.
    m_bPanelOpen = ImGui::Begin("Viewer");
    const ImVec2 vPos = ImGui::GetWindowPos(), vSize = ImGui::GetWindowSize();
    m_afPanel[0] = vPos.x;
    m_afPanel[1] = vPos.y;
    m_afPanel[2] = vPos.x + vSize.x;
    m_afPanel[3] = vPos.y + vSize.y;
    if (m_bPanelOpen)
    {
        // Sliders leave room for their labels.
        ImGui::PushItemWidth(-ImGui::GetFontSize() * 7.5f);
        BuildViewSection();
        BuildTimeSection();
        BuildEffectsSection();
        BuildFiguresSection();
        BuildMaterialsSection();
        ImGui::PopItemWidth();
    }
    ImGui::End();
    ImGui::Render();
}

// Decided from the panel's rectangle rather than the toolkit's capture flag, which is a frame
// late: a press right after the pointer left the panel still turns the camera.
bool ViewerApp::IsOverInterface(int iX, int iY) const
{
    if (!m_bUiAttached)
        return false;
    if (ImGui::IsAnyItemActive())
        return true;
    const float fX = static_cast<float>(iX), fY = static_cast<float>(iY);
    return fX >= m_afPanel[0] && fX < m_afPanel[2] && fY >= m_afPanel[1] && fY < m_afPanel[3];
}

void ViewerApp::DrawInterface()
{
    if (!m_bUiAttached || ImGui::GetDrawData() == nullptr)
        return;
    IDirect3DDevice9* pDevice = GetDevice();
    if (SUCCEEDED(pDevice->BeginScene()))
    {
        ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData());
        pDevice->EndScene();
    }
}

void ViewerApp::BuildViewSection()
{
    if (!ImGui::CollapsingHeader("View", ImGuiTreeNodeFlags_DefaultOpen))
        return;
    ImGui::TextWrapped("%s", m_Options.model.c_str());
    // What the last file opened, device switch or screenshot came to, under the file it is about.
    if (!m_Status.empty())
        ImGui::TextWrapped("%s", m_Status.c_str());
    int iDevice = m_Options.bSoft ? 1 : 0;
    bool bChanged = ImGui::RadioButton("Direct3D", &iDevice, 0);
    ImGui::SameLine();
    bChanged |= ImGui::RadioButton("Software (D)", &iDevice, 1);
    if (bChanged)
        m_bSwitchDevice = (iDevice == 1) != m_Options.bSoft;
    if (HasModelCamera())
        ImGui::Checkbox("Model camera", &m_Settings.bModelCamera);
    if (ImGui::Button("Frame (F)"))
    {
        FrameModel();
        m_Settings.bModelCamera = false;
    }
    ImGui::SameLine();
    if (ImGui::Button("Screenshot (F12)"))
        m_bScreenshot = true;
    ImGui::TextDisabled("drag orbit, right drag pan, wheel zoom");
    ImGui::TextUnformatted("Lights");
    ImGui::SameLine();
    ImGui::RadioButton("model", &m_Settings.iLights, 0);
    ImGui::SameLine();
    ImGui::RadioButton("one", &m_Settings.iLights, 1);
    ImGui::SameLine();
    ImGui::RadioButton("two", &m_Settings.iLights, 2);
}

void ViewerApp::BuildTimeSection()
{
    if (!ImGui::CollapsingHeader("Time", ImGuiTreeNodeFlags_DefaultOpen))
        return;
    const float fLength = m_pAnimation ? m_pAnimation->GetLength() : 0.0f;
    if (ImGui::Button(m_Settings.bPaused ? "Play (Space)" : "Pause (Space)"))
        m_Settings.bPaused = !m_Settings.bPaused;
    ImGui::SameLine();
    if (ImGui::Button("|< Home"))
        m_fTimeMs = 0.0f;
    ImGui::SameLine();
    if (ImGui::Button("End >|"))
        m_fTimeMs = fLength;
    if (fLength > 0.0f)
        ImGui::SliderFloat("time", &m_fTimeMs, 0.0f, fLength, "%.0f ms");
    else
        ImGui::Text("time %.0f ms (no animation)", m_fTimeMs);
    ImGui::SliderFloat("speed", &m_Settings.fSpeed, 0.05f, 8.0f, "%.2fx", ImGuiSliderFlags_Logarithmic);
}

void ViewerApp::BuildEffectsSection()
{
    if (!ImGui::CollapsingHeader("Effects", ImGuiTreeNodeFlags_DefaultOpen))
        return;
    if (m_Options.bSoft)
        ImGui::TextDisabled("the software device draws no effects");
    ImGui::BeginDisabled(m_Options.bSoft);
    ImGui::Checkbox("glow on", &m_Settings.bGlow);
    ImGui::SliderFloat("glow", &m_Settings.fGlowIntensity, 0.0f, 4.0f);
    ImGui::SliderInt("passes", &m_Settings.iGlowPasses, 0, 4);
    ImGui::Checkbox("focus blur on", &m_Settings.bFocusBlur);
    ImGui::SliderFloat("distance", &m_Settings.fFocusDistance, 0.0f, 2000.0f, "%.0f");
    ImGui::SliderFloat("range", &m_Settings.fFocusRange, 1.0f, 2000.0f, "%.0f");
    ImGui::SliderFloat("blur", &m_Settings.fFocusIntensity, 0.0f, 1.0f);
    ImGui::SliderFloat("brightness", &m_Settings.fBrightness, -1.0f, 1.0f);
    ImGui::EndDisabled();
}

void ViewerApp::BuildFiguresSection()
{
    if (!ImGui::CollapsingHeader("Frame", ImGuiTreeNodeFlags_DefaultOpen))
        return;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::Text("frame %.1f ms, %.1f fps", m_fFrameMs, io.Framerate);
    DWORD dwVertices = 0, dwTriangles = 0;
    for (List<Mesh*>::Iterator it = m_pScene->GetMeshes().Begin(); it != m_pScene->GetMeshes().End(); it++)
        if (m_Options.bSoft || (*it)->m_iVisible != 0)
        {
            dwVertices += (*it)->m_dwNumVertices;
            dwTriangles += (*it)->m_dwNumTriangles;
        }
    ImGui::Text("visible vertices %u", dwVertices);
    ImGui::Text("triangles %u", dwTriangles);
    if (m_pSceneD3D != nullptr)
        ImGui::Text("render elements %u", m_pSceneD3D->m_Elements.Count());
    else
        ImGui::TextDisabled("render elements: Direct3D device only");
    ImGui::Text("textures %u, lights %u", m_pScene->GetTextures().Count(), m_pScene->GetLights().Count());
}

void ViewerApp::BuildMaterialsSection()
{
    if (!ImGui::CollapsingHeader("Materials"))
        return;
    // Nodes are known by their place in the list, so they stay open across reloads.
    List<Material*>& materials = m_pScene->GetMaterials();
    int iIndex = 0;
    for (List<Material*>::Iterator it = materials.Begin(); it != materials.End(); it++, iIndex++)
    {
        Material* pMaterial = *it;
        if (!ImGui::TreeNode(reinterpret_cast<void*>(static_cast<intptr_t>(iIndex)), "%s", pMaterial->m_Name.CStr()))
            continue;
        if (pMaterial->m_iKind == MATERIAL_MULTI)
        {
            const MultiMaterial* pMulti = static_cast<const MultiMaterial*>(pMaterial);
            for (DWORD i = 0; i < pMulti->m_SubMaterialNames.Size(); i++)
                ImGui::BulletText("sub-material %u: %s", i, pMulti->m_SubMaterialNames[i].CStr());
        }
        else
        {
            StandardMaterial* pStandard = static_cast<StandardMaterial*>(pMaterial);
            bool abTaken[4] = {false, false, false, false};
            if (pStandard->m_Textures.IsEmpty())
                ImGui::TextDisabled("no textures");
            for (List<Texture*>::Iterator t = pStandard->m_Textures.Begin(); t != pStandard->m_Textures.End(); t++)
            {
                const char* szName = (*t)->GetName().CStr();
                const char* szSlash = std::strrchr(szName, '/');
                ImGui::BulletText("%s: %s", szSlash ? szSlash + 1 : szName, TextureRole(szName, abTaken));
            }
        }
        ImGui::TreePop();
    }
}
