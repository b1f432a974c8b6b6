// Writes a small help archive for the tests.
#pragma once

#include <map>
#include <string>

#include <zip.h>

// Creates or truncates the archive at path and adds one entry per map item. Returns false if
// opening, adding or writing fails.
inline bool WriteArchive(const std::string& path, const std::map<std::string, std::string>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& [name, bytes] : entries) {
        // With flag 0 libzip does not free the bytes. The map's strings stay alive until zip_close
        // writes them.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}
