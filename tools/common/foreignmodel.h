// A model file of another program (glTF, OBJ, FBX, Collada, ... whatever the converter reads)
// opened directly by a tool: it is converted into the engine's formats in a private scratch
// folder, which goes with this object. Engine models (.mm) are used as they are.
//
// The conversion runs in a process of its own, our motionconv, under a time and memory limit:
// Assimp's readers crash, abort, hang or ask for all the memory there is on damaged files, and
// the tool (a viewer with a model on screen) has to outlive that.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/process/childprocess.h"
#include "tools/common/scratchfolder.h"

namespace ForeignConverter
{

// The environment variable giving the converter's time limit in seconds, for files that take
// longer than the default to convert.
constexpr const char* TIME_VARIABLE = "OSTIN_CONVERTER_SECONDS";

// The converter's limits: 60 s (or TIME_VARIABLE's) and 4 GiB of address space.
process::Limits Limits();

// The converter program found for this one (installed beside it, or in the build tree); empty
// when there is none.
std::string Program();

struct Result
{
    enum class Status
    {
        Written,
        Unreadable,   // the file cannot be read, or the converter failed on it
        Unconvertible // read, but the engine would refuse what it makes of it
    };
    Status status = Status::Unreadable;
    bool bAnimation = false;           // the animation file was written
    std::vector<std::string> warnings; // one line each
    std::string reason;                // one line naming no file, when not Written
};

// Converts input into model and animation (files in one folder, which must exist), the report
// written beside them in report. Never fails other than with a reason.
Result Convert(const std::string& input, const std::string& model, const std::string& animation,
               const std::string& report);

} // namespace ForeignConverter

class ForeignModel
{
public:
    ForeignModel() = default;
    ForeignModel(const ForeignModel&) = delete;
    ForeignModel& operator=(const ForeignModel&) = delete;

    // True for anything but an engine model: such a file has to be converted first.
    static bool IsForeign(const std::string& path);

    // Converts the user's file (replacing an earlier conversion). False, with one line
    // "TOOL: FILE cannot be read: reason" (or "cannot be converted") on standard error naming
    // the user's file, when it cannot be read, the converter crashed or was stopped on it, or the
    // engine would refuse it; the converter's warnings go to standard error as
    // "TOOL: FILE: warning: text".
    bool Convert(const std::string& path, const char* szTool);

    // The converted model, and its animation (empty when the source has none).
    const std::string& Model() const { return m_Model; }
    const std::string& Animation() const { return m_Animation; }

    // The model to load for the user's file: the file itself when it is an engine model, else
    // its conversion; animation is set to the converted one unless the user gave one. False
    // (with the message) when the conversion fails.
    bool Open(std::string& model, std::string& animation, const char* szTool);

private:
    void Remove();

    std::unique_ptr<ScratchFolder> m_pFolder;
    std::string m_Model;
    std::string m_Animation;
};
