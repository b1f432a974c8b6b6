#include "UserInfoBlock.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies text up to its first NUL into a field, always leaving room for a
// terminating NUL (the field is zero already).
void PutText(unsigned char* field, std::size_t fieldSize, const std::string& text)
{
    const std::size_t length = std::min(text.find('\0') == std::string::npos ? text.size() : text.find('\0'),
                                        fieldSize - 1);
    std::memcpy(field, text.data(), length);
}

}  // namespace

TUserInfoBlock TUserInfoBlock::Make(const std::string& identity, const std::string& legalName)
{
    TUserInfoBlock block;
    PutText(block.Bytes + IdentityOffset, IdentitySize, identity);
    PutText(block.Bytes + LegalNameOffset, LegalNameSize, legalName);
    const uint32_t keyLength = KeyLength;
    for (std::size_t i = 0; i < 4; ++i)
        block.Bytes[KeyLengthOffset + i] = static_cast<unsigned char>(keyLength >> (8 * i));
    return block;
}

void TUserInfoBlock::SetIdentifier(const std::string& identifier)
{
    std::memcpy(Bytes + IdentityOffset, identifier.data(), std::min<std::size_t>(identifier.size(), IdentifierLength));
}

std::string TUserInfoBlock::AsBytes() const
{
    return std::string(reinterpret_cast<const char*>(Bytes), sizeof Bytes);
}
