// Files of our own beside other files: a hidden name made of a fixed prefix
// and a random part. Its length does not depend on the file it stands
// beside, so that every name the file system takes can have a new copy
// written next to it, a name of 255 bytes included.
#pragma once

#include <cstdint>
#include <string>

#include "PathNames.h"  // InFolder: the folders below are taken as it takes them

// The new content of a file that a save writes beside it, flushes and then
// renames over it.
inline constexpr const char* kSavePrefix = ".~va-save-";

// A new file in folder named prefix plus ten random letters and digits,
// created exclusively with mode and never through a link; the open handle
// (read and write), or -1 with errno set. The name goes to path.
int CreateUniqueFile(const std::string& folder, const char* prefix, unsigned mode, std::string& path);
// A random name of the same form, not checked against the folder.
std::string UniqueName(const std::string& folder, const char* prefix);
// True when name (a file name alone) is exactly of the form these names
// take: prefix and then ten of the letters and digits the random part is
// drawn from.
bool IsUniqueName(const std::string& name, const char* prefix);
// Starts the random part of the names again from seed, so that a run that
// must repeat itself, such as a fuzz target's fixed run, makes the same
// names each time.
void SeedUniqueNames(uint64_t seed);
