// Loads the entity list from an arbitrary ENTITY.DAT, as a restored backup or
// a copy from another machine may bring one, in a program folder that also
// holds the program, the kit's libraries and the help archive, next to a
// folder outside it. "%D" in the input stands for the program folder's path.
// Whatever the input, loading, removing every entity and adding one must
// leave every file but ENTITY.DAT and the storage files as it was, and make
// no file but those; and an entity added must be there at the next load,
// whatever counts and sections the file held.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Repeatable.h"
#include "Request.h"
#include "UsersData.h"

namespace fs = std::filesystem;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const char* const Bystanders[] = {"Quenvar", "libpx_med32.so", "libdunrsak.so", "HELP.DAT"};

struct TFolders {
    TFolders()
    {
        Root = RepeatableFolder(fs::temp_directory_path(), "va-fuzz");
        Program = Root + "/program/";
        Outside = Root + "/outside/";
        SetRequestFileSync(false);
    }
    ~TFolders()
    {
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }
    std::string Root, Program, Outside;
};

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    Check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);
}

bool Unchanged(const std::string& path, const std::string& bytes)
{
    std::error_code error;
    if (fs::is_symlink(path, error) || !fs::is_regular_file(path, error))
        return false;
    return ReadFileBytes(path) == bytes;
}

bool IsDataFile(const std::string& name)
{
    if (name == "ENTITY.DAT")
        return true;
    std::string folded;
    for (char c : name)
        folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (folded.rfind("storage.", 0) != 0 || folded.size() < 13 || folded.compare(folded.size() - 4, 4, ".dat") != 0)
        return false;
    const std::string digits = folded.substr(8, folded.size() - 12);
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// Runs from a fixed seed meet the same inputs each time (Repeatable.h).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RepeatableNames();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TFolders folders;
    std::error_code ignored;
    fs::remove_all(folders.Program, ignored);
    fs::remove_all(folders.Outside, ignored);
    fs::create_directories(folders.Program);
    fs::create_directories(folders.Outside);
    for (const char* name : Bystanders) {
        WriteFile(folders.Program + name, std::string("contents of ") + name);
        WriteFile(folders.Outside + name, std::string("outside ") + name);
    }
    WriteFile(folders.Program + "STORAGE.1.DAT", "[General]\r\nMasterKey={1}\r\n");

    std::string input(reinterpret_cast<const char*>(data), size);
    const std::string folder = folders.Program.substr(0, folders.Program.size() - 1);
    for (std::size_t at = 0; (at = input.find("%D", at)) != std::string::npos; at += folder.size())
        input.replace(at, 2, folder);
    WriteFile(folders.Program + "ENTITY.DAT", input);

    std::string added;  // the storage file of the entity added, when one was
    try {
        TRequestFile entityFile(folders.Program + "ENTITY.DAT");
        TUsersData users(entityFile, folders.Program, [](unsigned) {});
        Check(users.Count() >= 0 && users.ActiveIndex() >= 0 && users.ActiveIndex() <= users.Count());
        for (int position = 1; position <= users.Count(); ++position)
            Check(users.GetStorage(position) != nullptr && users.GetUser(position) != nullptr);
        while (users.Count() > 0)
            users.RemoveEntity(users.Count());
        if (users.CountAll() < 1000) {
            users.AddEntity();
            added = users.GetStorage(users.Count())->FilePath();
            Check(added == folders.Program + "STORAGE." + std::to_string(users.CountAll()) + ".DAT");
        }
    } catch (const Exception&) {
        // A file the list cannot use may end the load; it may not touch others.
    }
    if (!added.empty()) {
        // No exception is caught here: a load that fails loses the new entity.
        TRequestFile entityFile(folders.Program + "ENTITY.DAT");
        TUsersData users(entityFile, folders.Program, [](unsigned) {});
        bool found = false;
        for (int position = 1; position <= users.Count(); ++position)
            found = found || users.GetStorage(position)->FilePath() == added;
        Check(found);
    }

    for (const char* name : Bystanders) {
        Check(Unchanged(folders.Program + name, std::string("contents of ") + name));
        Check(Unchanged(folders.Outside + name, std::string("outside ") + name));
    }
    for (const auto& entry : fs::directory_iterator(folders.Program)) {
        const std::string name = entry.path().filename().string();
        bool bystander = false;
        for (const char* each : Bystanders)
            bystander = bystander || name == each;
        Check(bystander || IsDataFile(name));
    }
    for (const auto& entry : fs::directory_iterator(folders.Outside))
        Check(entry.is_regular_file());
    return 0;
}
