// Saving a file whole: its new bytes go to a file of our own beside it,
// which takes the file's name by a rename only once complete, so that the
// name always holds the old bytes or the new ones, never a mix.
#pragma once

#include <string>

struct TWholeFileSave {
    // The new file's permission bits, as the umask leaves them.
    unsigned Mode = 0600;
    // The bits are set as they are, past the umask, less those that a
    // regular file already at the path lacks: a file kept stricter stays so.
    bool KeepStricterMode = false;
    // The new file is flushed before the rename and its folder after it,
    // and the save is done only once both are on the device.
    bool Flush = true;
};

// Writes bytes to path as said above. The rename replaces the name itself:
// a symbolic link at path is replaced by the new file, and the file it
// pointed to stays as it was.
//
// EFCreateError when the new file cannot be made or cannot take the name;
// EWriteError when its bytes do not reach the device, and when the folder's
// flush fails after the rename. Until the rename the file at path stays as it
// was and nothing of the save is left; a failed folder flush leaves the new
// file at the name, which a power cut may still take back.
void SaveWholeFile(const std::string& path, const std::string& bytes, const TWholeFileSave& options);
