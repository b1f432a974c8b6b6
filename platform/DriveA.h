// Drive A: of the diskette prompts is a folder here. The user points the
// environment variable VA_DRIVE_A at it (a USB stick's mount point, say);
// without it the drive is ~/VelsoraAmbivar-A/. A folder that does not exist
// is a drive with no diskette in it.
//
// Some folders are never a diskette: "/", the home folder, the program
// folder and any folder that holds the program folder. Mapped to one of
// them, the drive has no diskette, so that clearing a diskette can never
// empty them.
#pragma once

#include <string>

// The folder of drive A:, canonical and with a trailing "/"; "" when there
// is no diskette in the drive.
std::string DriveFolder();

// True for a text that names drive A: or a file on it: "A:", "A:\", "A:\name"
// (the letter in either case).
bool IsDrivePath(const std::string& path);

// The local path of a drive text: "A:" and "A:\" give DriveFolder(),
// "A:\name" gives DriveFolder() + name. "" when there is no diskette, and for
// a name that would leave the folder or go below it ("/", "\" or "..").
std::string DrivePath(const std::string& path);

// DrivePath for drive texts; every other path unchanged.
std::string LocalPath(const std::string& path);
