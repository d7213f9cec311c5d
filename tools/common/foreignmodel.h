// A model file of another program (glTF, OBJ, FBX, Collada, ... whatever the converter reads)
// opened directly by a tool: it is converted into the engine's formats in a private scratch
// folder, which goes with this object. Engine models (.mm) are used as they are.
#pragma once

#include <filesystem>
#include <string>

class ForeignModel
{
public:
    ForeignModel() = default;
    ~ForeignModel();
    ForeignModel(const ForeignModel&) = delete;
    ForeignModel& operator=(const ForeignModel&) = delete;

    // True for anything but an engine model: such a file has to be converted first.
    static bool IsForeign(const std::string& path);

    // Converts the user's file (replacing an earlier conversion). False, with one line
    // "TOOL: FILE: reason" on standard error naming the user's file, when it cannot be read or
    // the engine would refuse it; the converter's warnings go to standard error the same way.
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

    std::filesystem::path m_Folder;
    std::string m_Model;
    std::string m_Animation;
};
