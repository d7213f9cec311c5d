// The leak report of a tool. The engine's reporter writes memory.txt into the working folder at
// exit, which suits the show (it runs in its own folder) but not a tool started in its user's
// folder, or in one it may not write to. A tool calls ForTool first thing in main: then nothing
// is written unless a tracked block is still live at exit, in which case the report goes to
// standard error. The environment variable OSTIN_LEAK_REPORT=FILE asks for the whole report in
// FILE (a path relative to the folder the tool was started in) whatever it holds.
#pragma once

namespace LeakReport
{

constexpr const char* ENVIRONMENT_VARIABLE = "OSTIN_LEAK_REPORT";

void ForTool();

} // namespace LeakReport
