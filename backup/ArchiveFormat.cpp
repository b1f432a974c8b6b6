/*
 * Turns file times into packed MS-DOS date-time words and back, names stored files and the volumes
 * of a spanned archive, writes and reads little-endian 32-bit fields, and compresses or expands
 * one chunk of at most kChunkSize bytes. TChunkCompressor and TChunkExpander each keep one zlib
 * stream, set up on first use and reset before every later chunk, so one object serves every chunk
 * of a run and is ended only if its setup succeeded.
 */
#include "ArchiveFormat.h"

#include <cstdio>

#include "TrimAndFold.h"

int32_t PackDosDateTime(std::time_t time)
{
    std::tm local{};
    // Should the conversion fail, the zeroed tm reads as the year 1900 and so takes the 1980 floor
    // below.
    if (!::localtime_r(&time, &local))
        local = std::tm{};
    int year = local.tm_year + 1900;
    int month = local.tm_mon + 1;
    int day = local.tm_mday;
    int hour = local.tm_hour;
    int minute = local.tm_min;
    int second = local.tm_sec;
    if (year < 1980) {
        year = 1980;
        month = 1;
        day = 1;
        hour = minute = second = 0;
    } else if (year > 2107) {
        year = 2107;
        month = 12;
        day = 31;
        hour = 23;
        minute = 59;
        second = 58;
    }
    if (second > 59)  // a leap second
        second = 59;
    // Seven bits of year from 1980, four of month, five of day: 15 March 2024 at 10:30:45 gives
    // date (44<<9)|(3<<5)|15 = 22639 and clock (10<<11)|(30<<5)|22 = 21462, the odd second lost.
    const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    const uint32_t clock = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return static_cast<int32_t>((date << 16) | clock);
}

bool UnpackDosDateTime(int32_t packed, std::time_t& time)
{
    const uint32_t value = static_cast<uint32_t>(packed);
    std::tm local{};
    // tm_year counts from 1900 and the field from 1980, hence the 80.
    local.tm_year = static_cast<int>((value >> 25) & 0x7F) + 80;
    local.tm_mon = static_cast<int>((value >> 21) & 0x0F) - 1;
    local.tm_mday = static_cast<int>((value >> 16) & 0x1F);
    local.tm_hour = static_cast<int>((value >> 11) & 0x1F);
    local.tm_min = static_cast<int>((value >> 5) & 0x3F);
    local.tm_sec = static_cast<int>(value & 0x1F) * 2;
    // A zero month or day, a month above 12, and any hour, minute or second that the bit fields
    // can hold but no clock shows are refused.
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_hour > 23 || local.tm_min > 59 ||
        local.tm_sec > 59)
        return false;
    // -1 lets mktime decide whether daylight saving applied on that date.
    local.tm_isdst = -1;
    const std::time_t result = std::mktime(&local);
    if (result == static_cast<std::time_t>(-1))
        return false;
    time = result;
    return true;
}

std::string StoredName(const std::string& realPath)
{
    return FoldedAscii(realPath);
}

std::string StoredFileNamePart(const std::string& storedName)
{
    const std::size_t separator = storedName.find_last_of("/\\");
    return separator == std::string::npos ? storedName : storedName.substr(separator + 1);
}

std::string VolumeFileName(const std::string& archiveName, const std::string& digits)
{
    const std::size_t separator = archiveName.find_last_of('/');
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = archiveName.find_last_of('.');
    // A dot in a folder name is no extension: "/dir.v1/archive" with "002" gives
    // "/dir.v1/archive.002", while "/b/data.bak" gives "/b/data.002".
    const std::string stem =
        dot == std::string::npos || dot < nameStart ? archiveName : archiveName.substr(0, dot);
    return stem + "." + digits;
}

