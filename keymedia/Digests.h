// Digests through the kit: the 16-byte digest of a stream that a key file
// signs, the data fingerprint (that digest of a byte string as 32 upper-case
// hex digits) written into the storage and export files, and the test that
// several user-information blocks name one legal name.
#pragma once

#include <cstdint>
#include <string>

#include "Classes.h"
#include "PxKit.h"

enum : int {
    HashBlockSize = 512,
    HashAlgorithm = 1,
};

// The digest of the whole stream from position 0, fed to the kit in blocks
// of 512 bytes; the stream is left at its end. The handle is handed to the
// kit as it is: a key-file connection or a digest-only one.
void HashStream(int32_t handle, TStream& stream, unsigned char (&digest)[PX_DIGEST_SIZE]);

// The fingerprint of text, through a digest-only connection of its own, so
// it may run while a key medium has its connection open.
std::string HashString(const std::string& text);

// True when the list holds at least two hex texts of 100-byte blocks that
// agree byte for byte in bytes 32-63, the legal name and its NUL.
bool UserInfoConsistent(const TStringList& blocks);
