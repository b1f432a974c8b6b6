/*
 * Converts between bytes and upper-case hex text, two digits per byte. Encoding reads a stream
 * whole in 64 KiB chunks and appends them through AppendHex. Decoding values each character pair
 * through DigitValues, which never rejects a character. Each stream conversion runs inside
 * Converting, so an Exception or allocation failure reaches the caller as EConvertToHexException
 * or EConvertToIntException, while an EFormatHexException passes through unchanged.
 */
#include "FormatHex.h"

#include <algorithm>
#include <array>
#include <new>

#include "StringTable.h"

namespace {

// HexDigitTable over every character code: lower-case letters read like
// upper-case ones and every other character counts as 0, so no text makes a
// conversion fail.
constexpr std::array<unsigned char, 256> MakeDigitValues()
{
    std::array<unsigned char, 256> values{};
    // The range '0' to 'F' spans the 23 codes of HexDigitTable, so c - '0' runs from 0 to 22.
    for (int c = '0'; c <= 'F'; ++c)
        values[c] = HexDigitTable[c - '0'];
    for (int c = 'a'; c <= 'f'; ++c)
        values[c] = static_cast<unsigned char>(c - 'a' + 10);
    return values;
}

constexpr std::array<unsigned char, 256> DigitValues = MakeDigitValues();
constexpr char UpperDigits[] = "0123456789ABCDEF";

constexpr int SConvertHexError = 65266;

template <typename E>
[[noreturn]] void RaiseConversionError(const Exception& cause)
{
    // The message is the loaded text, then the cause's class name, a dash and the cause's message.
    throw E(LoadStr(SConvertHexError) + cause.ClassName() + " - " + cause.Message());
}

// Runs one conversion and turns any failure of it into E, the way every
// conversion of this unit reports its errors.
template <typename E, typename F>
auto Converting(F&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const EFormatHexException&) {
        throw;
    } catch (const Exception& e) {
        RaiseConversionError<E>(e);
    } catch (const std::bad_alloc&) {
        RaiseConversionError<E>(EOutOfMemory("Out of memory"));
    }
}

void AppendHex(std::string& text, const unsigned char* bytes, std::size_t count)
{
    const std::size_t start = text.size();
    // Sizing once and writing through a pointer avoids growing the string per digit. For example,
    // byte 0x3A writes '3' then 'A'.
    text.resize(start + 2 * count);
    char* out = text.data() + start;
    for (std::size_t i = 0; i < count; ++i) {
        *out++ = UpperDigits[bytes[i] >> 4];
        *out++ = UpperDigits[bytes[i] & 0x0F];
    }
}

}  // namespace

unsigned char HexPairToByte(char high, char low)
{
    return static_cast<unsigned char>(DigitValues[static_cast<unsigned char>(high)] * 16
                                      + DigitValues[static_cast<unsigned char>(low)]);
}

std::string StreamToHex(TStream& stream)
{
    return Converting<EConvertToHexException>([&] {
        stream.SetPosition(0);
        const int64_t size = stream.Size();
        std::string text;
        text.reserve(static_cast<std::size_t>(size > 0 ? size : 0) * 2);
        unsigned char chunk[65536];
        for (int64_t left = size; left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(left, sizeof chunk));
            stream.ReadBuffer(chunk, n);
            AppendHex(text, chunk, n);
            left -= static_cast<int64_t>(n);
        }
        stream.SetPosition(0);
        return text;
    });
}

std::string StrToHex(const std::string& bytes)
{
    TMemoryStream stream(bytes);
    return StreamToHex(stream);
}

std::unique_ptr<TMemoryStream> HexToStream(const std::string& text)
{
    return Converting<EConvertToIntException>([&] {
        // Half the length, rounded down: a 5-character text gives 2 bytes.
        std::string bytes(text.size() / 2, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(HexPairToByte(text[2 * i], text[2 * i + 1]));
        return std::make_unique<TMemoryStream>(std::move(bytes));
    });
}

std::string HexToStr(const std::string& text)
{
    std::unique_ptr<TMemoryStream> stream = HexToStream(text);
    return Converting<EConvertToIntException>([&] {
        // HexToStream returns its stream at position 0, so one read of its size takes every byte.
        std::string bytes(static_cast<std::size_t>(stream->Size()), '\0');
        stream->ReadBuffer(bytes.data(), bytes.size());
        return bytes;
    });
}
