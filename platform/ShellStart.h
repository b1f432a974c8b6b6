// Starting the other program of the pair: the client starts the restart
// program after a restore, and the restart program starts the client again.
// The two share nothing but the program folder, so a start passes no
// argument and no handle, and neither side waits for or looks at the result.
#pragma once

#include <functional>
#include <string>

// Starts the executable file as a process of its own, in a session of its own
// so that it outlives the caller, with the folder as its working folder and no
// arguments. The file is run as it is named: no shell, no search path. A
// failure to start is ignored, as is everything the started program does.
void ShellOpen(const std::string& file, const std::string& folder);

// The same start for a caller that can report a failure: the system's reason
// when the program could not be started (a missing file, a folder that does
// not exist), an empty text when it was.
std::string ShellOpenChecked(const std::string& file, const std::string& folder);

// Replaces the real start, for tests; an empty function brings it back.
using TShellLauncher = std::function<void(const std::string& file, const std::string& folder)>;
void SetShellLauncher(TShellLauncher launcher);
