// The files and folders a tool is asked to write, checked before the work that makes them: a
// capture, a render or a conversion that could only fail when it writes its result is refused
// at its start, in one line naming the path and what is wrong with it.
//
// The checks try what the write will do (create a file in the folder, open the file for
// writing) rather than read permission bits, which say nothing of read-only file systems,
// /proc, or the superuser. They leave no file behind and change no existing one.
#pragma once

#include <string>
#include <vector>

namespace OutputPath
{

// Why no file can be written at path now, in a few words ("the folder /a/b does not exist",
// "it is a folder", "permission denied"); empty when one can.
std::string FileProblem(const std::string& path);

// Why files cannot be written into the folder dir, which the tool makes (with its parents) when
// it is missing; empty when they can.
std::string FolderProblem(const std::string& dir);

// Whether the file name ends in one of the extensions (".png"), in any case.
bool HasExtension(const std::string& path, const std::vector<std::string>& extensions);

// FileProblem and FolderProblem reported on standard error as "TOOL: cannot write PATH: WHY";
// false then.
bool CheckFile(const std::string& path, const char* szTool);
bool CheckFolder(const std::string& dir, const char* szTool);

} // namespace OutputPath
