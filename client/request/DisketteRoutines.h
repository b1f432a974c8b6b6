// Small operations that the certificate actions share: probing and emptying
// the diskette in drive A:, the two sequences that the actions run before
// they touch a diskette, a certificate's stored key file written back to
// disk, and two list operations. None shows a message of its own; the
// messages of the preparation sequences belong to the actions that run them.
//
// A folder is either a drive text ("A:" or "A:\", mapped by DriveA.h) or a
// local folder, with or without its trailing "/".
#pragma once

#include <functional>
#include <string>

#include "Classes.h"

class TDialog;
class TRequestFile;

// True when a new file can be made in the folder: a probe file named by a
// new GUID and "~tf" is created and deleted again. No diskette is False.
bool IsDriveWritable(const std::string& folder);
// Deletes the folder's top-level files that the owner may write, and its
// symbolic links (never what they point to). Folders and read-only files
// stay; nothing is reported.
void ClearDrive(const std::string& folder);
// True when the folder holds at least one entry of any kind.
bool DriveHasFiles(const std::string& folder);

// Writes the certificate's key file, kept as hex text under [id] "KeyFile"
// of the storage file, to folder + id + ".PRI" (folder used as given: it ends
// with its separator) and returns the written file's local path. An empty or
// missing stored key file gives "" and leaves no file behind. The file is
// made with mode 0600, never through a symbolic link; one that fails halfway
// is wiped before the failure goes on.
std::string ExtractKeyFile(const TRequestFile& storage, const std::string& id, const std::string& folder);
// The same into the program folder: the temporary key file that the caller
// wipes after use.
std::string ExtractKeyFileToAppDir(const TRequestFile& storage, const std::string& id);

// True when the list holds the id, ASCII letter case ignored.
bool ContainsKey(const std::string& id, const TStringList& list);
// The decimal text of number, left-padded with "0" to width.
std::string ZeroPad(int number, int width);

// The sequences run before a diskette is touched; false when the user gave
// up, and the action then ends without a further message. processMessages
// lets the window repaint after each answer, before the drive is probed.
//
// Blank diskette: a writable drive A:, emptied after the user agreed.
bool PrepareBlankDiskette(TDialog& dlg, const std::function<void()>& processMessages);
// The authority's diskette: a writable drive A:, its files untouched.
bool PrepareAuthorityDiskette(TDialog& dlg, const std::function<void()>& processMessages);
