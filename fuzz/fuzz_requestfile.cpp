// Feeds arbitrary bytes to the sectioned-text parser. Whatever the input,
// the text it stores must parse back into the very same text, and every
// lookup, change and removal must stay inside the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Request.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    auto file = TRequestFile::CreateFromLines(SplitTextLines(input));
    const std::string first = file->Text();

    TStringList lines;
    file->SaveToStrings(lines);
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\r\n";
    Check(joined == first);

    auto again = TRequestFile::CreateFromLines(SplitTextLines(first));
    Check(again->Text() == first);

    TStringList sections;
    file->ReadSectionNames(sections);
    for (const std::string& section : sections) {
        TStringList keys;
        file->ReadKeyNames(section, keys);
        for (const std::string& key : keys) {
            // A key that ReadKeyNames gives is found, whatever its value.
            if (!key.empty())
                Check(file->ReadString(section, key, "a") != "a" || file->ReadString(section, key, "b") != "b");
            file->ReadInt(section, key, 0);
            file->ReadBoolean(section, key, false);
            file->ReadDateTimeValue(section, key, 0);
            file->ReadFloatValue(section, key, 0);
        }
        if (!keys.empty()) {
            file->WriteString(section, keys.front(), "v");
            Check(file->ReadString(section, keys.front(), "") == "v");
            file->RemoveKey(section, keys.back());
        }
    }
    for (const std::string& section : sections)
        file->RemoveSection(section);
    Check(file->Text().empty());
    return 0;
}
