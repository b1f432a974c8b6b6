/*
 * Wraps a read-only libzip archive handle whose entries are read whole into strings.
 */
#include "ZipFile.h"

#include <zip.h>

TZipFile::~TZipFile()
{
    Close();
}

void TZipFile::Open(const std::string& path)
{
    // Any archive already open is discarded first, so a failed Open leaves the object closed.
    Close();
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw EZipError(path + ": " + reason);
    }
    FArchive = archive;
}

void TZipFile::Close()
{
    if (FArchive) {
        zip_discard(FArchive);
        FArchive = nullptr;
    }
}

bool TZipFile::IsAcceptableName(const std::string& name)
{
    // All-space or empty names are rejected here, which also makes name.front() below safe.
    if (name.find_first_not_of(" \t") == std::string::npos)
        return false;
    if (name.front() == '/' || name.find("..") != std::string::npos)
        return false;
    // The three-character string includes the NUL byte, so a name with an embedded zero is
    // rejected as well as one with a backslash or colon.
    return name.find_first_of(std::string("\\:\0", 3)) == std::string::npos;
}

std::string TZipFile::Extract(const std::string& name) const
{
    if (!FArchive || !IsAcceptableName(name))
        return "";
    const zip_int64_t index = zip_name_locate(FArchive, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        return "";
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size must be known and at most kMaxEntrySize (16 MiB) before the buffer is allocated.
    if (zip_stat_index(FArchive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > kMaxEntrySize)
        return "";
    zip_file_t* file = zip_fopen_index(FArchive, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        return "";
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    std::size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
        const zip_int64_t n = zip_fread(file, bytes.data() + got, bytes.size() - got);
        // A short read or an error yields an empty result rather than a partial entry.
        if (n <= 0) {
            failed = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // Reading past the end lets the library check the entry's CRC.
    char probe;
    if (!failed && zip_fread(file, &probe, 1) != 0)
        failed = true;
    zip_fclose(file);
    return failed ? std::string() : bytes;
}