std::string VolumeFileName(const std::string& archiveName, int volume)
{
    char digits[8];
    // The modulo keeps the number to three digits, which with the terminator fit the eight bytes.
    std::snprintf(digits, sizeof digits, "%03d", volume % 1000);
    return VolumeFileName(archiveName, std::string(digits));
}

std::string VolumeChangeName(int volume)
{
    char name[16];
    // Nine prefix characters and three digits make the twelve of kVolumeChangeNameLength, well
    // inside the buffer.
    std::snprintf(name, sizeof name, "%s%03d", kVolumeChangePrefix, volume % 1000);
    return name;
}

void PutInt32(unsigned char* where, int32_t value)
{
    // Shifting the unsigned copy gives the bytes of a negative value too, least significant first.
    const uint32_t v = static_cast<uint32_t>(value);
    where[0] = static_cast<unsigned char>(v);
    where[1] = static_cast<unsigned char>(v >> 8);
    where[2] = static_cast<unsigned char>(v >> 16);
    where[3] = static_cast<unsigned char>(v >> 24);
}

int32_t GetInt32(const unsigned char* where)
{
    // The bytes are assembled unsigned and only then taken as signed.
    const uint32_t v = static_cast<uint32_t>(where[0]) | (static_cast<uint32_t>(where[1]) << 8) |
                       (static_cast<uint32_t>(where[2]) << 16) | (static_cast<uint32_t>(where[3]) << 24);
    return static_cast<int32_t>(v);
}

TChunkCompressor::TChunkCompressor(int level) : FLevel(level) {}

TChunkCompressor::~TChunkCompressor()
{
    if (FReady)
        deflateEnd(&FStream);
}

int32_t TChunkCompressor::Compress(const unsigned char* slice, int32_t length)
{
    if (!FReady) {
        // Zeroing leaves zalloc, zfree and opaque null, so zlib uses its own allocator.
        FStream = z_stream{};
        if (deflateInit(&FStream, FLevel) != Z_OK)
            return 0;
        FReady = true;
    } else if (deflateReset(&FStream) != Z_OK) {
        return 0;
    }
    FStream.next_in = const_cast<Bytef*>(slice);
    FStream.avail_in = static_cast<uInt>(length);
    FStream.next_out = FOutput.data();
    FStream.avail_out = static_cast<uInt>(FOutput.size());
    // One Z_FINISH call over the whole slice: Z_STREAM_END means the stream fitted the output;
    // Z_OK means the output filled first, so the slice is stored as it is and its negated length
    // marks it so.
    const int result = deflate(&FStream, Z_FINISH);
    if (result == Z_STREAM_END)
        return static_cast<int32_t>(FOutput.size() - FStream.avail_out);
    if (result == Z_OK)
        return -length;
    return 0;
}

TChunkExpander::~TChunkExpander()
{
    if (FReady)
        inflateEnd(&FStream);
}

int32_t TChunkExpander::Expand(const unsigned char* payload, int32_t length, unsigned char* output)
{
    if (!FReady) {
        FStream = z_stream{};
        if (inflateInit(&FStream) != Z_OK)
            return -1;
        FReady = true;
    } else if (inflateReset(&FStream) != Z_OK) {
        return -1;
    }
    FStream.next_in = const_cast<Bytef*>(payload);
    FStream.avail_in = static_cast<uInt>(length);
    FStream.next_out = output;
    // The output is exactly one chunk long, so a payload that expands to more cannot reach
    // Z_STREAM_END.
    FStream.avail_out = static_cast<uInt>(kChunkSize);
    const int result = inflate(&FStream, Z_NO_FLUSH);
    // A stream that would give more than a slice, ends early, needs a
    // dictionary or has bytes after its end is no chunk this format makes.
    if (result != Z_STREAM_END || FStream.avail_in != 0)
        return -1;
    const int32_t produced = static_cast<int32_t>(kChunkSize - FStream.avail_out);
    // An empty stream is refused as well, since a zero chunk length marks the section's end.
    return produced >= 1 ? produced : -1;
}
