// The user-information block that every key file carries, 100 bytes:
//
//   0-31   identity text and a NUL, zero after it; once the authority has
//          replied, its 26-character identifier over bytes 0-25, with no NUL
//   32-71  legal name and a NUL, zero after it
//   72-75  the integer 128, little-endian
//   76-99  zero
//
// The client keeps the block as hex text and compares bytes 32-63 of several
// blocks, so the layout is part of the data files.
#pragma once

#include <cstddef>
#include <string>

#include "PxKit.h"

struct TUserInfoBlock {
    enum : std::size_t {
        IdentityOffset = 0,
        IdentitySize = 32,
        IdentifierLength = 26,
        LegalNameOffset = 32,
        LegalNameSize = 40,
        KeyLengthOffset = 72,
        KeyLength = 128,
    };

    unsigned char Bytes[PX_USER_INFO_SIZE] = {};

    // A block as key generation writes it. A text longer than its field
    // less the NUL is cut to fit: the block is never written past a field.
    static TUserInfoBlock Make(const std::string& identity, const std::string& legalName);

    // Copies the authority's 26 characters over the start of the identity.
    void SetIdentifier(const std::string& identifier);
    std::string AsBytes() const;
};

static_assert(sizeof(TUserInfoBlock) == PX_USER_INFO_SIZE);
