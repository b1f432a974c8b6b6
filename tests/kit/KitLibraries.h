// The two kit libraries as the client meets them: loaded with dlopen from the
// program folder of the build, every export looked up by its name.
#pragma once

#include "PxKit.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

// Holds both dlopen handles and one function pointer per export. Load fills them; a member left
// null means its library or export was not found.
struct TKitLibraries {
    void* Media = nullptr;
    void* Rsa = nullptr;
    px_on_fn on = nullptr;
    px_off_fn off = nullptr;
    px_format_fn format = nullptr;
    px_generate_fn generate = nullptr;
    px_get_user_data_fn get_user_data = nullptr;
    px_update_user_data_fn update_user_data = nullptr;
    px_put_certificate_fn put_certificate = nullptr;
    px_get_public_key_fn get_public_key = nullptr;
    px_change_password_fn change_password = nullptr;
    px_change_def_int_param_fn change_def_int_param = nullptr;
    px_sign_fn sign = nullptr;
    px_get_hash_alg_details_fn get_hash_alg_details = nullptr;
    px_init_hash_fn init_hash = nullptr;
    px_cont_hash_fn cont_hash = nullptr;
    px_end_hash_fn end_hash = nullptr;
    GetMouseSeed_fn mouse_seed = nullptr;

    // The name is appended straight to KIT_PROGRAM_DIR, so that value must end with a path
    // separator.
    static std::string PathOf(const char* name) { return std::string(KIT_PROGRAM_DIR) + name; }

    // Loaded once per test binary and never unloaded, as in the client.
    static const TKitLibraries& Get()
    {
        // This is a function-local static: Load runs only on the first call, C++ makes that
        // initialisation thread-safe, and every later call returns the same object.
        static const TKitLibraries kit = Load();
        return kit;
    }

private:
    template <typename F>
    static void Resolve(void* library, const char* name, F& target)
    {
        // dlsym returns void*, which is cast to the target's function pointer type. A missing name
        // adds a non-fatal test failure and leaves the target null.
        target = reinterpret_cast<F>(dlsym(library, name));
        if (target == nullptr)
            ADD_FAILURE() << "export " << name << " not found";
    }

    static TKitLibraries Load()
    {
        TKitLibraries kit;
        // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here.
        // RTLD_LOCAL keeps each library's symbols out of the global namespace.
        kit.Media = dlopen(PathOf(PX_MEDIA_LIBRARY_NAME).c_str(), RTLD_NOW | RTLD_LOCAL);
        kit.Rsa = dlopen(PathOf(PX_RSA_LIBRARY_NAME).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (kit.Media == nullptr || kit.Rsa == nullptr) {
            // dlerror gives the latest loader error. On this path every function pointer stays
            // null.
            ADD_FAILURE() << "cannot load the kit: " << dlerror();
            return kit;
        }
        Resolve(kit.Media, "px_on", kit.on);
        Resolve(kit.Media, "px_off", kit.off);
        Resolve(kit.Media, "px_format", kit.format);
        Resolve(kit.Media, "px_generate", kit.generate);
        Resolve(kit.Media, "px_get_user_data", kit.get_user_data);
        Resolve(kit.Media, "px_update_user_data", kit.update_user_data);
        Resolve(kit.Media, "px_put_certificate", kit.put_certificate);
        Resolve(kit.Media, "px_get_public_key", kit.get_public_key);
        Resolve(kit.Media, "px_change_password", kit.change_password);
        Resolve(kit.Media, "px_change_def_int_param", kit.change_def_int_param);
        Resolve(kit.Media, "px_sign", kit.sign);
        Resolve(kit.Media, "px_get_hash_alg_details", kit.get_hash_alg_details);
        Resolve(kit.Media, "px_init_hash", kit.init_hash);
        Resolve(kit.Media, "px_cont_hash", kit.cont_hash);
        Resolve(kit.Media, "px_end_hash", kit.end_hash);
        // Only GetMouseSeed comes from the RSA library; each other export is looked up in the
        // media library.
        Resolve(kit.Rsa, "GetMouseSeed", kit.mouse_seed);
        return kit;
    }
};
