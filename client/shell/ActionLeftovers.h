// What an action killed halfway leaves in the program folder, cleared at the
// next start while that client holds the folder: the new copy that a save
// writes beside a data file or a key file and renames over it (for a storage
// file, a whole copy with its sealed key files), and the temporary key file
// that "Novo", "Enviar" and "Receber" hold for the length of the action. The
// data files themselves are not touched: a save killed before its rename
// left the old file whole.
#pragma once

#include <string>

// True for the names such leftovers have: the save's prefix with the random
// part the program makes, or a certificate id (a GUID in braces, either
// letter case) followed by ".PRI" as the key files are named. A name that
// only looks like one stays.
bool IsActionLeftoverName(const std::string& name);

// Overwrites and deletes every file of the folder with such a name, as the
// leftovers of a stopped restore are; a link loses its name alone, and
// nothing below the folder is looked at. A folder that cannot be listed
// gives nothing to clear.
void RemoveActionLeftovers(const std::string& folder);
