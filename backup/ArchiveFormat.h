// The byte layout of a backup archive and the small pieces that both its
// writer and its reader need: the fixed numbers and names, the packed file
// dates, the stored names and the volume names, and one chunk compressed or
// expanded at a time.
//
// An archive is a header (title, total size, file count), entries (name,
// date, data section) and an end marker 0. A data section is the marker
// "EC2\0", chunks of at most 16384 source bytes each (length L > 0: one whole
// zlib stream; L < 0: the bytes as they are) and a closing 0. A spanned
// archive continues in further volumes after a "NEXT:DISK<nnn>" entry.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include <zlib.h>

inline constexpr int32_t kChunkSize = 16384;
// A chunk is written only while the volume is below MaxSize less this margin.
inline constexpr int32_t kVolumeMargin = kChunkSize + 100;
// The smallest volume limit with which every further volume takes a chunk:
// the threshold must lie above the marker that starts a new volume.
inline constexpr int32_t kSmallestMaxSize = kVolumeMargin + 5;
inline constexpr char kSectionMarker[4] = {'E', 'C', '2', '\0'};
inline constexpr const char* kFileListName = "FILE:LIST";
inline constexpr const char* kVolumeChangePrefix = "NEXT:DISK";
inline constexpr int kVolumeChangeNameLength = 12;
inline constexpr int kLastVolume = 999;
// The longest name or title an archive may hold. A path is at most 4096 bytes
// on Linux and 32767 characters on Windows, and the titles are short texts;
// a longer length read from an archive is damage, refused before anything
// of that length is allocated.
inline constexpr int32_t kLongestName = 32 * 1024;

// A file's last-write time as a packed MS-DOS date and time in local time:
// the date in the high 16 bits, the time (seconds halved) in the low ones.
// Times before 1980 or after 2107 take the nearest date that fits.
int32_t PackDosDateTime(std::time_t time);
// The time a packed value stands for; false when the value names no real
// date (a damaged archive).
bool UnpackDosDateTime(int32_t packed, std::time_t& time);

// The name an archive stores for a file: its real path with only the ASCII
// letters lower-cased. Bytes above 127 stay as they are, so a UTF-8 name is
// never broken.
std::string StoredName(const std::string& realPath);
// What follows the last "/" or "\" of a stored name, so that the names of
// archives made on Windows (c:\prog\entity.dat) give their file names too.
std::string StoredFileNamePart(const std::string& storedName);

// The name of a further volume: the archive's name with the extension of
// its file-name part replaced by "." and the three digits (added where the
// name has none).
std::string VolumeFileName(const std::string& archiveName, const std::string& digits);
std::string VolumeFileName(const std::string& archiveName, int volume);
// "NEXT:DISK" and the volume number in three digits.
std::string VolumeChangeName(int volume);

void PutInt32(unsigned char* where, int32_t value);
int32_t GetInt32(const unsigned char* where);

// Compresses one slice of a file into one chunk. The stream is set up once
// and reset for every slice, which gives the very bytes that a fresh
// compressor per slice would give.
class TChunkCompressor {
public:
    explicit TChunkCompressor(int level);
    ~TChunkCompressor();
    TChunkCompressor(const TChunkCompressor&) = delete;
    TChunkCompressor& operator=(const TChunkCompressor&) = delete;

    // The chunk length for the slice: the stream's length (1 to 16384) when
    // the whole stream fitted 16384 bytes, Output() then holding it; minus
    // the slice's length when it did not (the slice is stored as it is); 0
    // when the compressor failed.
    int32_t Compress(const unsigned char* slice, int32_t length);
    const unsigned char* Output() const { return FOutput.data(); }

private:
    int FLevel;
    bool FReady = false;
    z_stream FStream{};
    std::array<unsigned char, kChunkSize> FOutput{};
};

// Expands the payload of one compressed chunk.
class TChunkExpander {
public:
    TChunkExpander() = default;
    ~TChunkExpander();
    TChunkExpander(const TChunkExpander&) = delete;
    TChunkExpander& operator=(const TChunkExpander&) = delete;

    // The number of bytes the payload gives (1 to 16384) into output, which
    // holds 16384 bytes; -1 unless the payload is exactly one whole stream
    // that ends within those bytes and leaves no input over.
    int32_t Expand(const unsigned char* payload, int32_t length, unsigned char* output);

private:
    bool FReady = false;
    z_stream FStream{};
};
