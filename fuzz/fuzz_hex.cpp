// Decodes arbitrary text as hex and encodes arbitrary bytes: no input may
// fail, and bytes must come back unchanged from their hex text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FormatHex.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsUpperHex(const std::string& text)
{
    return text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = HexToStr(input);
    Check(decoded.size() == size / 2);
    Check(HexToStream(input)->Bytes() == decoded);

    const std::string encoded = StrToHex(input);
    Check(encoded.size() == 2 * size && IsUpperHex(encoded));
    Check(HexToStr(encoded) == input);

    if (size % 2 == 0 && IsUpperHex(input))
        Check(StrToHex(decoded) == input);
    return 0;
}
