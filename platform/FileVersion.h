// The file version of a program. Our executables carry their version as a
// marked text inside the file itself ("VAFILEVERSION:" then "a.b.c.d" and a
// NUL byte), placed there by this unit; reading the file gives it back.
#pragma once

#include <string>

// The version block of the file as "a.b.c.d" (four numbers of 0 to 65535,
// without leading zeros), or "" when the path has 256 characters or more,
// the file cannot be opened or is no regular file, or holds no valid block.
// Raises EReadError when the file fails while it is being read.
std::string ReadFileVersion(const std::string& fileName);

// The version this build embeds, "a.b.c.d".
std::string EmbeddedFileVersion();
