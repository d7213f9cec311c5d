#include "tools/common/leakreport.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "game/utils/system/mem.h"

namespace LeakReport
{

void ForTool()
{
    const char* szAsked = std::getenv(ENVIRONMENT_VARIABLE);
    if (!szAsked || !*szAsked)
    {
        SetLeakReportFile(nullptr);
        return;
    }
    // Tools change their working folder to find their data; the name is the caller's.
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(szAsked, error);
    SetLeakReportFile(error ? szAsked : file.c_str());
}

} // namespace LeakReport
