#include "tools/common/foreignmodel.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace ForeignConverter
{
namespace
{

using Status = Result::Status;

Result Failure(const std::string& reason)
{
    Result result;
    result.reason = reason;
    return result;
}

// The converter's report (see motionconv's --report): one fact a line, "KIND TEXT". False when
// there is none, or it says neither that the files were written nor why not.
bool ReadReport(const std::string& path, Result& result)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool bOutcome = false;
    while (std::getline(in, line))
    {
        const size_t space = line.find(' ');
        const std::string kind = line.substr(0, space);
        const std::string text = space == std::string::npos ? "" : line.substr(space + 1);
        if (kind == "warning")
            result.warnings.push_back(text);
        else if (kind == "written")
        {
            result.status = Status::Written;
            result.bAnimation = text == "animated";
            bOutcome = true;
        }
        else if (kind == "unreadable" || kind == "unconvertible")
        {
            result.status = kind == "unreadable" ? Status::Unreadable : Status::Unconvertible;
            result.reason = text.empty() ? "the converter gave no reason" : text;
            bOutcome = true;
        }
    }
    return bOutcome;
}

// A sanitizer's runtime reserves terabytes of address space for its shadow memory, so a
// converter of a sanitizer build runs without the address-space limit; the runtime's own limits
// on memory stand in for it, or a damaged count would take all the machine has.
std::vector<std::string> Environment(const process::Limits& limits)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool bSanitized = true;
#elif defined(__has_feature)
    constexpr bool bSanitized = __has_feature(address_sanitizer);
#else
    constexpr bool bSanitized = false;
#endif
    if (!bSanitized)
        return {};
    const char* szOptions = std::getenv("ASAN_OPTIONS");
    std::string options = szOptions != nullptr && szOptions[0] != '\0' ? std::string(szOptions) + ":" : "";
    const std::string mib = std::to_string(limits.memoryBytes >> 20);
    options += "hard_rss_limit_mb=" + mib + ":max_allocation_size_mb=" + mib;
    return {"ASAN_OPTIONS=" + options};
}

// The last line the converter wrote, for an ending nobody expected (a converter of another
// version refusing its command line says why there).
std::string LastLine(const std::string& output)
{
    const size_t end = output.find_last_not_of(" \r\n");
    if (end == std::string::npos)
        return "";
    const size_t newline = output.rfind('\n', end);
    const size_t start = newline == std::string::npos ? 0 : newline + 1;
    return output.substr(start, end + 1 - start);
}

} // namespace

process::Limits Limits()
{
    using namespace std::chrono_literals;
    process::Limits limits;
    // The test scenes convert in a few seconds at most (mostly decoding pictures and integrating
    // normal maps): a minute leaves room for much larger ones, and still gives up on a reader
    // stuck in a loop while the user waits.
    limits.time = 60s;
    const char* szSeconds = std::getenv(TIME_VARIABLE);
    if (szSeconds != nullptr)
    {
        char* end = nullptr;
        const double fSeconds = std::strtod(szSeconds, &end);
        if (end != szSeconds && *end == '\0' && std::isfinite(fSeconds) && fSeconds > 0.0 && fSeconds < 1e6)
            limits.time = std::chrono::milliseconds(static_cast<long long>(std::ceil(fSeconds * 1000.0)));
    }
    // Address space, not resident memory: a conversion of a big scene with its pictures takes a
    // few hundred MiB (pictures are at most 1024 texels a side once converted), while a damaged
    // count makes a reader ask for many GiB at once. At this limit the request fails at once,
    // instead of the machine swapping for it.
    limits.memoryBytes = 4ull << 30;
    return limits;
}

std::string Program()
{
    // Installed as bin/ostin-motionconv beside the tools; in the build tree, tools/motionconv/.
    return process::FindHelper({"ostin-motionconv", "tools/motionconv/motionconv"});
}

Result Convert(const std::string& input, const std::string& model, const std::string& animation,
               const std::string& report)
{
    const std::string program = Program();
    if (program.empty())
        return Failure("the converter (ostin-motionconv) is not installed beside this program");
    // Options first and the input after "--": a file name starting with '-' is still a file.
    const std::vector<std::string> arguments = {program,    "-o",   model, "--anim", animation,
                                                "--report", report, "--",  input};
    const process::Limits limits = Limits();
    std::string error;
    std::unique_ptr<process::Child> child =
        process::Child::Start(program, arguments, limits, process::Streams::Collect, error, Environment(limits));
    if (!child)
        return Failure(error);
    // Its own lines say in words what the report says for us; read only to let it write.
    const std::string output = child->ReadAll();
    const process::Ending ending = child->Wait();
    Result result;
    const bool bReport = ReadReport(report, result);
    // A report counts only from a converter that ended as the report says it would.
    if (bReport && ending.kind == process::Ending::Kind::Exited &&
        ending.code == (result.status == Status::Written ? 0 : 1))
        return result;
    if (ending.Succeeded())
        return Failure("the converter ended without a report");
    std::string reason = "the converter " + ending.Describe(limits);
    const std::string last = LastLine(output);
    if (ending.kind == process::Ending::Kind::Exited && !last.empty())
        reason += " (" + last + ")";
    return Failure(reason);
}

} // namespace ForeignConverter

bool ForeignModel::IsForeign(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension != ".mm";
}

void ForeignModel::Remove()
{
    m_pFolder.reset();
    m_Model.clear();
    m_Animation.clear();
}

bool ForeignModel::Convert(const std::string& path, const char* szTool)
{
    Remove();
    std::string error;
    std::unique_ptr<ScratchFolder> folder = ScratchFolder::Make(std::string(szTool) + "-model", error);
    if (!folder)
    {
        std::fprintf(stderr, "%s: %s: no scratch folder to convert it in (%s)\n", szTool, path.c_str(), error.c_str());
        return false;
    }
    // The scratch names come from the user's file, so that the engine's own lines about the
    // converted model still say which file they are about. The report's name is none the
    // converter writes (.mm, .ma, .png, .tga).
    const std::string stem = fs::path(path).stem().string();
    const std::string model = (folder->Path() / (stem.empty() ? "model.mm" : stem + ".mm")).string();
    const std::string animation = (folder->Path() / (stem.empty() ? "model.ma" : stem + ".ma")).string();
    const std::string report = (folder->Path() / "converter-report.txt").string();
    const ForeignConverter::Result result = ForeignConverter::Convert(path, model, animation, report);
    for (const std::string& warning : result.warnings)
        std::fprintf(stderr, "%s: %s: warning: %s\n", szTool, path.c_str(), warning.c_str());
    if (result.status != ForeignConverter::Result::Status::Written)
    {
        const char* szWhat =
            result.status == ForeignConverter::Result::Status::Unreadable ? "cannot be read" : "cannot be converted";
        std::fprintf(stderr, "%s: %s %s: %s\n", szTool, path.c_str(), szWhat, result.reason.c_str());
        return false;
    }
    m_pFolder = std::move(folder);
    m_Model = model;
    m_Animation = result.bAnimation ? animation : "";
    return true;
}

bool ForeignModel::Open(std::string& model, std::string& animation, const char* szTool)
{
    if (!IsForeign(model))
        return true;
    if (!Convert(model, szTool))
        return false;
    model = m_Model;
    if (animation.empty())
        animation = m_Animation;
    return true;
}
