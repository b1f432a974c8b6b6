// Paths made and taken apart as text, and the few questions about a path
// that more than one unit asks. Nothing here resolves links or asks the
// file system unless it says so.
#pragma once

#include <string>
#include <vector>

struct stat;

// name after folder with one "/" between them, folder kept as written: a
// folder "." gives "./name". An empty folder gives name alone.
std::string JoinPath(const std::string& folder, const std::string& name);
// The path of name in folder ("" or "." for the current folder), with or
// without the folder's trailing "/".
std::string InFolder(const std::string& folder, const std::string& name);

// The parts of a path between its "/", empty ones included: "/a//b/" gives
// "", "a", "", "b", "". There is always one at least, the last one being
// what follows the last "/".
std::vector<std::string> PathParts(const std::string& path);

// True when path leads, through any links, to a regular file; what stat()
// found goes to *info when it is given.
bool IsRegularFile(const std::string& path, struct stat* info = nullptr);
