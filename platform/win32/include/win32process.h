// Process-wide settings that a program on this substitute may ask for (no Windows counterpart).
// Linking the substitute changes no signal disposition and registers nothing to run at exit:
// a host program keeps its own. The show and its tools ask through PlatformSetUpProcess
// (platform/processsetup.h); a test or host program calls this when it wants the same.
#pragma once

// SIGINT and SIGTERM from now on close the program's windows as their close buttons would
// (every window gets WM_CLOSE through its message queue, the next time messages are looked
// at). The handler found in place for each stays in charge of what else happens: it is called
// after, with the same arguments; when there was none and no window can take the signal (there
// is none, or an earlier signal is still waiting for the message loop), the signal takes its
// default course and ends the process. Also quits SDL's video subsystem at exit.
// Later calls do nothing.
void Win32SetUpProcess();
