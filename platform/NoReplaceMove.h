// Moving a file to a name the user chose, without ever replacing a file that
// is already there. A plain rename replaces the target silently; here an
// existing target makes the move fail and leaves both files as they were.
#pragma once

#include <functional>
#include <string>

// Gets rid of one copy of the moved bytes: the source once a copy to another
// file system is complete, or a half-made copy after a failure. It may raise;
// the file is then simply deleted.
using TDiscardFile = std::function<void(const std::string& path)>;

// Moves the regular file at source to target.
//
// A target that names the source itself (the same path, or another name of
// the same file) is a success that changes nothing. Any other entry at target
// makes the move fail with EEXIST.
//
// Within one file system the file is renamed with RENAME_NOREPLACE, or linked
// to its new name and unlinked from its old one where the file system refuses
// that flag. Across file systems, and where a file system refuses both, it is
// copied (MoveFileByCopy).
//
// The folders are flushed, so the move survives a power cut, and a flush
// that fails is the move's failure: the move is taken back. 0 on success,
// else the errno of the failure; after a failure source is where it was and
// nothing new is left at target, but for one case: on the copy road, when
// the source's folder cannot be flushed once the source was discarded, the
// copy is discarded too, and neither is left.
int MoveFileNoReplace(const std::string& source, const std::string& target, const TDiscardFile& discard = {});

// The copy road of MoveFileNoReplace: a new file at target, made only when no
// entry of that name exists, with the source's bytes and permission bits,
// flushed to the device with its folder; only then is source discarded
// (deleted when discard is empty). A failed copy discards what it made, as
// MoveFileNoReplace says. 0 or the errno.
int MoveFileByCopy(const std::string& source, const std::string& target, const TDiscardFile& discard = {});
