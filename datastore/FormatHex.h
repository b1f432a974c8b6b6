// Byte values (keys, key files, signatures, certificates, digests) are kept
// in the data files as upper-case hexadecimal text, two digits per byte, no
// separator and no prefix. Every failure inside a conversion is reported as
// one of the EFormatHexException family.
#pragma once

#include <memory>
#include <string>

#include "Classes.h"
#include "SysUtils.h"

DECLARE_EXCEPTION(EFormatHexException, Exception);
DECLARE_EXCEPTION(EConvertToHexException, EFormatHexException);
DECLARE_EXCEPTION(EConvertToIntException, EFormatHexException);

// Digit values of the characters "0" to "F" in character-code order; the
// seven characters between "9" and "A" count as 0.
inline constexpr unsigned char HexDigitTable[23] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
    0, 0, 0, 0, 0, 0, 0,
    10, 11, 12, 13, 14, 15,
};

// The byte of one digit pair, the digits valued by HexDigitTable.
// Lower-case "a" to "f" read like their capitals, and every other character
// counts as 0: no conversion ever validates its input.
unsigned char HexPairToByte(char high, char low);

// The hex text of the stream's whole content whatever its position was; the
// position is 0 afterwards.
std::string StreamToHex(TStream& stream);
std::string StrToHex(const std::string& bytes);

// A new memory stream with the decoded bytes, at position 0. A text of odd
// length loses its last digit.
std::unique_ptr<TMemoryStream> HexToStream(const std::string& text);
std::string HexToStr(const std::string& text);
