// Where a tool finds the show's data. The engine and the show read "media/..." relative to the
// working folder; a tool started from anywhere first finds the folder holding media/ and makes it
// its working folder, after turning the paths its user gave into absolute ones.
//
// The media folder is, in this order: the one given with --media; the build tree's, found from
// the executable's own folder (build/tools/<tool>/ beside build/media/); an install's, beside
// the executable (<prefix>/bin/ and <prefix>/share/ostin/media/); the configured install
// prefix's. The caller's working folder is never searched.
#pragma once

#include <filesystem>
#include <string>

namespace DataFolder
{

// The folder of the running executable.
std::filesystem::path ExecutableFolder();

// The media folder (it holds shaders/); empty when none is found. A media folder given by the
// user is taken as it is when it has shaders/ in it.
std::filesystem::path FindMedia(const std::string& given);

// Makes the folder holding media/ (or, for a media folder of another name, a private folder
// with a link named media to it) the working folder. False with a message naming the tool.
bool EnterMedia(const std::filesystem::path& media, const char* szTool);

// An absolute form of a path the user gave, for use after EnterMedia; empty stays empty.
std::string Absolute(const std::string& path);

// FindMedia then EnterMedia: false, with a message saying where it looked, when there is none.
bool UseMedia(const std::string& given, const char* szTool);

} // namespace DataFolder
