// The renderer table: the one place that knows both backends. Each row makes and destroys a
// device and its textures through the classes of one device type.
#include "game/motion/core/renderers.h"

#include <iterator>

#include "game/motion/core/renderdevice.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/textured3d.h"
#include "game/motion/soft/renderdevicesoft.h"
#include "game/motion/soft/texturesoft.h"
#include "game/utils/system/mem.h"

namespace
{

// Instantiated once for each concrete class, so each row holds plain function pointers that make a
// device or texture as its own type.
template <typename TDevice>
RenderDevice* CreateDevice(ApplicationD3D* pApp)
{
    return TRACKED_NEW TDevice(pApp);
}

template <typename TDevice>
void DestroyDevice(RenderDevice* pDevice)
{
    // The cast lets delete run the concrete class's destructor, which the base pointer alone would
    // not pick (TextureD3D's is not virtual). The pointer must come from the same row's maker.
    delete static_cast<TDevice*>(pDevice);
}

template <typename TTexture>
Texture* CreateTexture(RenderDevice* pDevice)
{
    return TRACKED_NEW TTexture(pDevice);
}

template <typename TTexture>
void DestroyTexture(Texture* pTexture)
{
    delete static_cast<TTexture*>(pTexture);
}

template <typename TDevice, typename TTexture>
constexpr Motion::Renderer Row(INT iType)
{
    return {iType, CreateDevice<TDevice>, DestroyDevice<TDevice>, CreateTexture<TTexture>, DestroyTexture<TTexture>};
}

// Indexed by device type.
constexpr Motion::Renderer s_aRenderers[] = {
    Row<RenderDeviceSoft, TextureSoft>(DEVICE_SOFTWARE),
    Row<RenderDeviceD3D, TextureD3D>(DEVICE_D3D),
};
static_assert(std::size(s_aRenderers) == NUM_DEVICE_TYPES, "one renderer for each device type");

constexpr bool RowsFollowDeviceTypes()
{
    for (size_t i = 0; i < std::size(s_aRenderers); i++)
        if (s_aRenderers[i].iType != static_cast<INT>(i))
            return false;
    return true;
}
// Because of this check, FindRenderer can index by type number. A row moved out of order fails the
// build instead of pairing a type with another backend's classes.
static_assert(RowsFollowDeviceTypes(), "the row of a device type sits at its number");

} // namespace

namespace Motion
{

const Renderer* FindRenderer(INT iType)
{
    // Negative numbers, and NUM_DEVICE_TYPES or above, give NULL.
    if (iType < 0 || iType >= NUM_DEVICE_TYPES)
        return NULL;
    return &s_aRenderers[iType];
}

} // namespace Motion
