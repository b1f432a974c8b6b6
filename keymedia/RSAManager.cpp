#include "RSAManager.h"

#include <dlfcn.h>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "ProgramFolder.h"
#include "Registry.h"
#include "StringTable.h"

namespace {

// Written only by the start and the end, when no operation runs.
void* MediaLibrary = nullptr;
void* RsaLibrary = nullptr;
// Set until a start has loaded both libraries, so an operation before any
// start (or after the end) fails like one whose library never loaded; a
// null handle must never reach dlsym, which would search the whole process.
bool KitLoadFailed = true;
void* WindowHandle = nullptr;

void ReleaseLibraries()
{
    // The results are of no use at this point.
    if (MediaLibrary)
        ::dlclose(MediaLibrary);
    if (RsaLibrary)
        ::dlclose(RsaLibrary);
    MediaLibrary = nullptr;
    RsaLibrary = nullptr;
    KitLoadFailed = true;
}

void* LoadLibrary(const std::string& folder, const char* fileName)
{
    // RTLD_LOCAL: the kit's symbols stay out of the process's namespace, so
    // two kits loaded one after the other never see each other's exports.
    // RTLD_NODELETE: releasing a library drops our handle but leaves its code
    // and data mapped. The kit keeps its state in a singleton it never frees,
    // and any kit may leave a callback behind in a library that outlives it:
    // unmapping it at every end would leak the one and leave the other
    // dangling. A start from another folder still loads that folder's files.
    return ::dlopen((folder + fileName).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

}  // namespace

const std::array<const char*, 13> KitRegistryKeys = {
    "Software\\Ostrel\\Kovacrypt\\Manager\\Debug",
    "Software\\Ostrel\\Kovacrypt\\Manager",
    "Software\\Ostrel\\Kovacrypt\\Media1\\Debug",
    "Software\\Ostrel\\Kovacrypt\\Media1",
    "Software\\Ostrel\\Kovacrypt\\Media2\\Debug",
    "Software\\Ostrel\\Kovacrypt\\Media2",
    "Software\\Ostrel\\Kovacrypt\\Media3\\Debug",
    "Software\\Ostrel\\Kovacrypt\\Media3",
    "Software\\Ostrel\\Kovacrypt\\Media4\\Debug",
    "Software\\Ostrel\\Kovacrypt\\Media4",
    "Software\\Ostrel\\Kovacrypt\\Media5\\Debug",
    "Software\\Ostrel\\Kovacrypt\\Media5",
    "Software\\Ostrel\\Kovacrypt",
};

std::string KitText(int id)
{
    return LoadStr(id);
}

std::string KitCodeText(int id, int32_t code)
{
    return LoadStr(id) + "(" + std::to_string(code) + ")";
}

std::string KitSpacedCodeText(int id, int32_t code)
{
    return LoadStr(id) + " (" + std::to_string(code) + ")";
}

std::string CaughtErrorText(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const Exception*>(&error))
        return std::string(e->ClassName()) + ": " + e->Message();
    // What the standard library raises, under the names the rest of the
    // program uses for the same failures.
    if (dynamic_cast<const std::bad_alloc*>(&error) || dynamic_cast<const std::length_error*>(&error))
        return "EOutOfMemory: Out of memory";
    return std::string("Exception: ") + error.what();
}

void DeleteKitRegistryKeys()
{
    try {
        TRegistry registry;
        for (const char* key : KitRegistryKeys) {
            try {
                registry.DeleteKey(std::string("\\") + key);
            } catch (...) {
                // A key that cannot go is left; the next one is still tried.
            }
        }
    } catch (...) {
    }
}

void RSAManagerInitialize()
{
    RSAManagerInitialize(ProgramFolder());
}

void RSAManagerInitialize(const std::string& programFolder)
{
    ReleaseLibraries();
    DeleteKitRegistryKeys();
    std::string folder = programFolder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    MediaLibrary = LoadLibrary(folder, PX_MEDIA_LIBRARY_NAME);
    RsaLibrary = LoadLibrary(folder, PX_RSA_LIBRARY_NAME);
    KitLoadFailed = !MediaLibrary || !RsaLibrary;
}

void RSAManagerFinalize()
{
    ReleaseLibraries();
    DeleteKitRegistryKeys();
}

void SetKitWindowHandle(void* window)
{
    WindowHandle = window;
}

void* KitWindowHandle()
{
    return WindowHandle;
}

void* KitSymbol(TKitLibrary library, const char* name)
{
    if (KitLoadFailed)
        throw EDLLLoadFail(KitText(sKitDLLLoadFail));
    void* symbol = ::dlsym(library == TKitLibrary::Media ? MediaLibrary : RsaLibrary, name);
    if (!symbol)
        throw EFunctionLoadFail(KitText(sKitFunctionLoadFail));
    return symbol;
}
