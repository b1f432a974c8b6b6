// Whether a file could be saved now, asked without saving it. A save writes
// its new copy beside the file and renames it over the file, so it needs a
// folder that takes a new name and gives one up, and a file that nothing
// fixes in place. A start that finds its files unchanged writes nothing, and
// without this question a folder the client cannot write would show only at
// the save at the exit, with all the user did since then lost.
#pragma once

#include <string>

// Makes and removes a file of our own beside path (a save's temporary name,
// so that one left by a kill is cleared as a save's is), then looks at the
// file's own attributes. Raises, when a save of path would fail for either
// reason, the error that save would raise: EFCreateError naming path, with
// the system's reason. The file itself is never opened for writing: a file
// kept stricter than its owner's read and write (mode 0400) is one the save
// replaces all the same.
void CheckFileReplaceable(const std::string& path);
