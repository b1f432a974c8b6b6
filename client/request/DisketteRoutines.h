// Small operations that the certificate actions share: probing and emptying
// the diskette in drive A: and the two sequences that the actions run before
// they touch a diskette; with them, from KeyFileRoutines.h, a certificate's
// stored key file written back to disk and two list operations. None shows a
// message of its own; the messages of the preparation sequences belong to the
// actions that run them.
//
// A folder is either a drive text ("A:" or "A:\", mapped by DriveA.h) or a
// local folder, with or without its trailing "/".
#pragma once

#include <functional>
#include <string>

#include "Classes.h"
#include "KeyFileRoutines.h"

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

// The sequences run before a diskette is touched; false when the user gave
// up, and the action then ends without a further message. processMessages
// lets the window repaint after each answer, before the drive is probed.
//
// Blank diskette: a writable drive A:, emptied after the user agreed.
bool PrepareBlankDiskette(TDialog& dlg, const std::function<void()>& processMessages);
// The authority's diskette: a writable drive A:, its files untouched.
bool PrepareAuthorityDiskette(TDialog& dlg, const std::function<void()>& processMessages);
