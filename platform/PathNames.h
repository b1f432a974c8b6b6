// Paths made and taken apart as text, and the few questions about a path
// that more than one unit asks. Nothing here resolves links or asks the
// file system unless it says so.
#pragma once

#include <string>

// name after folder with one "/" between them, folder kept as written: a
// folder "." gives "./name". An empty folder gives name alone.
std::string JoinPath(const std::string& folder, const std::string& name);
// The path of name in folder ("" or "." for the current folder), with or
// without the folder's trailing "/".
std::string InFolder(const std::string& folder, const std::string& name);
